#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "base/text.hpp"
#include "base/time_text.hpp"
#include "support/testing.hpp"

namespace velnor {
namespace {

using namespace testing;
using ::testing::MatchesRegex;

TEST(Base64, DecodesOnlyCanonicalText) {
  EXPECT_EQ(base64::encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(base64::encode_url("\xFB\xFF"), "-_8");
  for (const std::string bytes : {"", "a", "ab", "abc", "\xFB\xFF"}) {
    EXPECT_EQ(must(base64::decode(base64::encode(bytes))), bytes);
    EXPECT_EQ(must(base64::decode_url(base64::encode_url(bytes))), bytes);
  }
  for (const char* text : {"YQ", "YR==", "-_8=", "YQ==YQ==", " YQ=", "YWJj\n\n\n\n", "====", "Y==="}) {
    EXPECT_FALSE(base64::decode(text)) << text;
  }
  for (const char* text : {"+/8", "YQ==", "Y"}) EXPECT_FALSE(base64::decode_url(text)) << text;
}

TEST(Crypto, IdentifiersHaveTheirForms) {
  EXPECT_EQ(crypto::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THAT(crypto::random_token(), MatchesRegex("[A-Za-z0-9_-]{43}"));
  EXPECT_THAT(crypto::random_alphanumeric(500), MatchesRegex("[A-Za-z0-9]{500}"));
  EXPECT_THAT(crypto::uuid_v4(), MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

TEST(Crypto, SignsTheFirstVectorOfRfc8032) {
  const auto key =
      must(crypto::SigningKey::from_seed(must(base64::decode("nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A="))));
  EXPECT_EQ(crypto::to_hex(key.public_key()), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_TRUE(crypto::to_hex(key.sign("")).starts_with("e5564300c360ac729086e2cc806e828a"));
  EXPECT_TRUE(crypto::verify(key.public_key(), "m", key.sign("m")));
  EXPECT_FALSE(crypto::verify(key.public_key(), "n", key.sign("m")));
  EXPECT_FALSE(crypto::verify("short", "m", key.sign("m")));
}

TEST(Text, TrimsAndCutsByCharacter) {
  EXPECT_EQ(text::trim("\u3000\t é \u200B\u00A0\u0085"), "é \u200B");
  EXPECT_EQ(text::trim(" \n "), "");
  EXPECT_EQ(text::trim_end("a \x80"), "a \x80");
  EXPECT_EQ(text::first_chars("é日😀x", 3), "é日😀");
  EXPECT_EQ(text::count_chars("é日😀\xFF"), 4u);
  EXPECT_EQ(text::first_bytes("a😀", 4), "a");
  EXPECT_EQ(text::first_bytes("\x80\x80\x80\x80\x80\x80", 5).size(), 5u);
}

TEST(Text, CapitalisesTheFirstCharacterWhateverItBecomes) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"the end", "The end"}, {"élan", "Élan"}, {"ßig", "SSig"}, {"\uFB01ne", "FIne"}, {"1st", "1st"}, {"", ""}}) {
    EXPECT_EQ(text::upper_first(in), out) << in;
  }
}

TEST(TimeText, DropsTrailingZerosAndReadsBack) {
  const WallTime time{1'741'064'760s};
  const std::pair<WallTime, std::string> cases[] = {
      {time, "2025-03-04T05:06:00Z"},
      {time + 7500ms, "2025-03-04T05:06:07.5Z"},
      {time + 1ns, "2025-03-04T05:06:00.000000001Z"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(to_rfc3339(value), text);
    EXPECT_EQ(parse_rfc3339(text), value);
  }
  EXPECT_EQ(parse_rfc3339("2025-03-04t06:36:00+01:30"), time);
  for (const char* text :
       {"", "2025-02-30T05:06:00Z", "2025-03-04T05:06:00", "2025-03-04T05:06:00.Z", "9999-01-01T00:00:00Z"}) {
    EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
  }
}

TEST(TimeText, ElapsedTimeTakesTheLargestWholeUnit) {
  const std::pair<std::chrono::nanoseconds, std::string_view> cases[] = {
      {0ns, "0ns"},          {999ns, "999ns"}, {1us, "1µs"},     {1500ns, "1.5µs"},
      {12034us, "12.034ms"}, {1s, "1s"},       {1500ms, "1.5s"}, {3723000000001ns, "3723.000000001s"},
  };
  for (const auto& [elapsed, text] : cases) EXPECT_EQ(elapsed_text(elapsed), text);
}

}  // namespace
}  // namespace velnor
