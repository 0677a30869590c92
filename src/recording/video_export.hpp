#pragma once

#include "captures/video.hpp"

namespace velnor::recording {

/// Makes a pending export's video: the recording cropped to its area when it has one, else only remuxed, with the
/// kept sound channels mixed into one AAC track, each from its start on the recording's clock. Writes `partial` and
/// publishes it only once whole. Blocks until done.
Result<> export_video(const captures::PendingExport& pending);

/// The time of the first picture that a reader finds in a recording's file. In a file cut short it is that of its
/// first fragment: the pictures before it are described only where the finished file would have them, and a reader
/// of fragments passes over them.
Result<double> first_picture_secs(const fs::path& file);

/// The first picture of a recording's file as a PNG, whole, as the poster that its save would have given it.
Result<std::string> first_picture_png(const fs::path& file);

/// When the last picture of a recording's file ends, read from its samples without decoding them: the length that
/// plays. In a file cut short, that of its last whole fragment.
Result<double> pictures_end_secs(const fs::path& file);

}  // namespace velnor::recording
