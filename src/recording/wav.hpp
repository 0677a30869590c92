#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/fsutil.hpp"

namespace velnor::recording {

/// What the header of a WAV file must say for the file to hold what it does: the writer puts sizes in it only when
/// it finishes, so a file whose writer was killed claims some size it hasn't.
struct WavSizes {
  /// Where the data chunk's size stands; the file's own size stands at 4.
  std::uint64_t data_size_at = 0;
  std::uint32_t data_size = 0;
  std::uint32_t riff_size = 0;
  /// The file's length in whole sample frames: a frame cut short by the crash goes.
  std::uint64_t file_size = 0;
};

/// Empty when `head`, the first bytes of the file, is not the start of a WAV file up to its data.
std::optional<WavSizes> wav_sizes(std::string_view head, std::uint64_t file_size);

/// Sets the sizes of a WAV file that was cut short to what it holds.
Result<> mend_wav(const fs::path& file);

}  // namespace velnor::recording
