#pragma once

#include "hub/activity.hpp"
#include "image/pixels.hpp"

namespace velnor::shell {

/// The tray's glyph, black on transparent. One invisible pixel if it can't be decoded.
image::RgbaImage base_icon();

/// `icon` with a badge in its lower right corner: a dot for presence, a ring for work, a square for a recording.
image::RgbaImage state_icon(image::RgbaImage icon, hub::Pulse pulse);

}  // namespace velnor::shell
