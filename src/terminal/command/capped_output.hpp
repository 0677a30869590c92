#pragma once

#include <cstdint>
#include <string>

#include "terminal/text/byte_ring.hpp"

namespace velnor::terminal {

/// The first and the last 16 KiB of a stream.
class CappedOutput {
 public:
  void push(std::string_view bytes);

  bool truncated() const { return total_ > kLimit; }
  /// Valid UTF-8, with a line that says how much was dropped in between.
  std::string text() const;

 private:
  static constexpr std::size_t kLimit = 32 << 10;

  std::string head_;
  ByteRing tail_{kLimit / 2};
  std::uint64_t total_ = 0;
};

}  // namespace velnor::terminal
