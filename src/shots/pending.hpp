#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/fsutil.hpp"
#include "base/json.hpp"
#include "capture/regions/offered.hpp"
#include "shots/draft.hpp"

/// The one interactive capture that may be open: the displays it froze while it opens, then what each crop window
/// shows until the operator finishes or cancels it.
namespace velnor::shots::crop {

enum class CaptureIntent { screenshot, record };
ENUM_NAMES(CaptureIntent, "screenshot", "record")

/// What was selected in the application in front when the capture began.
struct CodeSelection {
  std::string text;
  std::optional<std::string> document_url;
  std::optional<std::string> window_title;
  std::optional<std::string> app;
  JSON_FIELDS(text, document_url, window_title, app)
  bool operator==(const CodeSelection&) const = default;
};

/// The frozen picture of a display as its crop page loads it. The paths are the files' own; the page reaches them by
/// their bare names.
struct CropImage {
  std::string path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> ink;
  JSON_FIELDS(path, width, height, ink)
  bool operator==(const CropImage&) const = default;
};

/// A small grey copy of the frame, one byte a sample, row after row, as Base64.
struct CropRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string luma;
  JSON_FIELDS(width, height, luma)
  bool operator==(const CropRaster&) const = default;
};

using OfferedRegion = capture::regions::CropRegion;

/// Everything one crop window needs to show its display.
struct CropInfo {
  CaptureIntent intent = CaptureIntent::screenshot;
  std::optional<CropImage> image;
  std::vector<OfferedRegion> regions;
  std::optional<CropRaster> raster;
  std::optional<CodeSelection> code;
  JSON_FIELDS(intent, image, regions, raster, code)
};

/// One frozen display while the capture is open.
struct Pending {
  Pending(CaptureDraft draft, fs::path frame_png, std::optional<fs::path> ink_png, CropRaster raster);

  CaptureDraft draft;
  fs::path frame_png;
  CropImage image;
  CropRaster raster;
  std::optional<fs::path> ink_png;
};

using PendingMap = std::map<std::string, Pending, std::less<>>;
using RegionsMap = std::map<std::string, std::vector<OfferedRegion>, std::less<>>;

/// The answer of `whole_screen`.
struct NotPending {};
struct Deferred {};
using WholeScreen = std::variant<NotPending, Deferred, PendingMap>;

/// Idle, opening (the displays are being frozen) or open (the crop windows show them). Every operation takes the lock
/// once and calls nothing outside while it holds it; what leaves is a copy, or moved out. Any thread.
class PendingCapture {
 public:
  /// Idle becomes opening; true then. Opening or open stay as they are.
  bool begin_opening();
  /// Whatever the stage, it becomes open with these. True when a whole-screen capture was asked for while opening.
  bool begin(PendingMap displays, RegionsMap regions, std::optional<CodeSelection> selection, CaptureIntent intent);
  /// Opening goes back to idle; nothing else changes.
  void abandon();
  /// Always idle afterwards. The displays when it was open.
  std::optional<PendingMap> end();
  /// Open hands its displays over and becomes idle; opening remembers that the whole screen is wanted.
  WholeScreen whole_screen();
  bool is_active() const;
  std::optional<CodeSelection> selection() const;
  /// Nothing unless open. A display that isn't frozen gets no image, no raster and no regions.
  std::optional<CropInfo> info(std::string_view display) const;
  /// The image of that display while open.
  std::optional<CropImage> backdrop(std::string_view display) const;
  /// The backdrop or ink file of the open capture that has this bare file name.
  std::optional<fs::path> pending_file(std::string_view name) const;

 private:
  struct Idle {};
  struct Opening {
    bool whole_screen_wanted = false;
  };
  struct Open {
    std::optional<CodeSelection> selection;
    PendingMap displays;
    RegionsMap regions;
    CaptureIntent intent = CaptureIntent::screenshot;
  };
  using Stage = std::variant<Idle, Opening, Open>;

  mutable std::mutex mutex_;
  Stage stage_;
};

}  // namespace velnor::shots::crop
