#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/fsutil.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "drawing/draw_log.hpp"

/// The operator's drawings on disk: saved drawings, the image assets that autosaves point at, each source's op log and
/// autosave, and the previous scene of each source, which lives in memory only.
namespace velnor::drawings {

/// A source or drawing id as part of a file name: every character but an ASCII letter or digit becomes "-".
std::string file_safe(std::string_view id);

// What the host reads of a scene document, which is otherwise the page's own.
/// Shapes with a type and a geometry that are not deleted.
std::size_t shape_count(const json::Value& doc);
/// The string ids of the live shapes, sorted: two documents with equal lists hold the same drawing.
std::vector<std::string> shape_ids(const json::Value& doc);
/// Sets "savedAt" of an object to the time, as RFC 3339 text in UTC.
void stamp_saved_at(json::Value& doc, WallTime now);
/// A scene document, or nothing for a file that can't be read, isn't JSON, or is of another format.
std::optional<json::Value> read_document(const fs::path& file);

/// Moves every inline Base64 image of the document into a file of `assets` named by its SHA-256, and points the shape
/// at it; "assets" records each file's type and size.
Result<> externalize_assets(json::Value& doc, const fs::path& assets);
/// Puts the images that `externalize_assets` moved out back inline. A missing file leaves its reference.
void inline_assets(json::Value& doc, const fs::path& assets);

/// A file that the operator dropped on a drawing, as a data URL; nothing for a type that isn't an image or a file too
/// large.
std::optional<std::string> image_file_to_data_url(const fs::path& file);

/// One row of the drawings picker.
struct SavedDrawing {
  std::string id;
  std::string label;
  std::string saved_at;
  std::uint64_t shapes = 0;
  bool autosave = false;
  bool deletable = false;
  JSON_FIELDS(id, label, saved_at, shapes, autosave, deletable)

  bool operator==(const SavedDrawing&) const = default;
};

enum class EntryKind { last_autosave, previous, saved };
SavedDrawing entry_for(std::string id, const json::Value& doc, EntryKind kind);

/// Asks a source's overlay page for the document it shows, and matches the page's answers to the requests.
class DocumentRequests {
 public:
  /// Sends "overlay:document-request" to the source's overlay. False when the source has no overlay.
  using Send = std::function<bool(const std::string& source, const json::Raw& payload)>;

  explicit DocumentRequests(Send send, std::chrono::milliseconds wait = std::chrono::seconds(2))
      : send_(std::move(send)), wait_(wait) {}

  /// Blocks until the page answers, or the wait is over. Never on the thread that delivers the page's answer.
  std::optional<json::Value> pull_document(const std::string& source);
  /// The page's answer. One from another source's overlay is refused, and the request still waits for the right one.
  void resolve(const std::string& nonce, const std::string& source, json::Value doc);
  void forget(const std::string& nonce);

 private:
  struct Pending {
    std::promise<json::Value> answer;
    std::string source;
  };

  Send send_;
  std::chrono::milliseconds wait_;
  Guarded<std::map<std::string, Pending, std::less<>>> pending_;
};

enum class Persisted { no_log, written, failed };

/// The drawings folder under the application's data folder, and what is kept in it. Any thread.
class Drawings {
 public:
  Drawings(fs::path data_folder, Clock& clock, drawing::DrawLogs& logs, DocumentRequests& requests)
      : data_(std::move(data_folder)), clock_(clock), logs_(logs), requests_(requests) {}

  // Each makes its folder, with any missing parents, before it answers.
  Result<fs::path> drawings_dir() const;
  Result<fs::path> saved_dir() const;
  Result<fs::path> assets_dir() const;
  Result<fs::path> log_dir() const;
  Result<fs::path> autosave_dir() const;
  /// The last run's autosave of the source.
  Result<fs::path> last_autosave_path(std::string_view source) const;

  /// "previous", "autosave", then the saved drawings, newest first.
  std::vector<SavedDrawing> list_drawings(const std::string& source) const;
  /// With its images inline, but for "previous", which is returned as it is kept.
  Result<json::Value> read_drawing(const std::string& source, const std::string& id) const;
  /// Never replaces a saved drawing: a name that is taken gets the next free suffix.
  Result<SavedDrawing> save_document(std::string_view name, json::Value doc) const;
  Result<> delete_saved(const std::string& id) const;
  Result<> discard_autosave(const std::string& source) const;

  /// Keeps an unsaved drawing as the source's previous scene, unless it is empty or already kept or on disk.
  void stash_previous(const std::string& source, json::Value doc);
  std::optional<json::Value> previous_scene(const std::string& source) const;

  /// Writes the source's op log, or removes its file when the log is empty. The stamp that was written, if any.
  std::pair<Persisted, std::optional<drawing::DrawLogStamp>> persist_draw_log(const std::string& source) const;
  /// At start: gives the hub back every op log that the last run left.
  void restore_draw_logs() const;
  /// At start: this run's autosaves become the last run's.
  void rotate_autosaves() const;
  /// Fetches the source's document from its overlay and writes it as this run's autosave. A source whose overlay
  /// gives nothing is marked dirty again.
  Result<> autosave(const std::string& source) const;

  /// One round of the autosave loop: the op log of each dirty source when it changed, then its autosave.
  /// `written` is the loop's own memory of the stamps it wrote.
  void autosave_round(std::map<std::string, drawing::DrawLogStamp>& written) const;
  /// At exit: the op log of each source changed since the last round, so that a clean stop loses no ink. The overlays
  /// may be gone by then, so no document is asked for.
  void persist_last_logs(std::map<std::string, drawing::DrawLogStamp>& written) const;

  /// Asks the source's overlay for its document.
  std::optional<json::Value> pull_document(const std::string& source) const { return requests_.pull_document(source); }

 private:
  void persist_if_changed(const std::string& source, std::map<std::string, drawing::DrawLogStamp>& written) const;
  Result<fs::path> folder(std::initializer_list<std::string_view> names) const;

  fs::path data_;
  Clock& clock_;
  drawing::DrawLogs& logs_;
  DocumentRequests& requests_;
  Guarded<std::map<std::string, json::Value, std::less<>>> scenes_;
};

}  // namespace velnor::drawings
