#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/fsutil.hpp"
#include "captures/manifest.hpp"
#include "captures/record.hpp"
#include "captures/sidecar.hpp"
#include "captures/video.hpp"

namespace velnor::cursor {
class Registry;
}

namespace velnor::captures {

enum class CaptureKind { plain, canvas, code };

/// What was in front when a capture was taken.
struct CaptureContext {
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  JSON_FIELDS(app, window_title, url)
};

struct SweepCounts {
  std::size_t backed_up = 0;
  std::size_t deleted = 0;
};

/// The captures library in `<data folder>/captures`: one folder for each capture, named by its id, holding its
/// manifest, its artifact and its companions; ".pending" for what is being made, ".sources" for what captures were
/// made from, ".backup" for what the sweep moved out of sight.
///
/// A cheap handle: copies share the naming template, the describing flag and the record lock. Any thread may use it.
/// Every file is replaced atomically, so a reader sees the old or the new one; a manifest or an edit record that is
/// read, changed and written back is changed under `lock_records`, so that two changes never lose one another.
class CaptureStore {
 public:
  static constexpr std::string_view kPending = ".pending";
  static constexpr std::string_view kSources = ".sources";
  static constexpr std::string_view kBackup = ".backup";
  /// In the names of the folders in ".pending" where a capture is rewritten.
  static constexpr std::string_view kRewriteMark = ".rewrite-";
  /// Begins the name of a picture in `kPending` that a crop shows behind its selection.
  static constexpr std::string_view kBackdropPrefix = "capture-";

  /// Creates the root and its reserved folders when they are missing, and removes what a program cut short left in
  /// `kPending` of its rewrites and crops, and the folders of captures that it cut short before their picture or
  /// recording was in them (`remove_stranded`). Without `cursors`, sidecars have no cursor map.
  static Result<CaptureStore> open(const fs::path& data_folder, std::string app_version,
                                   const cursor::Registry* cursors = nullptr);

  const fs::path& root() const { return root_; }
  /// Null when the store was opened without one.
  const cursor::Registry* cursors() const { return cursors_; }
  const std::string& app_version() const { return app_version_; }

  /// Keeps what a new screenshot was made from, so that it can be edited later. Runs after the capture is whole; a
  /// failure costs only the editing.
  using Retention =
      std::function<Result<>(const CaptureStore& store, std::string_view id, const annot::CaptureFiles& files)>;
  void set_retention(Retention retain);

  void set_naming_template(std::string text);
  std::string naming_template() const;
  /// While on, records carry the stored description, and titles may use it.
  void set_describing(bool on);
  bool describing() const;

  /// Held from reading a capture's manifest or edit record to writing it back; never across text recognition, a model
  /// or pixel work.
  [[nodiscard]] std::unique_lock<std::mutex> lock_records() const;

  /// The one check of an id that came from outside, before any path is formed from it: "invalid capture id: <id>"
  /// for an unsafe id or one of the reserved names.
  static Result<> check_id(std::string_view id);

  /// `<root>/<id>`; "no such capture: <id>" when that is not a folder.
  Result<fs::path> capture_dir(std::string_view id) const;
  /// As `capture_dir`, but also finds a capture in ".backup".
  Result<fs::path> any_capture_dir(std::string_view id) const;
  std::optional<fs::path> sidecar_path(std::string_view id) const;
  Result<fs::path> draft_path(std::string_view id) const;
  Result<fs::path> edit_record_path(std::string_view id) const;
  Result<fs::path> source_frame_path(std::string_view id) const;
  Result<fs::path> channel_source_path(std::string_view id, annot::AudioChannelKind kind) const;
  fs::path source_assets_dir() const;
  bool export_failed(std::string_view id) const;
  /// Fresh names in ".pending"; nothing is created.
  fs::path pending_capture_path() const;
  fs::path reserve_recording_path() const;
  /// Removes each folder of the root that holds this program's manifest of a capture, or its write cut short, and
  /// nothing else, not even a recording in `kSources`: what is left of a save that a kill cut short before it had
  /// anything to show, which was never acknowledged and which no list would show. A folder with anything else in it,
  /// or a manifest that doesn't read, is not known for such and stays. Says in the log what it removed.
  void remove_stranded() const;
  /// The root's folders but the reserved ones, in directory order. Symbolic links are not folders here.
  Result<std::vector<std::string>> live_dir_names() const;

  /// An id whose word no folder of the root ends in.
  std::string mint_capture_id(WallTime time) const;

  Manifest manifest_or_default(const fs::path& folder) const;
  Manifest fresh_manifest(WallTime time, const std::optional<std::string>& app,
                          const std::optional<std::string>& window_title, const std::optional<std::string>& url,
                          CaptureKind kind, const std::optional<CapturedBy>& captured_by, bool archived_now) const;
  /// Adds the suggested title, and the description while describing is on.
  Capture labelled(Capture record, const Manifest& manifest) const;

  /// None when the folder holds no capture.
  std::optional<Capture> read_capture_at(const fs::path& folder, std::string_view name) const;
  Result<> require_capture(std::string_view id) const;
  Result<Capture> capture(std::string_view id) const;
  /// Newest first.
  Result<std::vector<Capture>> list_captures() const;
  /// Archived ones in the root and every one in ".backup", newest first.
  Result<std::vector<Capture>> list_archived() const;
  Result<CaptureContext> capture_context(std::string_view id) const;
  Result<> set_title(std::string_view id, std::string_view title) const;
  Result<> set_insight(std::string_view id, const Insight& insight) const;

  struct NewFolder {
    std::string id;
    fs::path folder;
  };
  Result<NewFolder> create_capture_dir(WallTime time, const std::optional<std::string>& app,
                                       const std::optional<std::string>& window_title,
                                       const std::optional<std::string>& url, CaptureKind kind,
                                       const std::optional<CapturedBy>& captured_by, bool archived_now) const;
  /// Creates `<root>/<id>`, which must not exist yet, and writes its manifest. A taken id fails with
  /// `std::errc::file_exists`.
  Result<fs::path> open_capture_dir(std::string_view id, const Manifest& manifest) const;
  /// A capture by an agent is archived at once, as it never belongs among the operator's live captures.
  Result<Capture> save_capture(const annot::CaptureFiles& files, const std::optional<CapturedBy>& captured_by) const;
  /// The base frame, the pasted images and the sidecar.
  Result<> write_companions(const fs::path& folder, std::string_view id, std::string_view short_handle,
                            const annot::CaptureFiles& files) const;
  Result<> rewrite_capture(std::string_view id, const annot::CaptureFiles& files) const;
  /// A canvas's folder that its first save fails to fill is removed again, so that the next save can make it anew.
  Result<Capture> create_canvas_capture(std::string_view id, std::string_view title,
                                        const annot::CaptureFiles& files) const;
  void remove_unfinished_canvas(std::string_view id) const;

  /// Adopts a stopped recording. When it must still be cropped or given its sound, the export to run comes back.
  /// `named` hears the capture's id once its folder is made, before anything is moved into it: the recorder notes it
  /// beside what it kept of the recording, so that a start after a crash on the way can describe the capture.
  Result<SavedVideo> save_video_capture(const fs::path& recording, const std::optional<std::string>& poster_png,
                                        const VideoCaptureMeta& meta,
                                        const std::function<void(const std::string& id)>& named = {}) const;
  /// Writes the description of a video capture that a crash left without one, after its recording and sounds were
  /// moved in: what `meta` says, and of its sounds those that are in ".sources". A capture already described is left
  /// as it is.
  Result<> describe_video_capture(std::string_view id, const VideoCaptureMeta& meta,
                                  const std::optional<std::string>& poster_png = {}) const;
  /// Goes on with the save of a recording that a crash cut short after its capture's folder was made and before the
  /// recording was moved into it: into that capture, with the sounds already moved to ".sources" and those in `meta`
  /// still to be moved. A capture already described is none to go on with.
  Result<SavedVideo> resume_video_capture(std::string_view id, const fs::path& recording,
                                          const std::optional<std::string>& poster_png,
                                          const VideoCaptureMeta& meta) const;
  /// Exports that an earlier run left unfinished. A recording whose run ended before its capture was described is
  /// moved into its folder whole, as it was recorded.
  std::vector<PendingExport> pending_exports() const;
  void mark_export_failed(std::string_view id) const;

  Result<fs::path> archive_capture(std::string_view id) const;
  Result<> unarchive_capture(std::string_view id) const;
  Result<> delete_capture(std::string_view id) const;
  Result<> delete_all_archived() const;
  void purge_sources(std::string_view id) const;
  /// Backs up what was archived 14 days ago, and deletes what was backed up 30 days ago.
  SweepCounts sweep() const;

 private:
  struct Shared;

  CaptureStore(fs::path root, std::string app_version, const cursor::Registry* cursors);

  /// The artifact, which the capture can't be without, then its companions, which it can.
  Result<Capture> fill_new_folder(const fs::path& folder, std::string_view id, const annot::CaptureFiles& files,
                                  std::string_view noun) const;
  void retain(std::string_view id, const annot::CaptureFiles& files) const;
  fs::path sources_file(std::string_view id, std::string_view suffix) const;
  Result<SavedVideo> save_video_into(const std::string& id, const fs::path& folder, const fs::path& recording,
                                     const std::optional<std::string>& poster_png, const VideoCaptureMeta& meta) const;
  std::optional<json::Object> cursor_map(std::span<const std::string> shape_ids) const;
  Result<> write_video_companions(const fs::path& folder, const std::string& id,
                                  const std::optional<std::string>& poster_png, const VideoCaptureMeta& meta,
                                  const std::vector<annot::AudioChannelMeta>& channels) const;
  std::optional<PendingExport> pending_export_from(const std::string& id, const fs::path& source,
                                                   const fs::path& output, const json::Value& media) const;
  void keep_undescribed(const std::string& id, const fs::path& source, const fs::path& output) const;
  Result<> back_up_steps(const fs::path& folder, const std::string& name, Manifest manifest) const;
  void sweep_backups(WallTime now, SweepCounts& counts) const;

  fs::path root_;
  std::string app_version_;
  std::shared_ptr<Shared> shared_;
  const cursor::Registry* cursors_;
};

/// The records of those captures, in that order, each one ready to be handed on: "nothing selected" for no ids, and
/// "this capture is not ready yet" for a video that is still being made.
Result<std::vector<Capture>> ready_captures(const CaptureStore& store, std::span<const std::string> ids);

/// How old a stamp is against a limit.
enum class Age { unparsable, young, aged };
Age aged_past(const std::optional<std::string>& stamp, WallTime now, std::chrono::seconds limit);

}  // namespace velnor::captures
