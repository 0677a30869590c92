#pragma once

#include <memory>
#include <optional>

#include "base/fsutil.hpp"
#include "platform/text_recognition.hpp"

namespace velnor::text_reader {

/// Tesseract's engines in this process, English through the system's trained data or through that in `data_folder`.
/// They are made by the reads that need them and kept for the process's life.
std::unique_ptr<platform::TextRecognizer> open_engines(std::optional<fs::path> data_folder);

}  // namespace velnor::text_reader
