#include "platform/linux/shell/page_host.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/fsutil.hpp"
#include "base/unique_fd.hpp"
#include "platform/linux/shell/callbacks.hpp"
#include "platform/linux/shell/media_files.hpp"

namespace velnor::platform::gtk {
namespace {

constexpr const char* kScheme = "velnor-page";
constexpr std::string_view kRoot = "velnor-page://app/";
constexpr const char* kMediaScheme = "velnor-media";
constexpr const char* kPageOrigin = "velnor-page://app";
constexpr std::string_view kMediaHost = "files";
constexpr const char* kHeardChannel = "heard";
constexpr const char* kTypingChannel = "typing";

// The host runs its events in a page once the page has loaded, which the engine says before the page's own scripts
// have run; those are kept here until the page takes them. The page names the events that it listens to
// (`hear`), and the host then sends it those alone, so that one that nothing on the page waits for wakes no script:
// until it names one, and once anything listens past `listen`, it is sent every event.
constexpr const char* kChannelScript = R"js(
  // In a scope of its own, so that none of its names meets one of the page's.
  (() => {
    const add = (listener) => EventTarget.prototype.addEventListener.call(window, "velnor-event", listener);
    const early = [];
    const keep = ({ detail }) => early.length < 256 && early.push(detail);
    add(keep);
    const heard = new Set();
    let everything = false;
    const tell = (names) => window.webkit.messageHandlers.heard.postMessage(names);
    // The names given in one turn of the page go in one message, and before any command that follows them: the host
    // drops what it sends under a name that it doesn't know yet, and two messages would leave it a moment between.
    const untold = [];
    const flush = () => {
      if (untold.length > 0 && !everything) tell(untold.splice(0));
    };
    window.addEventListener = function (type, ...rest) {
      if (type === "velnor-event" && !everything) {
        everything = true;
        tell(null);
      }
      return EventTarget.prototype.addEventListener.call(this ?? window, type, ...rest);
    };
    // Whether a text field has the keyboard: the page's window has it, and the focused element takes typed text. The
    // host then leaves single keys to the field rather than to its shortcuts. Looked at once focus has settled, so
    // that moving from one field to the next tells nothing.
    const plain = new Set(["button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit"]);
    const takesText = (element) =>
      element instanceof HTMLTextAreaElement ? !element.readOnly
      : element instanceof HTMLInputElement ? !element.readOnly && !plain.has(element.type)
      : element instanceof HTMLElement && element.isContentEditable;
    let typing = false;
    let looking = false;
    let focused = null;
    const soon = () => {
      if (!looking) setTimeout(look, 0);
      looking = true;
    };
    // A field taken out of the page loses the keyboard without a word.
    const gone = new MutationObserver(() => focused?.isConnected || soon());
    const look = () => {
      looking = false;
      focused = document.activeElement;
      while (focused?.shadowRoot?.activeElement) focused = focused.shadowRoot.activeElement;
      const now = document.hasFocus() && takesText(focused);
      if (now) {
        gone.observe(document, { childList: true, subtree: true });
      } else {
        gone.disconnect();
      }
      if (now !== typing) window.webkit.messageHandlers.typing.postMessage((typing = now));
    };
    for (const type of ["focusin", "focusout", "focus", "blur"]) {
      EventTarget.prototype.addEventListener.call(window, type, soon, true);
    }
    window.velnor = Object.freeze({
      invoke: (name, args) => {
        flush();
        return window.webkit.messageHandlers.command
          .postMessage({ name: String(name), args: typeof args === "string" ? args : null })
          .catch((error) => Promise.reject(error.message));
      },
      takeEarly: () => {
        window.removeEventListener("velnor-event", keep);
        return early.splice(0);
      },
      hear: (names) => {
        const fresh = [...names].map(String).filter((name) => !heard.has(name));
        if (fresh.length === 0 || everything) return;
        for (const name of fresh) heard.add(name);
        if (untold.length === 0) queueMicrotask(flush);
        untold.push(...fresh);
      },
      listen: (listener) => {
        add(listener);
        return () => window.removeEventListener("velnor-event", listener);
      },
    });
  })();
)js";

using Reply = glib::Ref<WebKitScriptMessageReply, webkit_script_message_reply_ref, webkit_script_message_reply_unref>;

const char* content_type(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

std::optional<std::string> text_member(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  const auto member = glib::Object<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(member.get())) return std::nullopt;
  // As bytes, so that a NUL doesn't cut the text short.
  const Handle<GBytes, g_bytes_unref> bytes(jsc_value_to_string_as_bytes(member.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, data + size);
}

/// Canvases are drawn on the CPU, as the rest of a page is. The engine draws a canvas through GL on the page's thread
/// but lets its compositing thread free the pictures that it was handed, in the same unlocked cache of GL resources:
/// under load the cache broke and the web process ended on an assertion, taking every page that it drew with it.
glib::Object<WebKitSettings> view_settings(WebKitHardwareAccelerationPolicy drawing) {
  return glib::Object<WebKitSettings>::adopt(
      webkit_settings_new_with_settings("hardware-acceleration-policy", drawing, "enable-page-cache", FALSE,
                                        "enable-webgl", FALSE, "enable-2d-canvas-acceleration", FALSE, nullptr));
}

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(kRoot)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

/// The engine frees what its pages no longer hold (their scripts' garbage, decoded pictures, caches) only once a web
/// process uses a share of this much memory: a third of it gently, half of it at once. Left to itself it reckons from
/// the machine's memory, up to 3 GB, so the process that draws the panels and every overlay opened and closed during a
/// day would grow past a gigabyte before it cleaned up. The host's pages need far less.
constexpr guint kPagesMemoryMegabytes = 1024;
constexpr double kFreeSomeAt = 0.3;
constexpr double kFreeAllAt = 0.5;

WebKitWebContext* new_context(const std::optional<std::filesystem::path>& web_data) {
  glib::Object<WebKitWebsiteDataManager> manager;
  if (web_data) {
    const std::string data = web_data->string();
    const std::string cache = (*web_data / "cache").string();
    manager = glib::Object<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  } else {
    manager = glib::Object<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  const Handle<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> memory(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(memory.get(), kPagesMemoryMegabytes);
  webkit_memory_pressure_settings_set_conservative_threshold(memory.get(), kFreeSomeAt);
  webkit_memory_pressure_settings_set_strict_threshold(memory.get(), kFreeAllAt);
  return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                         "memory-pressure-settings", memory.get(), nullptr));
}

/// Composited settings under which each frame composes only its damaged parts. An engine without the feature composes
/// whole frames.
glib::Object<WebKitSettings> partial_settings() {
  auto settings = view_settings(WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  const Handle<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "UseDamagingInformationForCompositing")
      webkit_settings_set_feature_enabled(settings.get(), feature, TRUE);
  }
  return settings;
}

}  // namespace

PageHost::PageHost(std::span<const EmbeddedFile> files, bool allow_automation,
                   std::function<void(CommandCall)> on_command, const std::optional<std::filesystem::path>& web_data)
    : files_(files),
      allow_automation_(allow_automation),
      on_command_(std::move(on_command)),
      context_(glib::Object<WebKitWebContext>::adopt(new_context(web_data))),
      // Drawing these pages in software takes a third of the memory.
      settings_(view_settings(WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)),
      // The engine's software drawing lays each update over what the view showed before, so a part that the page
      // clears keeps its old pixels; only its composited drawing replaces them.
      see_through_settings_(view_settings(WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS)),
      partial_settings_(partial_settings()) {
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      context_.get(), kScheme,
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<PageHost*>(self)->serve(request); }, this,
      nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (allow_automation_) offer_to_driver();
}

void PageHost::serve_media(std::filesystem::path folder) {
  const bool first = !media_;
  media_ = std::move(folder);
  if (!first) return;
  webkit_web_context_register_uri_scheme(
      context_.get(), kMediaScheme,
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<PageHost*>(self)->serve_file(request); }, this,
      nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kMediaScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kMediaScheme);
}

namespace {

/// Headers of every answer: the host's own pages alone may read what they load from here.
SoupMessageHeaders* media_headers() {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Range, Content-Length");
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  return headers;
}

void refuse(WebKitURISchemeRequest* request, int code, const char* why) {
  const auto empty = glib::Object<GInputStream>::adopt(g_memory_input_stream_new());
  const auto response = glib::Object<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(empty.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), code, why);
  webkit_uri_scheme_response_set_http_headers(response.get(), media_headers());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

/// The bytes of one range, read at once: a range is at most a few megabytes.
std::optional<std::string> read_bytes(int fd, ByteRange range) {
  std::string bytes(range.last - range.first + 1, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(range.first + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

/// Only files below the media folder, whatever the path says, and in parts, so that a player can seek.
void PageHost::serve_file(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* escaped = webkit_uri_scheme_request_get_path(request);
  const Handle<GUri, g_uri_unref> parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  const Handle<char, g_free> path(escaped ? g_uri_unescape_string(escaped, nullptr) : nullptr);
  const auto file = media_ && host && kMediaHost == host && path ? media_file(*media_, path.get()) : std::nullopt;
  if (!file) return refuse(request, 404, "Not Found");
  const UniqueFd fd(::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat facts{};
  if (!fd || ::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return refuse(request, 404, "Not Found");
  const auto size = static_cast<std::uint64_t>(facts.st_size);

  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_header = asked ? soup_message_headers_get_one(asked, "Range") : nullptr;
  ByteRange range{0, size == 0 ? 0 : size - 1};
  const RangeAnswer answer =
      byte_range(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size, range);
  if (answer == RangeAnswer::unsatisfiable) return refuse(request, 416, "Range Not Satisfiable");
  if (answer == RangeAnswer::whole) range = {0, std::min(size, kMaxRangeBytes) - 1};
  const bool partial = answer == RangeAnswer::part || size > kMaxRangeBytes;
  auto bytes = size == 0 ? std::optional<std::string>("") : read_bytes(fd.get(), range);
  if (!bytes) return refuse(request, 500, "Internal Server Error");

  const auto length = std::ssize(*bytes);
  auto* held = new std::string(std::move(*bytes));
  const Handle<GBytes, g_bytes_unref> shared(g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, held));
  const auto stream = glib::Object<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(shared.get()));
  const auto response =
      glib::Object<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(), media_type(*file));
  SoupMessageHeaders* headers = media_headers();
  if (partial) {
    webkit_uri_scheme_response_set_status(response.get(), 206, "Partial Content");
    soup_message_headers_append(headers, "Content-Range",
                                fmt::format("bytes {}-{}/{}", range.first, range.last, size).c_str());
  } else {
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

PageHost::~PageHost() { g_signal_handlers_disconnect_by_data(context_.get(), this); }

/// Each view has a channel of its own, so that a command's window is known from the channel that carried it, never
/// from what the page says.
struct PageHost::Channel {
  const PageHost* host;
  std::string label;
};

glib::Object<WebKitUserContentManager> PageHost::open_channel(const std::string& label) {
  auto channel = glib::Object<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const Handle<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(kChannelScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(channel.get(), script.get());
  const auto receive =
      +[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, Channel* self) -> gboolean {
    self->host->receive(self->label, message, reply);
    return TRUE;
  };
  g_signal_connect_data(
      channel.get(), "script-message-with-reply-received::command", reinterpret_cast<GCallback>(receive),
      new Channel{this, label}, [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(channel.get(), "command", nullptr);
  webkit_user_content_manager_register_script_message_handler(channel.get(), kHeardChannel);
  webkit_user_content_manager_register_script_message_handler(channel.get(), kTypingChannel);
  return channel;
}

Result<WebKitWebView*> PageHost::create_view(std::string_view page, const std::string& label, Drawing drawing,
                                             std::string process) {
  if (find(page) == nullptr) return fail("there is no page \"{}\"", page);
  const auto channel = open_channel(label);

  // Related views share one web process. A driver can only reach views that are not related, so under automation
  // each ordinary view of the host's process has one of its own; see-through ones stay with the others of theirs. A
  // related view is driven with the one that it is related to, and WebKit refuses the automation flag on it.
  const bool apart = allow_automation_ && drawing == Drawing::software && process.empty();
  const auto sharing = apart ? views_.end() : std::ranges::find(views_, process, &View::process);
  const bool first = sharing == views_.end();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, first ? "web-context" : "related-view",
      first ? G_OBJECT(context_.get()) : G_OBJECT(sharing->view), "user-content-manager", channel.get(), "settings",
      settings(drawing), "is-controlled-by-automation", static_cast<gboolean>(allow_automation_ && first), nullptr));
  views_.push_back({view, std::move(process)});
  connect(view, "destroy",
          [this, view] { std::erase_if(views_, [view](const View& held) { return held.view == view; }); });
  connect(view, "decide-policy", this,
          [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, PageHost*) {
            return decide_policy(decision, type);
          });
  // A browser's context menu has a use only in text fields.
  connect(view, "context-menu", this,
          [](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, PageHost*) -> gboolean {
            return !webkit_hit_test_result_context_is_editable(hit);
          });
  std::string uri = fmt::format("{}{}", kRoot, page);
  if (!label.empty())
    uri += fmt::format("?label={}", glib::take_string(g_uri_escape_string(label.c_str(), nullptr, FALSE)));
  webkit_web_view_load_uri(view, uri.c_str());
  return view;
}

std::string PageHost::event_script(std::string_view name, const json::Raw& payload) {
  return fmt::format(R"(window.dispatchEvent(new CustomEvent("velnor-event", {{detail: {{name: {}, payload: {}}}}})))",
                     json::write(std::string(name)), payload.text);
}

std::optional<std::vector<std::string>> PageHost::heard_names(WebKitJavascriptResult* message) {
  JSCValue* names = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_array(names)) return std::nullopt;
  std::vector<std::string> heard;
  const auto length = glib::Object<JSCValue>::adopt(jsc_value_object_get_property(names, "length"));
  const auto count = std::max(jsc_value_to_int32(length.get()), 0);
  for (int i = 0; i < count; ++i) {
    const auto name = glib::Object<JSCValue>::adopt(jsc_value_object_get_property_at_index(names, i));
    // Anything but a name listens to everything, as a page that names nothing would.
    if (!jsc_value_is_string(name.get())) return std::nullopt;
    heard.push_back(glib::take_string(jsc_value_to_string(name.get())));
  }
  return heard;
}

const EmbeddedFile* PageHost::find(std::string_view path) const {
  const auto found = std::ranges::find(files_, path, &EmbeddedFile::path);
  return found != files_.end() ? &*found : nullptr;
}

void PageHost::serve_files(std::string prefix, Shell::FileResolver resolve) {
  file_routes_.insert_or_assign(std::move(prefix), std::move(resolve));
}

std::optional<std::string> PageHost::routed_file(std::string_view path) const {
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto route = file_routes_.find(path.substr(0, slash));
  if (route == file_routes_.end()) return std::nullopt;
  const auto file = route->second(path.substr(slash + 1));
  if (!file) return std::nullopt;
  auto bytes = fsutil::read_file(*file);
  return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

void PageHost::serve(WebKitURISchemeRequest* request) const {
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedFile* file = path.starts_with('/') ? find(path.substr(1)) : nullptr;
  if (file == nullptr) {
    if (auto routed = path.starts_with('/') ? routed_file(path.substr(1)) : std::nullopt) {
      const auto size = std::ssize(*routed);
      auto* bytes = g_bytes_new_take(g_memdup2(routed->data(), routed->size()), routed->size());
      const auto stream = glib::Object<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
      g_bytes_unref(bytes);
      webkit_uri_scheme_request_finish(request, stream.get(), size, content_type(path));
      return;
    }
    const Handle<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const auto size = std::ssize(file->content);
  const auto stream =
      glib::Object<GInputStream>::adopt(g_memory_input_stream_new_from_data(file->content.data(), size, nullptr));
  webkit_uri_scheme_request_finish(request, stream.get(), size, content_type(path));
}

void PageHost::receive(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply) const {
  auto respond = [reply = Reply::retain(reply), context = glib::Object<JSCContext>::retain(
                                                    jsc_value_get_context(message))](Result<json::Raw> answer) mutable {
    // The engine's objects move along, so that they are also released on the main thread.
    post([reply = std::move(reply), context = std::move(context), answer = std::move(answer)] {
      if (!answer) return webkit_script_message_reply_return_error_message(reply.get(), answer.error().text().c_str());
      const auto text = glib::Object<JSCValue>::adopt(jsc_value_new_string(context.get(), answer->text.c_str()));
      webkit_script_message_reply_return_value(reply.get(), text.get());
    });
  };
  on_command_({.name = text_member(message, "name").value_or(""),
               .window = label,
               .arguments = text_member(message, "args"),
               .respond = std::move(respond)});
}

/// A driver's session starts by asking for a new view, and is given the first one there is.
void PageHost::offer_to_driver() {
  webkit_web_context_set_automation_allowed(context_.get(), TRUE);
  connect(context_.get(), "automation-started", this,
          [](WebKitWebContext*, WebKitAutomationSession* session, PageHost* host) {
            const Handle<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
            webkit_automation_session_set_application_info(session, info.get());
            connect(session, "create-web-view", host, [](WebKitAutomationSession*, PageHost* self) {
              return self->views_.empty() ? nullptr : self->views_.front().view;
            });
          });
}

}  // namespace velnor::platform::gtk
