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

TEST(ClientMessages, AreReadStrictlyButTolerantly) {
  const std::pair<const char*, bool> cases[] = {
      // Where the tag stands, and what else the object holds.
      {R"({"ts":1,"id":"a","type":"ping"})", true},
      {R"({"type":"ping","id":"a","ts":1,"extra":1,"extra":[2]})", true},
      {R"({"type":"ping","id":"a","ts":1,"ts":1})", false},
      {R"({"type":"ping","type":"ping","id":"a","ts":1})", false},
      {R"({"type":"Ping","id":"a","ts":1})", false},
      {R"({"type":1,"id":"a","ts":1})", false},
      {R"({"id":"a","ts":1})", false},
      {"[]", false},
      {"\"ping\"", false},
      {"1", false},
      {"true", false},
      {"null", false},
      {"{\"type\":\"ping\",\"id\":\"a\",\"ts\":1} \n", true},
      {R"({"type":"ping","id":"a","ts":1} {})", false},
      // Units and records without fields.
      {R"({"type":"list-sources","extra":[1,2]})", true},
      {R"(["list-sources"])", true},
      {R"(["list-sources",1])", false},
      {R"({"type":"terminal-hello","anything":1})", true},
      {R"(["terminal-hello",1])", false},
      // The array form's length.
      {R"(["ping","a",7])", true},
      {R"(["ping","a",7,8])", false},
      {R"(["request-ax-action","s","n","press"])", true},
      {R"(["recording-zoom","a",[0,0,1,1]])", false},
      // Integers are written without a fraction or an exponent, and within their range.
      {R"({"type":"ping","id":"a","ts":-5})", true},
      {R"({"type":"ping","id":"a","ts":1.0})", false},
      {R"({"type":"ping","id":"a","ts":1e0})", false},
      {R"({"type":"auth","clientId":"c","token":"t","protocolVersion":4294967296})", false},
      {R"({"type":"auth","clientId":"c","token":"t","protocolVersion":-1})", false},
      {R"({"type":"terminal-resize","tabId":"t","cols":0,"rows":24})", true},
      {R"({"type":"terminal-resize","tabId":"t","cols":8e1,"rows":24})", false},
      {R"({"type":"pointer-down","x":1,"y":1,"buttons":65535})", true},
      {R"({"type":"pointer-down","x":1,"y":1,"buttons":65536})", false},
      {R"({"type":"draw-sync","source":"s","have":18446744073709551615})", true},
      {R"({"type":"create-virtual-monitor","width":1280.5,"height":1,"devicePixelRatio":2})", true},
      // Null stands for nothing only where a member may be left out.
      {R"({"type":"webrtc-ice","candidate":"c","sdpMLineIndex":0,"epoch":null,"sdpMid":"0"})", true},
      {R"({"type":"webrtc-ice","candidate":"c","sdpMLineIndex":null})", false},
      {R"({"type":"terminal-close","tabId":"t","force":null})", false},
      {R"({"type":"draw-ops","ops":null})", true},
      // Kinds are never converted.
      {R"({"type":"camera-active","on":1})", false},
      {R"({"type":"attach-bindings","sourceId":"s","ids":[]})", true},
      {R"({"type":"attach-bindings","sourceId":"s","ids":["a",null]})", false},
      // Names may also be the only member of an object.
      {R"({"type":"request-ax-action","sourceId":"s","nodeId":"n","action":{"showMenu":null}})", true},
      {R"({"type":"request-ax-action","sourceId":"s","nodeId":"n","action":"show-menu"})", false},
      {R"({"type":"request-ax-action","sourceId":"s","nodeId":"n","action":{}})", false},
      {R"({"type":"request-ax-action","sourceId":"s","nodeId":"n","action":{"press":null,"focus":null}})", false},
      {R"({"type":"request-permission","resource":{"camera":{}}})", true},
      {R"({"type":"request-permission","resource":{"camera":true}})", false},
      // Nested records.
      {R"({"type":"capture","region":{"x":0.25,"y":0,"width":0.5,"height":1,"unit":"px"}})", true},
      {R"({"type":"capture","region":[0,0,1]})", false},
      {R"({"type":"set-saved-areas","sourceId":"s","areas":[["a","n","red",1,2,3,4]]})", true},
      {R"({"type":"set-saved-areas","sourceId":"s","areas":[null]})", false},
  };
  for (const auto& [text, accepted] : cases) EXPECT_EQ(read_client_message(text).has_value(), accepted) << text;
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
