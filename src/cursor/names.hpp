#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursor.hpp"

namespace velnor::cursor {

/// Which cells of a 16 × 16 grid a picture mostly covers, row by row. It is much the same at any size and in any
/// colour.
using Fingerprint = std::bitset<256>;

std::optional<Fingerprint> fingerprint(const image::RgbaImage& bitmap);

/// Recognises the standard cursors, so that a client or a player can draw its own version of one.
class NameTable {
 public:
  struct Entry {
    std::string name;
    Fingerprint fingerprint;
  };

  explicit NameTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  /// Of those standard cursors that the system has.
  static NameTable read(platform::Cursor& system);

  /// The CSS keyword of the nearest entry, the earlier of two as near, unless even that one is too different.
  std::optional<std::string> resolve_name(const image::RgbaImage& bitmap) const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace velnor::cursor
