#include "terminal/command/capped_output.hpp"

#include <fmt/core.h>

#include "base/text.hpp"

namespace velnor::terminal {

void CappedOutput::push(std::string_view bytes) {
  total_ += bytes.size();
  const std::string_view first = bytes.substr(0, kLimit / 2 - head_.size());
  head_ += first;
  tail_.append(bytes.substr(first.size()));
}

std::string CappedOutput::text() const {
  const std::string gap =
      truncated() ? fmt::format("\n[… {} bytes of output dropped from the middle …]\n", total_ - kLimit) : "";
  return text::to_utf8_lossy(head_ + gap + std::string(tail_.view()));
}

}  // namespace velnor::terminal
