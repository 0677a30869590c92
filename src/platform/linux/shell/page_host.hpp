#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "base/glib.hpp"
#include "platform/shell.hpp"

namespace velnor::platform::gtk {

/// The web engine as all windows share it: it serves the compiled-in files, carries their commands, and keeps every
/// view on those files, since whatever a view shows can call the commands.
class PageHost {
 public:
  /// The pages keep their local storage in `web_data`, or for this run only without one.
  PageHost(std::span<const EmbeddedFile> files, bool allow_automation, std::function<void(CommandCall)> on_command,
           const std::optional<std::filesystem::path>& web_data = std::nullopt);
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;
  ~PageHost();

  /// How a view's pixels are made.
  enum class Drawing {
    /// In software, laying each update over the last: cheap, but what the page clears keeps its old pixels.
    software,
    /// Composited, for a view drawn over other programs' windows, where what its page clears must become transparent
    /// again.
    see_through,
    /// Composited like `see_through`, each frame composing only the parts that changed. Without a graphics card a
    /// frame otherwise costs about the whole window's area, however little of it changed.
    see_through_partial,
  };

  /// A view that is loading `page`, whose commands name the window `label`. It belongs to the container that it is put
  /// in. The page finds its label in its address, as `?label=`. Views that name the same `process` share a web
  /// process, and those that name none share the host's.
  Result<WebKitWebView*> create_view(std::string_view page, const std::string& label,
                                     Drawing drawing = Drawing::software, std::string process = {});

  /// Lets pages load the regular files below `folder`, and nothing else, by `velnor-media://files/<path>`.
  void serve_media(std::filesystem::path folder);
  /// Serves "<prefix>/<name>" from the file that `resolve` answers for the name.
  void serve_files(std::string prefix, Shell::FileResolver resolve);

  /// The script that hands an event to a page.
  static std::string event_script(std::string_view name, const json::Raw& payload);

  /// The signal of a view's user content manager by which its page tells which events it listens to.
  static constexpr const char* kHeardSignal = "script-message-received::heard";
  /// What such a message says: more names of events that the page listens to, or none when it listens to them all.
  static std::optional<std::vector<std::string>> heard_names(WebKitJavascriptResult* message);
  /// The signal by which a page tells, at each change, whether one of its text fields has the keyboard (a boolean).
  static constexpr const char* kTypingSignal = "script-message-received::typing";

 private:
  const EmbeddedFile* find(std::string_view path) const;
  void serve(WebKitURISchemeRequest* request) const;
  void serve_file(WebKitURISchemeRequest* request) const;
  /// The bytes of a file that a route answers for this path.
  std::optional<std::string> routed_file(std::string_view path) const;
  struct Channel;
  glib::Object<WebKitUserContentManager> open_channel(const std::string& label);
  void receive(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply) const;
  void offer_to_driver();

  std::span<const EmbeddedFile> files_;
  bool allow_automation_;
  std::function<void(CommandCall)> on_command_;
  glib::Object<WebKitWebContext> context_;
  glib::Object<WebKitSettings> settings_;
  glib::Object<WebKitSettings> see_through_settings_;
  glib::Object<WebKitSettings> partial_settings_;
  WebKitSettings* settings(Drawing drawing) const {
    return (drawing == Drawing::software      ? settings_
            : drawing == Drawing::see_through ? see_through_settings_
                                              : partial_settings_)
        .get();
  }
  struct View {
    WebKitWebView* view;
    std::string process;
  };
  std::vector<View> views_;
  std::optional<std::filesystem::path> media_;
  std::map<std::string, Shell::FileResolver, std::less<>> file_routes_;
};

}  // namespace velnor::platform::gtk
