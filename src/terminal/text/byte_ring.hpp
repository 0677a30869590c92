#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace velnor::terminal {

/// The newest bytes of a stream. It takes up to twice its capacity, which keeps them in one piece at little cost.
class ByteRing {
 public:
  explicit ByteRing(std::size_t capacity) : capacity_(capacity) {}

  void append(std::string_view bytes) {
    if (bytes_.size() + bytes.size() > 2 * capacity_) bytes_.erase(0, bytes_.size() - view().size());
    bytes_ += suffix(bytes, capacity_);
  }

  /// These last until the next `append`.
  std::string_view view() const { return suffix(bytes_, capacity_); }
  std::string_view last(std::size_t count) const { return suffix(view(), count); }

 private:
  static std::string_view suffix(std::string_view bytes, std::size_t count) {
    return bytes.substr(bytes.size() - std::min(count, bytes.size()));
  }

  std::size_t capacity_;
  std::string bytes_;
};

}  // namespace velnor::terminal
