// Which way round a picture's text is, judged in small cells. A cell with ink in it is judged with the cells around
// it, so that the cells of one word agree; a cell with none takes its own ground, so that the edge between a dark panel
// and a light page stays where it is rather than turning into a dark bar that the engine takes for a picture.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/linux/text_recognition.hpp"

namespace velnor::platform {
namespace {

/// Smaller than a screen's letters, so that the edge between two grounds moves by at most this much.
constexpr std::uint32_t kCell = 16;
/// Cells on each side of one that are looked at with it: larger than a letter, so that a word's ground is most of it.
constexpr std::uint32_t kReach = 1;
/// How far from the ground a pixel must be to be taken for ink.
constexpr int kInkContrast = 40;
/// Fewer pixels of ink than one in this many leave a cell without any.
constexpr std::uint32_t kLeastInkShare = 100;
constexpr int kMidGrey = 128;
/// Plain lines on each side of an edge between two grounds, at the least.
constexpr std::uint32_t kLeastEdgeSide = 3;

using Histogram = std::array<std::uint32_t, 256>;

struct Area {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Histogram histogram(const GreyPicture& picture, const Area& area) {
  Histogram counts{};
  for (std::uint32_t row = area.y; row < area.y + area.height; ++row) {
    const std::uint8_t* line = picture.bytes.data() + std::size_t{row} * picture.width;
    for (std::uint32_t column = area.x; column < area.x + area.width; ++column) ++counts[line[column]];
  }
  return counts;
}

/// The brightness that half the pixels reach: the ground, where ink covers less than half.
int ground_of(const Histogram& counts, std::uint32_t pixels) {
  int ground = 0;
  for (std::uint32_t seen = 0; ground < 255; ++ground) {
    seen += counts[ground];
    if (2 * seen >= pixels) break;
  }
  return ground;
}

struct Ink {
  std::uint32_t lighter = 0;
  std::uint32_t darker = 0;
};

Ink ink_of(const Histogram& counts, int ground) {
  Ink ink;
  for (int value = 0; value < 256; ++value) {
    if (value > ground + kInkContrast) ink.lighter += counts[value];
    if (value < ground - kInkContrast) ink.darker += counts[value];
  }
  return ink;
}

bool has_ink(const Ink& ink, std::uint32_t pixels) { return (ink.lighter + ink.darker) * kLeastInkShare >= pixels; }

Area cells(const GreyPicture& picture, std::uint32_t column, std::uint32_t row, std::uint32_t reach) {
  const std::uint32_t x = (column > reach ? column - reach : 0) * kCell;
  const std::uint32_t y = (row > reach ? row - reach : 0) * kCell;
  const std::uint32_t right = std::min(picture.width, (column + reach + 1) * kCell);
  const std::uint32_t bottom = std::min(picture.height, (row + reach + 1) * kCell);
  return {x, y, right - x, bottom - y};
}

/// How a cell is turned: as a whole, or row by row or column by column where it holds the straight edge between two
/// grounds, such as a title bar over a terminal, and nothing else.
enum class How { keep, invert, by_rows, by_columns };
struct Turn {
  How how = How::keep;
  /// For turning by rows or columns: whether the lines that are not of one brightness, which hold text, are inverted.
  bool text_inverted = false;
};

/// Whether a row (or a column) of the area is of one brightness.
bool line_is_plain(const GreyPicture& picture, const Area& area, bool rows, std::uint32_t line) {
  const std::uint32_t length = rows ? area.width : area.height;
  int least = 255;
  int most = 0;
  for (std::uint32_t along = 0; along < length; ++along) {
    const std::uint32_t x = area.x + (rows ? along : line);
    const std::uint32_t y = area.y + (rows ? line : along);
    const int value = picture.bytes[std::size_t{y} * picture.width + x];
    least = std::min(least, value);
    most = std::max(most, value);
  }
  return most - least <= kInkContrast;
}

std::uint8_t line_start(const GreyPicture& picture, const Area& area, bool rows, std::uint32_t line) {
  return rows ? picture.bytes[std::size_t{area.y + line} * picture.width + area.x]
              : picture.bytes[std::size_t{area.y} * picture.width + area.x + line];
}

/// How a cell that holds text beside the straight edge between two grounds is turned, as where a terminal's first
/// letters stand by its window's border or just under its title bar: its plain lines by their own brightness, and
/// the lines with text by their own ground, which the grounds around would outvote; a cell that holds only the edge,
/// line by line. None for a cell with text and no such edge.
std::optional<Turn> beside_an_edge(const GreyPicture& picture, const Area& area, bool rows) {
  const std::uint32_t count = rows ? area.height : area.width;
  // An edge is one step from a ground to the other, each some lines wide: a stroke across the cell, such as a dash or
  // an icon's line, is a light line between dark ones, or one or two at the cell's side.
  int steps = 0;
  std::optional<bool> last_dark;
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  Histogram text{};
  std::uint32_t pixels = 0;
  for (std::uint32_t line = 0; line < count; ++line) {
    if (line_is_plain(picture, area, rows, line)) {
      const bool dark = line_start(picture, area, rows, line) < kMidGrey;
      steps += last_dark && *last_dark != dark ? 1 : 0;
      last_dark = dark;
      ++(steps == 0 ? before : after);
      continue;
    }
    const Area part = rows ? Area{area.x, area.y + line, area.width, 1} : Area{area.x + line, area.y, 1, area.height};
    const Histogram counts = histogram(picture, part);
    for (int value = 0; value < 256; ++value) text[value] += counts[value];
    pixels += part.width * part.height;
  }
  if (pixels == 0) return Turn{rows ? How::by_rows : How::by_columns};
  if (steps != 1 || before < kLeastEdgeSide || after < kLeastEdgeSide) return std::nullopt;
  const int ground = ground_of(text, pixels);
  const Ink ink = ink_of(text, ground);
  return Turn{rows ? How::by_rows : How::by_columns, ground < kMidGrey && ink.lighter > ink.darker};
}

Turn turn_of(const GreyPicture& picture, std::uint32_t column, std::uint32_t row) {
  const Area own = cells(picture, column, row, 0);
  const Histogram counts = histogram(picture, own);
  const std::uint32_t pixels = own.width * own.height;
  const int ground = ground_of(counts, pixels);
  if (!has_ink(ink_of(counts, ground), pixels)) return {ground < kMidGrey ? How::invert : How::keep};
  if (const auto edge = beside_an_edge(picture, own, true)) return *edge;
  if (const auto edge = beside_an_edge(picture, own, false)) return *edge;
  const Area around = cells(picture, column, row, kReach);
  const Histogram wider = histogram(picture, around);
  const int wider_ground = ground_of(wider, around.width * around.height);
  const Ink ink = ink_of(wider, wider_ground);
  // Light text stands on a dark ground. Where the cells around hold two light grounds, as where a light window's edge
  // meets a grey desktop beside a letter, their middle brightness lies between the two and takes the lighter for ink.
  return {wider_ground < kMidGrey && ink.lighter > ink.darker ? How::invert : How::keep};
}

std::uint8_t inverted(std::uint8_t value) { return static_cast<std::uint8_t>(255 - value); }

/// Turns one cell of `out`, which holds the picture's pixels.
void turn(std::vector<std::uint8_t>& out, const GreyPicture& picture, const Area& cell, Turn turn) {
  const bool rows = turn.how == How::by_rows;
  const std::uint32_t count = rows ? cell.height : cell.width;
  std::vector<bool> inverting(turn.how == How::invert ? 0 : count);
  for (std::uint32_t line = 0; line < inverting.size(); ++line) {
    inverting[line] = line_is_plain(picture, cell, rows, line) ? line_start(picture, cell, rows, line) < kMidGrey
                                                               : turn.text_inverted;
  }
  for (std::uint32_t y = cell.y; y < cell.y + cell.height; ++y) {
    std::uint8_t* line = out.data() + std::size_t{y} * picture.width;
    for (std::uint32_t x = cell.x; x < cell.x + cell.width; ++x) {
      const bool invert = turn.how == How::invert || inverting[rows ? y - cell.y : x - cell.x];
      if (invert) line[x] = inverted(line[x]);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> dark_text_on_light(const GreyPicture& picture) {
  std::vector<std::uint8_t> out(picture.bytes.begin(), picture.bytes.end());
  if (out.size() != std::size_t{picture.width} * picture.height) return out;
  for (std::uint32_t row = 0; row * kCell < picture.height; ++row) {
    for (std::uint32_t column = 0; column * kCell < picture.width; ++column) {
      const Turn how = turn_of(picture, column, row);
      if (how.how != How::keep) turn(out, picture, cells(picture, column, row, 0), how);
    }
  }
  return out;
}

}  // namespace velnor::platform
