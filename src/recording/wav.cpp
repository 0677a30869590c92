#include "recording/wav.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>

#include "base/unique_fd.hpp"

namespace velnor::recording {
namespace {

/// The chunks before the data are a few dozen bytes; a head this long holds them.
constexpr std::size_t kHeadBytes = 4096;

std::uint32_t little_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t index = 0; index < 4; ++index) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + index])} << (8 * index);
  }
  return value;
}

std::uint16_t little_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::array<char, 4> little_bytes(std::uint32_t value) {
  return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
          static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
}

Result<> write_at(int fd, std::uint64_t at, std::uint32_t value) {
  const auto bytes = little_bytes(value);
  if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(bytes.size())) {
    return fail_errno();
  }
  return {};
}

}  // namespace

std::optional<WavSizes> wav_sizes(std::string_view head, std::uint64_t file_size) {
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return std::nullopt;
  std::uint16_t block_align = 0;
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::string_view id = head.substr(at, 4);
    const std::uint32_t size = little_u32(head, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 14 > head.size()) return std::nullopt;
      block_align = little_u16(head, body + 12);
    } else if (id == "data") {
      if (block_align == 0 || body > file_size) return std::nullopt;
      // A RIFF file can't say more than 4 GiB; what lies past that is left for a reader that reads to the end.
      constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max() - kHeadBytes;
      const std::uint64_t held = std::min(file_size - body, kMost) / block_align * block_align;
      return WavSizes{.data_size_at = at + 4,
                      .data_size = static_cast<std::uint32_t>(held),
                      .riff_size = static_cast<std::uint32_t>(body + held - 8),
                      .file_size = body + held};
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

Result<> mend_wav(const fs::path& file) {
  const auto head = TRY(fsutil::read_file_head(file, kHeadBytes), "reading {}", file);
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return std::unexpected(Error(error).context("reading {}", file));
  const auto sizes = wav_sizes(head.bytes, size);
  if (!sizes) return fail("{} is not a WAV file", file);
  const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return fail_errno("opening {}", file);
  if (sizes->file_size < size && ::ftruncate(fd.get(), static_cast<off_t>(sizes->file_size)) != 0) {
    return fail_errno("shortening {}", file);
  }
  TRY(write_at(fd.get(), 4, sizes->riff_size), "mending {}", file);
  TRY(write_at(fd.get(), sizes->data_size_at, sizes->data_size), "mending {}", file);
  return {};
}

}  // namespace velnor::recording
