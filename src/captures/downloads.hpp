#pragma once

#include <string_view>

#include "captures/store.hpp"

namespace velnor::captures {

/// Copies a ready capture's file into the user's download folder, under a free name made from its title, and gives the
/// copy's path. "this capture is not ready yet" for a recording still being made; "no Downloads folder" when the user
/// has none (it is never created). A failed copy leaves nothing behind and fails with the system's own text.
Result<fs::path> save_capture_to_downloads(const CaptureStore& store, std::string_view id);

}  // namespace velnor::captures
