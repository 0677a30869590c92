#include "protocol/client_messages.hpp"

#include "base/text.hpp"
#include "protocol/broker.hpp"
#include "support/testing.hpp"

namespace velnor::protocol {
namespace {

using namespace testing;
using ::testing::HasSubstr;

TEST(ClientMessages, EveryOneIsReadWithAllItsMembers) {
  const std::string file = must(fsutil::read_file(CLIENT_MESSAGES));
  const auto lines = text::split(text::trim(file), '\n');
  ASSERT_EQ(lines.size(), std::variant_size_v<ClientMessage>);
  for (std::size_t index = 0; const std::string_view line : lines) {
    const ClientMessage message = must(read_client_message(line));
    EXPECT_EQ(message.index(), index++) << line;
    EXPECT_EQ(json::write(message), line);
  }
}

TEST(ClientMessages, WhatMayBeLeftOutIsDefaulted) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(["pointer-move",1,0])",
       R"({"type":"pointer-move","x":1.0,"y":0.0,"pressure":0.0,"tiltX":0.0,"tiltY":0.0,"pointerType":"","buttons":0})"},
      {R"({"type":"select-source"})", R"({"type":"select-source"})"},
      {R"(["select-source",null])", R"({"type":"select-source"})"},
      {R"(["webrtc-answer","v=0"])", R"({"type":"webrtc-answer","sdp":"v=0"})"},
      {R"(["key","a"])", R"({"type":"key","key":"a","ctrl":false,"shift":false,"alt":false,"meta":false})"},
      {R"(["draw-sync","s"])", R"({"type":"draw-sync","source":"s","have":0})"},
      {R"(["draw-cursor",1,2])", R"({"type":"draw-cursor","x":1.0,"y":2.0,"down":false})"},
      {R"(["capture"])", R"({"type":"capture"})"},
      {R"(["capture",[0,0,1,1]])", R"({"type":"capture","region":{"x":0.0,"y":0.0,"width":1.0,"height":1.0}})"},
      {R"(["terminal-close","t"])", R"({"type":"terminal-close","tabId":"t","force":false})"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(json::write(must(read_client_message(text))), expected);
}

TEST(ClientMessages, WhatIsRequiredIsNamedWhenItIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"auth"})", "`clientId`"},
      {R"({"type":"pointer-move","X":1,"y":1})", "`x`"},
      {R"({"type":"pointer-move","x":1,"y":1,"pressure":null})", "`pressure`"},
      {R"({"type":"viewport","width":1280.5,"height":1})", "`width`"},
      {R"({"type":"draw-ops"})", "`ops`"},
      {R"({"type":"recording-zoom","areaId":"a","region":null,"atSecs":3})", "`region`"},
      {R"({"type":"set-saved-areas","sourceId":"s","areas":[{"id":"a","name":"n"}]})", "`color`"},
      {R"({"type":"request-permission","resource":"Camera"})", "`record-audio`"},
      {R"(["select-source"])", "invalid length"},
  };
  for (const auto& [text, named] : cases) EXPECT_THAT(error_of(read_client_message(text)), HasSubstr(named)) << text;
}

TEST(ClientMessages, AFloodOfTinyValuesIsRefusedButALongTextIsNot) {
  const auto draw_ops = [](std::size_t count) {
    std::string text = R"({"type":"draw-ops","ops":[0)";
    while (--count > 0) text += ",0";
    return text + "]}";
  };
  EXPECT_TRUE(read_client_message(draw_ops(10'000)));
  EXPECT_FALSE(read_client_message(draw_ops(2'000'000)));
  EXPECT_TRUE(read_client_message(R"({"type":"text","text":")" + std::string(4 << 20, 'a') + R"("})"));
}

TEST(BrokerEnvelopes, AreReadAndWritten) {
  const auto read = [](std::string_view text) { return json::read<BrokerToHost>(text); };
  EXPECT_TRUE(std::get<broker::PeerJoined>(must(read(R"({"type":"peer-joined","peer":"p"})"))).turn_servers.empty());
  EXPECT_EQ(
      std::get<broker::PeerJoined>(must(read(R"(["peer-joined","p",[[[],"u","c"]]])"))).turn_servers[0].credential,
      "c");
  EXPECT_THAT(error_of(read(R"({"type":"registered"})")), HasSubstr("`iceServers`"));
  EXPECT_THAT(error_of(read(R"({"type":"signal","peer":"p","payload":{}})")), HasSubstr("`payload`"));
  EXPECT_EQ(json::write(HostToBroker(broker::Signal{"p", "{}"})), R"({"type":"signal","peer":"p","payload":"{}"})");
  EXPECT_EQ(json::write(HostToBroker(broker::DropPeer{"p"})), R"({"type":"drop-peer","peer":"p"})");
}

}  // namespace
}  // namespace velnor::protocol
