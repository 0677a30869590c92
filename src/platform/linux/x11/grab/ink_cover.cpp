#include "platform/linux/x11/grab/ink_cover.hpp"

#include <algorithm>
#include <cstring>

namespace velnor::platform::x11 {
namespace {

/// Whether any of the bytes is not 0, eight at a time: a clear window is read whole.
bool any_drawn(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t seen = 0;
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, 8);
    seen |= word;
  }
  for (; at < count; ++at) seen |= bytes[at];
  return seen != 0;
}

}  // namespace

InkCover::InkCover(const Area& area) : area_(area) {
  shown_until_.assign(static_cast<std::size_t>(std::max(columns() * rows(), 0)), Instant::max());
  touched_.assign(shown_until_.size(), false);
}

void InkCover::touch(const Area& changed) {
  const auto tiles = tiles_of(changed);
  if (!tiles) return;
  for (int row = (tiles->y - area_.y) / kTile; row * kTile < tiles->y - area_.y + tiles->height; ++row) {
    for (int column = (tiles->x - area_.x) / kTile; column * kTile < tiles->x - area_.x + tiles->width; ++column) {
      touched_[index(column, row)] = true;
    }
  }
}

std::optional<Area> InkCover::touched() const {
  std::optional<Area> all;
  for (int row = 0; row < rows(); ++row) {
    for (int column = 0; column < columns(); ++column) {
      if (!touched_[index(column, row)]) continue;
      const Area tile{area_.x + column * kTile, area_.y + row * kTile, kTile, kTile};
      all = all ? bounding(*all, tile) : tile;
    }
  }
  return all ? tiles_of(*all) : std::nullopt;
}

std::optional<Area> InkCover::tiles_of(const Area& changed) const {
  if (!changed.meets(area_)) return std::nullopt;
  const int left = (std::max(changed.x, area_.x) - area_.x) / kTile * kTile;
  const int top = (std::max(changed.y, area_.y) - area_.y) / kTile * kTile;
  const int right = std::min(changed.x + changed.width - area_.x, area_.width);
  const int bottom = std::min(changed.y + changed.height - area_.y, area_.height);
  const int end_x = std::min((right + kTile - 1) / kTile * kTile, area_.width);
  const int end_y = std::min((bottom + kTile - 1) / kTile * kTile, area_.height);
  return Area{area_.x + left, area_.y + top, end_x - left, end_y - top};
}

void InkCover::look(const Area& part, const std::uint8_t* pixels, int bytes_per_line, Instant now) {
  const int first_column = (part.x - area_.x) / kTile;
  const int first_row = (part.y - area_.y) / kTile;
  for (int row = first_row; row * kTile < part.y - area_.y + part.height; ++row) {
    for (int column = first_column; column * kTile < part.x - area_.x + part.width; ++column) {
      const int x = column * kTile - (part.x - area_.x);
      const int y = row * kTile - (part.y - area_.y);
      const int width = std::min(kTile, part.width - x);
      const int height = std::min(kTile, part.height - y);
      bool drawn = false;
      for (int line = y; line < y + height && !drawn; ++line) {
        drawn = any_drawn(pixels + static_cast<std::ptrdiff_t>(line) * bytes_per_line + x * 4,
                          static_cast<std::size_t>(width) * 4);
      }
      touched_[index(column, row)] = false;
      Instant& until = tile(column, row);
      if (drawn) {
        until = Instant::max();
      } else if (until == Instant::max()) {
        until = looked_ ? now + kLinger : Instant::min();
      }
    }
  }
  looked_ = true;
}

void InkCover::assume_drawn(const Area& part) {
  const auto tiles = tiles_of(part);
  if (!tiles) return;
  for (int row = (tiles->y - area_.y) / kTile; row * kTile < tiles->y - area_.y + tiles->height; ++row) {
    for (int column = (tiles->x - area_.x) / kTile; column * kTile < tiles->x - area_.x + tiles->width; ++column) {
      tile(column, row) = Instant::max();
      touched_[index(column, row)] = false;
    }
  }
}

std::vector<Area> InkCover::covered(Instant now) const {
  std::vector<Area> runs;
  for (int row = 0; row < rows(); ++row) {
    const int top = row * kTile;
    const int height = std::min(kTile, area_.height - top);
    for (int column = 0; column < columns();) {
      if (!covers(column, row, now)) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < columns() && covers(column, row, now)) ++column;
      const int left = first * kTile;
      runs.push_back({area_.x + left, area_.y + top, std::min(column * kTile, area_.width) - left, height});
    }
  }
  return runs;
}

std::optional<Instant> InkCover::next_change(Instant now) const {
  std::optional<Instant> next;
  for (const Instant until : shown_until_) {
    if (until > now && until != Instant::max()) next = std::min(next.value_or(until), until);
  }
  return next;
}

}  // namespace velnor::platform::x11
