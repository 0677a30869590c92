#include "shots/pending.hpp"

namespace velnor::shots::crop {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

Pending::Pending(CaptureDraft draft_, fs::path frame_png_, std::optional<fs::path> ink_png_, CropRaster raster_)
    : draft(std::move(draft_)),
      frame_png(std::move(frame_png_)),
      image{.path = frame_png.string(),
            .width = draft.frame ? draft.frame->width : 0,
            .height = draft.frame ? draft.frame->height : 0,
            .ink = ink_png_ ? std::optional(ink_png_->string()) : std::nullopt},
      raster(std::move(raster_)),
      ink_png(std::move(ink_png_)) {}

bool PendingCapture::begin_opening() {
  const std::scoped_lock lock(mutex_);
  if (!std::holds_alternative<Idle>(stage_)) return false;
  stage_ = Opening{};
  return true;
}

bool PendingCapture::begin(PendingMap displays, RegionsMap regions, std::optional<CodeSelection> selection,
                           CaptureIntent intent) {
  const std::scoped_lock lock(mutex_);
  const auto* opening = std::get_if<Opening>(&stage_);
  const bool wanted = opening && opening->whole_screen_wanted;
  stage_ = Open{std::move(selection), std::move(displays), std::move(regions), intent};
  return wanted;
}

void PendingCapture::abandon() {
  const std::scoped_lock lock(mutex_);
  if (std::holds_alternative<Opening>(stage_)) stage_ = Idle{};
}

std::optional<PendingMap> PendingCapture::end() {
  const std::scoped_lock lock(mutex_);
  std::optional<PendingMap> displays;
  if (auto* open = std::get_if<Open>(&stage_)) displays = std::move(open->displays);
  stage_ = Idle{};
  return displays;
}

WholeScreen PendingCapture::whole_screen() {
  const std::scoped_lock lock(mutex_);
  return std::visit(Overloaded{
                        [](Idle&) -> WholeScreen { return NotPending{}; },
                        [](Opening& opening) -> WholeScreen {
                          opening.whole_screen_wanted = true;
                          return Deferred{};
                        },
                        [this](Open& open) -> WholeScreen {
                          PendingMap displays = std::move(open.displays);
                          stage_ = Idle{};
                          return displays;
                        },
                    },
                    stage_);
}

bool PendingCapture::is_active() const {
  const std::scoped_lock lock(mutex_);
  return std::holds_alternative<Open>(stage_);
}

std::optional<CodeSelection> PendingCapture::selection() const {
  const std::scoped_lock lock(mutex_);
  const auto* open = std::get_if<Open>(&stage_);
  return open ? open->selection : std::nullopt;
}

std::optional<CropInfo> PendingCapture::info(std::string_view display) const {
  const std::scoped_lock lock(mutex_);
  const auto* open = std::get_if<Open>(&stage_);
  if (!open) return std::nullopt;
  CropInfo info{.intent = open->intent, .code = open->selection};
  if (const auto found = open->displays.find(display); found != open->displays.end()) {
    info.image = found->second.image;
    info.raster = found->second.raster;
  }
  if (const auto found = open->regions.find(display); found != open->regions.end()) info.regions = found->second;
  return info;
}

std::optional<CropImage> PendingCapture::backdrop(std::string_view display) const {
  auto found = info(display);
  return found ? found->image : std::nullopt;
}

std::optional<fs::path> PendingCapture::pending_file(std::string_view name) const {
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos || name.find("..") != std::string_view::npos)
    return std::nullopt;
  const std::scoped_lock lock(mutex_);
  const auto* open = std::get_if<Open>(&stage_);
  if (!open) return std::nullopt;
  for (const auto& [display, pending] : open->displays) {
    if (pending.frame_png.filename() == name) return pending.frame_png;
    if (pending.ink_png && pending.ink_png->filename() == name) return pending.ink_png;
  }
  return std::nullopt;
}

}  // namespace velnor::shots::crop
