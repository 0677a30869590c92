#include "support/testing.hpp"
#include "webrtc/ice_servers.hpp"
#include "webrtc/tuning.hpp"

namespace velnor::webrtc {
namespace {

using testing::ScopedEnv;

TEST(IceServers, EverySpellingOfAStunServerGivesOneUrl) {
  for (const auto* server : {"stun:example.org:3478", "stun://example.org:3478", "example.org:3478"}) {
    EXPECT_EQ(stun_url(server), "stun://example.org:3478");
  }
}

TEST(IceServers, TurnUrlsCarryTheEncodedCredential) {
  const protocol::TurnServer server{.username = "17:a@b", .credential = "x/y+z="};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"turns:example.org:443?transport=tcp", "turns://17%3Aa%40b:x%2Fy%2Bz%3D@example.org:443?transport=tcp"},
      {"turn:[2001:db8::1]:3478", "turn://17%3Aa%40b:x%2Fy%2Bz%3D@[2001:db8::1]:3478"},
      {"turn:", std::nullopt},
      {"turn:two words", std::nullopt},
      {"stun:example.org", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(turn_url(url, server), expected) << url;
}

TEST(Tuning, AValueThatIsNotANumberGivesTheDefault) {
  const std::pair<const char*, std::uint32_t> cases[] = {{"0", 1},   {" +250 ", 250}, {"-5", 300},         {"", 300},
                                                         {"+", 300}, {"++5", 300},    {"99999999999", 300}};
  for (const auto& [value, interval] : cases) {
    const ScopedEnv set("VELNOR_WEBRTC_KEYFRAME_INTERVAL", value);
    EXPECT_EQ(Tuning::from_env().key_frame_interval, interval) << value;
  }
}

TEST(Tuning, AFlagThatIsSetMustSayYes) {
  const std::pair<std::optional<std::string>, bool> cases[] = {{{}, true}, {" YES ", true}, {"2", false}, {"", false}};
  for (const auto& [value, on] : cases) {
    const ScopedEnv set("VELNOR_WEBRTC_ABR", value);
    EXPECT_EQ(Tuning::from_env().adaptive_bitrate, on) << value.value_or("unset");
  }
  const ScopedEnv percentage("VELNOR_WEBRTC_FEC_PCT", "250");
  EXPECT_EQ(Tuning::from_env().fec_percentage, std::nullopt);
  const ScopedEnv fec("VELNOR_WEBRTC_FEC", "on");
  EXPECT_EQ(Tuning::from_env().fec_percentage, 100u);
}

}  // namespace
}  // namespace velnor::webrtc
