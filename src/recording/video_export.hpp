#pragma once

#include "captures/video.hpp"

namespace velnor::recording {

/// Makes a pending export's video: the recording cropped to its area when it has one, else only remuxed, with the
/// kept sound channels mixed into one AAC track, each from its start on the recording's clock. Writes `partial` and
/// publishes it only once whole. Blocks until done.
Result<> export_video(const captures::PendingExport& pending);

}  // namespace velnor::recording
