#pragma once

#include <optional>

#include "base/json.hpp"
#include "base/result.hpp"
#include "captures/store.hpp"

/// The folders that keep captures editable, shared by the edit record's writers.
namespace velnor::captures::capture_edit {

/// ".sources", which is "creating the sources dir" when it can't be made.
Result<> create_sources_dir(const CaptureStore& store);
/// Moves the scene's inline images into ".sources/assets", so that records and drafts stay small.
Result<> externalize_scene(const CaptureStore& store, std::optional<json::Value>& scene);

}  // namespace velnor::captures::capture_edit
