#include "protocol/framing.hpp"

#include "support/testing.hpp"

namespace velnor::protocol {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::SizeIs;

TEST(Framing, CutsBetweenCharacters) {
  const std::string full(kMaxChunkBytes, 'x');
  EXPECT_THAT(chunk_text(""), ElementsAre(""));
  EXPECT_THAT(chunk_text(full), SizeIs(1));
  EXPECT_THAT(chunk_text(full + 'y'), ElementsAre(full, "y"));
  EXPECT_THAT(chunk_text(full.substr(3) + "😀"), ElementsAre(full.substr(3), "😀"));
}

TEST(Framing, ALongMessageSurvivesTheWireInAnyOrder) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "é\"😀";
  const HostMessage message = host::TerminalBusy{"t", text};
  const auto frames = frame_message(9, message);
  ASSERT_GT(frames.size(), 2u);

  Reassembler reassembler;
  std::optional<std::string> whole;
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
    EXPECT_FALSE(whole);
    whole = reassembler.push(must(json::read<TransportFrame>(json::write(*frame))));
  }
  EXPECT_EQ(whole, write_host_message(message));
  EXPECT_EQ(reassembler.bytes_held(), 0u);
}

TEST(Reassembler, KeepsMessagesApartAndIgnoresStrayFrames) {
  const std::pair<TransportFrame, std::optional<std::string>> script[] = {
      {{1, 0, 2, "a"}, {}},
      {{2, 1, 2, "z"}, {}},
      {{1, 5, 0, "whole"}, "whole"},
      {{1, 0, 2, "repeat"}, {}},
      {{1, 2, 9, "out of range"}, {}},
      {{1, 1, 9, "b"}, "ab"},
      {{1, 1, 2, "a new message"}, {}},
      {{2, 0, 2, "y"}, "yz"},
  };
  Reassembler reassembler;
  for (const auto& [frame, expected] : script) EXPECT_EQ(reassembler.push(frame), expected) << frame.data;
}

TEST(Reassembler, APeerCannotMakeItHoldMuchOrForLong) {
  Reassembler reassembler;
  Instant now;
  reassembler.push({0, 0, 4'000'000'000, "x"}, now);
  EXPECT_EQ(reassembler.bytes_held(), 0u);

  for (std::uint32_t id = 0; id < 1000; ++id) reassembler.push({id, 0, 2, "x"}, now += 1ms);
  EXPECT_EQ(reassembler.bytes_held(), Reassembler::kMaxOpenMessages);
  EXPECT_EQ(reassembler.push({999, 1, 2, "y"}, now), "xy");
  EXPECT_EQ(reassembler.push({998, 1, 2, "y"}, now += Reassembler::kMaxAge), std::nullopt);

  for (std::uint32_t i = 0; i < 40; ++i) {
    reassembler.push({5000, i, 100, std::string(1 << 20, 'x')}, now);
    ASSERT_LE(reassembler.bytes_held(), Reassembler::kMaxBytesHeld);
  }
}

}  // namespace
}  // namespace velnor::protocol
