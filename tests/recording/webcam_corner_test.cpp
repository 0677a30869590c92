#include "recording/webcam_corner.hpp"

#include <gmock/gmock.h>

namespace velnor::recording {
namespace {

using capture::CaptureFormat;
using capture::PixelSize;

WebcamOverlayConfig corner(Corner where, float size, CornerShape shape = CornerShape::rectangle) {
  return {.enabled = true, .corner = where, .size = size, .shape = shape};
}

TEST(WebcamCorner, SitsInItsCornerOfTheRecordedPartAtItsShare) {
  const PixelSize hd{1920, 1080};
  const PixelSize camera{640, 480};
  struct Case {
    std::string_view name;
    PixelSize frame;
    std::optional<Rect> crop;
    WebcamOverlayConfig config;
    std::optional<CornerBox> box;
  };
  const Case cases[] = {
      {"bottom right of the screen", hd, {}, corner(Corner::bottom_right, 0.25), CornerBox{1392, 672, 480, 360}},
      {"top left", hd, {}, corner(Corner::top_left, 0.25), CornerBox{48, 48, 480, 360}},
      {"a circle is square",
       hd,
       {},
       corner(Corner::top_right, 0.25, CornerShape::circle),
       CornerBox{1392, 48, 480, 480}},
      {"within the crop", hd, Rect{0.25, 0.25, 0.5, 0.5}, corner(Corner::bottom_left, 0.2),
       CornerBox{504, 642, 192, 144}},
      {"a size out of range is brought in", hd, {}, corner(Corner::top_left, 0.9), CornerBox{48, 48, 960, 720}},
      {"too tall for a flat crop", hd, Rect{0, 0, 1, 0.1}, corner(Corner::top_left, 0.5), std::nullopt},
      {"no camera picture", hd, {}, corner(Corner::top_left, 0.25), std::nullopt},
  };
  for (const Case& each : cases) {
    const PixelSize picture = each.name == "no camera picture" ? PixelSize{} : camera;
    EXPECT_EQ(place_corner(each.frame, each.crop, each.config, picture), each.box) << each.name;
  }
}

/// A camera picture of one colour.
WebcamPicture plain(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint32_t width = 64,
                    std::uint32_t height = 48) {
  WebcamPicture picture{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i) picture.bgra.insert(picture.bgra.end(), {b, g, r, 255});
  return picture;
}

capture::RawFrame blank(CaptureFormat format, std::uint32_t width, std::uint32_t height) {
  capture::RawFrame frame{.format = format, .width = width, .height = height};
  if (format == CaptureFormat::bgra) {
    frame.bytes.assign(frame.stride() * height, 0);
    for (std::size_t i = 3; i < frame.bytes.size(); i += 4) frame.bytes[i] = 255;
  } else {
    frame.bytes.assign(frame.stride() * height, 16);                                 // black luma
    std::fill(frame.bytes.begin() + frame.chroma_offset(), frame.bytes.end(), 128);  // no colour
    frame.bytes.resize(frame.chroma_offset() + frame.stride() * height / 2, 128);
  }
  return frame;
}

TEST(WebcamCorner, IsDrawnIntoACopyCutToItsShapeAtItsOpacity) {
  const WebcamPicture red = plain(0, 0, 255);
  const CornerBox box{20, 10, 40, 30};
  const capture::RawFrame frame = blank(CaptureFormat::bgra, 100, 60);
  const auto pixel = [](const capture::RawFrame& drawn, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = drawn.bytes.data() + y * drawn.stride() + x * 4;
    return std::array<int, 3>{at[0], at[1], at[2]};
  };

  const auto full = stamped(frame, make_stamp(red, box, CornerShape::rounded, 1, CaptureFormat::bgra));
  EXPECT_EQ(pixel(*full, 40, 25), (std::array<int, 3>{0, 0, 255})) << "the middle is the camera's";
  EXPECT_EQ(pixel(*full, 20, 10), (std::array<int, 3>{0, 0, 0})) << "a rounded corner is cut off";
  EXPECT_EQ(pixel(*full, 19, 25), (std::array<int, 3>{0, 0, 0})) << "nothing beside the box";
  EXPECT_EQ(pixel(frame, 40, 25), (std::array<int, 3>{0, 0, 0})) << "the captured frame is shared, and kept";

  const auto faint = stamped(frame, make_stamp(red, box, CornerShape::rectangle, 0.5, CaptureFormat::bgra));
  EXPECT_EQ(pixel(*faint, 20, 10), (std::array<int, 3>{0, 0, 128}));

  const auto round = stamped(frame, make_stamp(red, {20, 10, 30, 30}, CornerShape::circle, 1, CaptureFormat::bgra));
  EXPECT_EQ(pixel(*round, 21, 11), (std::array<int, 3>{0, 0, 0})) << "outside the circle";
  EXPECT_EQ(pixel(*round, 35, 25), (std::array<int, 3>{0, 0, 255}));
}

TEST(WebcamCorner, IsDrawnIntoBothPlanesOfNv12) {
  const capture::RawFrame frame = blank(CaptureFormat::nv12, 102, 60);
  const CornerBox box{20, 10, 40, 30};
  const auto drawn = stamped(frame, make_stamp(plain(0, 0, 255), box, CornerShape::rectangle, 1, CaptureFormat::nv12));
  const std::size_t stride = frame.stride();
  // Red in BT.601's limited range: Y 81, Cb 90, Cr 240.
  EXPECT_EQ(drawn->bytes[25 * stride + 40], 81);
  const std::uint8_t* pair = drawn->bytes.data() + frame.chroma_offset() + 12 * stride + 40;
  EXPECT_EQ(pair[0], 90);
  EXPECT_EQ(pair[1], 240);
  EXPECT_EQ(drawn->bytes[25 * stride + 18], 16) << "beside the box";
  EXPECT_EQ(drawn->bytes[frame.chroma_offset() + 4 * stride + 40], 128) << "above the box";

  // A new picture in the same box keeps the shape's edge, and shows its own colours.
  const auto first = make_stamp(plain(0, 0, 255), box, CornerShape::circle, 0.8F, CaptureFormat::nv12);
  const auto blue = make_stamp(plain(255, 0, 0), box, CornerShape::circle, 0.8F, CaptureFormat::nv12, &first);
  const auto fresh = make_stamp(plain(255, 0, 0), box, CornerShape::circle, 0.8F, CaptureFormat::nv12);
  EXPECT_EQ(blue.alpha, fresh.alpha);
  EXPECT_EQ(blue.chroma_alpha, fresh.chroma_alpha);
  EXPECT_EQ(blue.color, fresh.color);
  EXPECT_EQ(blue.chroma, fresh.chroma);
  EXPECT_NE(blue.color, first.color);
  const auto other = make_stamp(plain(255, 0, 0), box, CornerShape::rounded, 0.8F, CaptureFormat::nv12, &first);
  EXPECT_NE(other.alpha, first.alpha) << "another shape has another edge";

  // A stamp of the other format, or one that doesn't fit, leaves the frame as it was.
  const auto bgra = make_stamp(plain(0, 0, 255), box, CornerShape::rectangle, 1, CaptureFormat::bgra);
  EXPECT_EQ(stamped(frame, bgra)->bytes, frame.bytes);
  const auto outside = make_stamp(plain(0, 0, 255), {80, 40, 40, 30}, CornerShape::rectangle, 1, CaptureFormat::nv12);
  EXPECT_EQ(stamped(frame, outside)->bytes, frame.bytes);
}

}  // namespace
}  // namespace velnor::recording
