#include "platform/clipboard.hpp"

#include <future>
#include <thread>

#include "base/process.hpp"
#include "base/utility.hpp"
#include "image/png.hpp"
#include "platform/shell.hpp"
#include "platform/support/on_main.hpp"
#include "support/testing.hpp"

namespace velnor::platform {
namespace {

using testing::must;

/// An uncompressed RGBA file, as a drawing program might offer it: of 4 × 4 pixels, pixel i being (16 i, 255 − 16 i,
/// 7 i, 255 or 128 in every second one), whatever size the header claims.
std::string tiff_4x4(std::uint16_t claimed_side = 4) {
  std::string file = std::string("II*\0", 4);
  const auto u16 = [&](std::uint16_t v) { file.append({char(v & 0xff), char(v >> 8)}); };
  const auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xffff));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  constexpr std::uint16_t kEntries = 10;
  const std::uint32_t bits_at = 8 + 2 + kEntries * 12 + 4;
  const std::uint32_t pixels_at = bits_at + 8;
  u32(8);
  u16(kEntries);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    if (type == 3 && count == 1) {
      u16(static_cast<std::uint16_t>(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  entry(256, 3, 1, claimed_side);  // width
  entry(257, 3, 1, claimed_side);  // height
  entry(258, 3, 4, bits_at);       // 8 bits for each sample
  entry(259, 3, 1, 1);             // no compression
  entry(262, 3, 1, 2);             // RGB
  entry(273, 4, 1, pixels_at);     // the one strip
  entry(277, 3, 1, 4);             // four samples
  entry(278, 3, 1, 4);             // all rows in one strip
  entry(279, 4, 1, 64);            // its bytes
  entry(338, 3, 1, 2);             // the fourth is alpha, not premultiplied
  u32(0);
  for (int i = 0; i < 4; ++i) u16(8);
  for (int i = 0; i < 16; ++i) file.append({char(16 * i), char(255 - 16 * i), char(7 * i), char(i % 2 ? 128 : 255)});
  return file;
}

std::string xclip_out(std::string_view target) {
  const auto output =
      must(process::run({{"xclip", "-selection", "clipboard", "-t", std::string(target), "-o"}}, testing::kPatience));
  return output.status.success() ? output.out : "(failed: " + output.err + ")";
}

/// The shell runs on the test's own thread, which opened it; the case runs on another and hands work to it.
class ClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shell_ = must(open_shell({.name = "Clipboard test"})).release(); }
  static void TearDownTestSuite() { delete std::exchange(shell_, nullptr); }

  void drive(std::function<void()> scenario) {
    std::jthread driver([&] {
      const ScopeExit quit([] { shell_->quit(); });
      scenario();
    });
    shell_->run({.on_command = [](CommandCall call) { call.respond(json::Raw{}); }, .on_reopen = [](bool) {}});
  }

  template <class F>
  static auto on_main(F work) {
    return testing::on_main(*shell_, std::move(work));
  }

  ClipboardContents read() {
    std::promise<ClipboardContents> answer;
    std::atomic<bool> returned = false;
    on_main([&] {
      clipboard_->read([&](ClipboardContents contents) {
        EXPECT_TRUE(returned) << "answered inside the call";
        answer.set_value(std::move(contents));
      });
      returned = true;
    });
    return answer.get_future().get();
  }

  bool write(std::optional<std::string> text, std::vector<fs::path> files) {
    return on_main([&] { return clipboard_->write(text, files); });
  }

  static inline Shell* shell_ = nullptr;
  /// Made on the test's own thread, the main one.
  std::unique_ptr<Clipboard> clipboard_ = open_clipboard();
};

TEST_F(ClipboardTest, FilesReachFileManagersInOrderAndTextReplacesThem) {
  drive([&] {
    ASSERT_TRUE(write(std::nullopt, {"/tmp/a b.png", "/tmp/second.png", "/tmp/thé.mp4"}));
    EXPECT_EQ(xclip_out("text/uri-list"),
              "file:///tmp/a%20b.png\r\nfile:///tmp/second.png\r\nfile:///tmp/th%C3%A9.mp4\r\n");
    EXPECT_EQ(xclip_out("x-special/gnome-copied-files"),
              "copy\nfile:///tmp/a%20b.png\nfile:///tmp/second.png\nfile:///tmp/th%C3%A9.mp4");

    ASSERT_TRUE(write("hi", {}));
    EXPECT_EQ(xclip_out("UTF8_STRING"), "hi");
    EXPECT_EQ(xclip_out("text/plain;charset=utf-8"), "hi");
    const std::string targets = xclip_out("TARGETS");
    EXPECT_EQ(targets.find("uri-list"), std::string::npos) << targets;

    const ClipboardContents own = read();
    EXPECT_EQ(own.text, "hi");
    EXPECT_EQ(own.png, std::nullopt);
  });
}

TEST_F(ClipboardTest, ReadsAnotherProgramsImageAsPngAndItsText) {
  const auto folder = testing::temp_dir();
  drive([&] {
    const fs::path tiff = folder.path() / "picture.tiff";
    must(fsutil::write_atomic(tiff, tiff_4x4()));
    {
      auto xclip = must(process::Child::spawn(
          {{"xclip", "-quiet", "-selection", "clipboard", "-t", "image/tiff", "-i", tiff.string()}}));
      ASSERT_TRUE(testing::eventually([] { return xclip_out("TARGETS").find("image/tiff") != std::string::npos; }));
      const ClipboardContents contents = read();
      ASSERT_TRUE(contents.png);
      const auto picture = image::decode_rgba_png(*contents.png);
      ASSERT_TRUE(picture);
      ASSERT_EQ(picture->width, 4U);
      ASSERT_EQ(picture->height, 4U);
      for (std::size_t i = 0; i < 16; ++i) {
        const std::uint8_t* pixel = picture->bytes.data() + i * 4;
        // A translucent colour comes back from its premultiplied form, one step off at most.
        const int slack = i % 2 ? 1 : 0;
        EXPECT_THAT(
            std::vector<int>(pixel, pixel + 4),
            ::testing::ElementsAre(
                ::testing::AllOf(::testing::Ge(16 * int(i) - slack), ::testing::Le(16 * int(i) + slack)),
                ::testing::AllOf(::testing::Ge(255 - 16 * int(i) - slack), ::testing::Le(255 - 16 * int(i) + slack)),
                ::testing::AllOf(::testing::Ge(7 * int(i) - slack), ::testing::Le(7 * int(i) + slack)),
                i % 2 ? 128 : 255))
            << "pixel " << i;
      }
      EXPECT_EQ(contents.text, std::nullopt);
    }
    {
      must(fsutil::write_atomic(tiff, tiff_4x4(60000)));
      auto xclip = must(process::Child::spawn(
          {{"xclip", "-quiet", "-selection", "clipboard", "-t", "image/tiff", "-i", tiff.string()}}));
      ASSERT_TRUE(testing::eventually([] { return xclip_out("TARGETS").find("image/tiff") != std::string::npos; }));
      EXPECT_EQ(read().png, std::nullopt) << "a header that claims 3.6 billion pixels";
    }
    {
      const fs::path png = folder.path() / "picture.png";
      const std::string bytes =
          must(image::encode_png_with({.width = 1, .height = 1, .bytes = {1, 2, 3, 4}}, image::PngCompression::fast));
      must(fsutil::write_atomic(png, bytes));
      auto xclip = must(process::Child::spawn(
          {{"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png.string()}}));
      ASSERT_TRUE(testing::eventually([] { return xclip_out("TARGETS").find("image/png") != std::string::npos; }));
      EXPECT_EQ(read().png, bytes) << "a PNG is passed on as it is";
    }
    {
      const fs::path empty = folder.path() / "empty";
      must(fsutil::write_atomic(empty, ""));
      auto xclip = must(process::Child::spawn({{"xclip", "-quiet", "-selection", "clipboard", "-i", empty.string()}}));
      ASSERT_TRUE(testing::eventually([] { return xclip_out("TARGETS").find("UTF8_STRING") != std::string::npos; }));
      const ClipboardContents contents = read();
      EXPECT_EQ(contents.text, std::nullopt) << "empty text counts as none";
      EXPECT_EQ(contents.png, std::nullopt);
    }
  });
}

}  // namespace
}  // namespace velnor::platform
