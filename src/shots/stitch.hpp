#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/pixels.hpp"

/// Joins the tiles of a scrolling capture into one tall picture. Each tile shows the same area of the screen after its
/// content scrolled down a little. Tiles are matched by small row signatures, with strict rules, and then checked on
/// sampled pixels; rows that stay put at the top and bottom of the area are kept once, as header and footer.
///
/// Pure work on memory: no clock, no thread, no platform. A tile is an RGBA picture whose bytes are exactly its size.
namespace velnor::shots::stitch {

/// Borrowed rows of RGBA pixels: a tile, or the stitched body.
struct RowsView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> bytes;

  RowsView() = default;
  RowsView(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> b) : width(w), height(h), bytes(b) {}
  RowsView(const image::RgbaImage& picture)  // NOLINT(google-explicit-constructor): a picture is a view of itself
      : width(picture.width), height(picture.height), bytes(picture.bytes) {}

  /// Has pixels, and exactly the bytes that they need.
  bool usable() const;
  const std::uint8_t* row(std::uint32_t y) const { return bytes.data() + std::size_t{y} * width * 4; }
};

/// Row signatures: for each row, the mean luma of up to 48 buckets of columns, and whether the row tells anything.
struct Sigs {
  static constexpr std::uint32_t kMaxBuckets = 48;

  std::vector<std::uint8_t> cells;  ///< rows × buckets
  std::vector<std::uint8_t> flags;  ///< 1 for an informative row
  std::uint32_t rows = 0;
  std::uint32_t buckets = 0;

  /// None for a picture that isn't usable.
  static std::optional<Sigs> of(RowsView picture);
  /// Whether row `i` of `a` and row `j` of `b` both exist and look alike.
  static bool matches(const Sigs& a, std::uint32_t i, const Sigs& b, std::uint32_t j);
  /// Appends `count` rows of `source` from `first`; nothing when the buckets differ or the rows aren't there.
  static void extend(Sigs& target, const Sigs& source, std::uint32_t first, std::uint32_t count);

  bool informative(std::uint32_t row) const { return flags[row] != 0; }
  const std::uint8_t* cells_of(std::uint32_t row) const { return cells.data() + std::size_t{row} * buckets; }
};

/// How a later tile lies on an earlier one: its content moved up by `shift` rows, under a fixed header of `top` rows
/// and over a fixed footer of `bottom` rows. `score` is the share of informative rows that matched.
struct Overlap {
  std::uint32_t shift = 0;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  float score = 0;

  bool operator==(const Overlap&) const = default;
};

/// The first position of the highest score, when it leads every score at least 8 positions away (and 0) by 0.08.
/// `first` is the position of `scores[0]`.
std::optional<std::uint32_t> clear_winner(std::span<const float> scores, std::uint32_t first);

/// The share of the later tile's informative rows in [first, end) that match the earlier one's at `shift`, rows of
/// the earlier tile from `limit` on not counting; 0 under 8 rows.
float score_at(const Sigs& earlier, const Sigs& later, std::uint32_t shift, std::uint32_t first, std::uint32_t end,
               std::uint32_t limit);

/// Whether the pixels of up to 12 sampled rows agree at `shift`, with the same bounds as `score_at`.
bool verify_pixels(RowsView earlier, RowsView later, std::uint32_t shift, std::uint32_t first, std::uint32_t end,
                   std::uint32_t limit);

/// How far the content moved from `earlier` to `later`, or none when no shift is clearly right.
std::optional<Overlap> align_with(RowsView earlier, const Sigs& earlier_sigs, RowsView later, const Sigs& later_sigs);

/// Columns at the left and right edges of a tile that don't scroll with its content: a scroll bar, whose thumb and
/// arrows would otherwise come back down the stitched picture with every tile.
struct Edges {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  bool operator==(const Edges&) const = default;
};

/// The edge columns, at most the share of a row that the pixel check forgives, that disagree with `earlier` where its
/// content lies after `overlap`'s shift more than where it lay before; a column in between that scrolls ends the
/// search.
Edges still_edges(RowsView earlier, RowsView later, const Overlap& overlap);

/// What pushing a tile did.
struct Grew {
  std::uint32_t shift = 0;
  std::uint32_t rows = 0;  ///< appended to the body
  bool operator==(const Grew&) const = default;
};
struct Same {
  bool operator==(const Same&) const = default;
};
struct Lost {
  bool operator==(const Lost&) const = default;
};
struct Full {
  bool operator==(const Full&) const = default;
};
using Step = std::variant<Grew, Same, Lost, Full>;

/// As log lines print it: "Grew { shift: 12, rows: 12 }", "Same", "Lost", "Full".
std::string describe(const Step& step);

/// Where a tile lies against what was stitched.
struct Ahead {
  Overlap overlap;  ///< after the last tile; shift 0 is the same place
  bool operator==(const Ahead&) const = default;
};
struct Behind {
  std::uint32_t rows = 0;  ///< how far above the end of the stitched content
  bool operator==(const Behind&) const = default;
};
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
using Placement = std::variant<Ahead, Behind, Unknown>;

struct Finished {
  image::RgbaImage image;
  std::uint32_t tiles = 0;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  bool lost = false;
  bool full = false;
};

/// The stitcher. The first push that grows it splits the first tile into header and body; after that each growing push
/// appends the rows that came into view, until the pixel budget is used (Full for ever) or a tile can't be joined
/// (Lost for ever).
class Stitch {
 public:
  /// None unless the first tile is usable and at least 32 rows high. The body holds at most `budget` pixels.
  static std::optional<Stitch> bounded(const image::RgbaImage& first, std::uint64_t budget);

  /// How `tile` would join after the last tile; changes nothing.
  std::optional<Overlap> peek(const image::RgbaImage& tile) const;
  Step push(const image::RgbaImage& tile);
  Placement locate(const image::RgbaImage& tile) const;
  /// Where in the stitched body the tile's scrolled window lies, as rows above its end.
  std::optional<std::uint32_t> find_behind(const image::RgbaImage& tile, const Sigs& sigs) const;
  /// Header, body and the latest footer, without the edge columns that stayed put; the first tile alone when it
  /// never grew.
  Finished finish() &&;

  std::uint32_t tiles() const { return tiles_; }
  std::uint32_t body_rows() const { return body_rows_; }
  /// Whether a push has grown it; until then the header and footer are 0.
  bool started() const { return started_; }
  /// Rows of the fixed header, and of the footer of the latest alignment.
  std::uint32_t top() const { return top_; }
  std::uint32_t bottom() const { return bottom_; }
  /// What `finish` would give now.
  std::uint32_t height() const { return started_ ? top_ + body_rows_ + bottom_ : height_; }
  std::uint32_t tile_height() const { return height_; }
  bool lost() const { return lost_; }
  bool full() const { return full_; }
  /// The widest edges that any push found standing still.
  Edges edges() const { return edges_; }

 private:
  Stitch(image::RgbaImage first, Sigs sigs, std::uint64_t budget);

  bool fits(RowsView tile) const { return tile.width == width_ && tile.height == height_ && tile.usable(); }
  RowsView body() const { return {width_, body_rows_, body_}; }
  void start(const Overlap& overlap);
  void append(const image::RgbaImage& tile, const Sigs& sigs, std::uint32_t first, std::uint32_t rows);
  /// Takes the last rows off the body: a footer that grew holds them now.
  void drop_body_rows(std::uint32_t rows);

  image::RgbaImage last_;
  Sigs last_sigs_;
  std::vector<std::uint8_t> header_;
  std::vector<std::uint8_t> body_;
  Sigs body_sigs_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t top_ = 0;
  std::uint32_t body_rows_ = 0;
  std::uint32_t bottom_ = 0;
  std::uint32_t max_body_rows_ = 0;
  std::uint32_t tiles_ = 1;
  Edges edges_;
  bool started_ = false;
  bool lost_ = false;
  bool full_ = false;
};

}  // namespace velnor::shots::stitch
