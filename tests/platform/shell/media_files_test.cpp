#include "platform/linux/shell/media_files.hpp"

#include "support/testing.hpp"

namespace velnor::platform::gtk {
namespace {

namespace fs = std::filesystem;

TEST(MediaFiles, OnlyRegularFilesThatAreReallyInsideTheFolderAreServed) {
  const auto temp = testing::temp_dir();
  const fs::path root = temp.path() / "captures";
  fs::create_directories(root / "clip");
  testing::must(fsutil::write_atomic(root / "clip" / "clip.mp4", "video"));
  testing::must(fsutil::write_atomic(temp.path() / "secret.json", "{}"));
  fs::create_symlink(temp.path() / "secret.json", root / "clip" / "out.json");
  fs::create_symlink(root / "clip" / "clip.mp4", root / "clip" / "again.mp4");
  fs::create_directory_symlink(temp.path(), root / "up");

  const fs::path real = fs::canonical(root / "clip" / "clip.mp4");
  EXPECT_EQ(media_file(root, "/clip/clip.mp4"), real);
  EXPECT_EQ(media_file(root, "clip/clip.mp4"), real);
  EXPECT_EQ(media_file(root, "/clip/again.mp4"), real) << "a link that stays inside";
  for (const std::string_view refused : std::initializer_list<std::string_view>{
           "/clip/out.json", "/up/secret.json", "/../secret.json", "/clip/../../secret.json", "/clip", "/", "",
           "/clip/missing.mp4", std::string_view("/clip/clip.mp4\0x", 16)}) {
    EXPECT_EQ(media_file(root, refused), std::nullopt) << refused;
  }
  EXPECT_EQ(media_file(temp.path() / "missing", "/clip/clip.mp4"), std::nullopt);
}

TEST(MediaFiles, RangesAreAnsweredInPartsOfAtMostFourMegabytes) {
  constexpr std::uint64_t size = 10'000'000;
  struct Case {
    std::optional<std::string_view> header;
    RangeAnswer answer;
    ByteRange range;
  };
  const Case cases[] = {
      {std::nullopt, RangeAnswer::whole, {}},
      {"bytes=0-99", RangeAnswer::part, {0, 99}},
      {"bytes=100-", RangeAnswer::part, {100, 100 + kMaxRangeBytes - 1}},
      {"bytes=9999990-20000000", RangeAnswer::part, {9'999'990, 9'999'999}},
      {"bytes=-10", RangeAnswer::part, {9'999'990, 9'999'999}},
      {"bytes=-20000000", RangeAnswer::part, {0, kMaxRangeBytes - 1}},
      {"bytes=10000000-", RangeAnswer::unsatisfiable, {}},
      {"bytes=-0", RangeAnswer::unsatisfiable, {}},
      {"bytes=5-1", RangeAnswer::whole, {}},
      {"bytes=0-1,5-9", RangeAnswer::whole, {}},
      {"bytes=a-b", RangeAnswer::whole, {}},
      {"bytes=1-2x", RangeAnswer::whole, {}},
      {"items=0-9", RangeAnswer::whole, {}},
  };
  for (const auto& [header, answer, expected] : cases) {
    ByteRange range;
    EXPECT_EQ(byte_range(header, size, range), answer) << header.value_or("none");
    if (answer == RangeAnswer::part) EXPECT_EQ(range, expected) << *header;
  }
  ByteRange range;
  EXPECT_EQ(byte_range("bytes=0-", 0, range), RangeAnswer::unsatisfiable) << "an empty file has no bytes to give";
}

}  // namespace
}  // namespace velnor::platform::gtk
