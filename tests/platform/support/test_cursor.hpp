#pragma once

#include <cstdint>
#include <vector>

#include "platform/support/test_window.hpp"

/// The shape that the pointer has over a window.
namespace velnor::testing {

/// From the desktop's theme, by CSS keyword.
void show_cursor(TestWindow& window, const char* keyword);

/// One row of premultiplied 0xAARRGGBB, with the hotspot on the last.
void show_cursor(TestWindow& window, const std::vector<std::uint32_t>& pixels);

/// Returns when the pointer is there.
void warp_pointer(TestWindow& window, int x, int y);

}  // namespace velnor::testing
