#include "base/json.hpp"

#include <cmath>

#include "support/testing.hpp"

namespace velnor {
namespace {

using namespace testing;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

enum class Shade { light, very_dark };
ENUM_NAMES(Shade, "light", "very-dark")

struct Size {
  std::uint16_t cols = 0;
  std::uint16_t rows = 24;
  JSON_FIELDS(cols, (rows, defaulted))
};

struct Open {
  static constexpr std::string_view tag = "open";
  std::string tab_id;
  Size size;
  std::optional<Shade> shade;
  JSON_FIELDS(tab_id, (size, flatten), (shade, defaulted))
};

struct Close {
  static constexpr std::string_view tag = "close";
};

using Message = std::variant<Open, Close>;

/// What was read, written again; or the error.
template <class T>
std::string reread(std::string_view text, json::Repeats repeats = json::Repeats::refuse) {
  const auto value = json::read<T>(text, repeats);
  return value ? json::write(*value) : value.error().text();
}

TEST(Json, ReadsEveryAcceptedFormOfARecord) {
  const std::string plain = R"({"type":"open","tabId":"t","cols":80,"rows":24})";
  const std::string shaded = R"({"type":"open","tabId":"t","cols":80,"rows":24,"shade":"very-dark"})";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cols":80,"tabId":"t","type":"open"} )", plain},
      {R"({"type":"open","tabId":"t","cols":80,"shade":null,"x":[{}],"x":1})", plain},
      {R"({"type":"open","tabId":"t","cols":80,"shade":{"very-dark":null}})", shaded},
      {R"({"type":"open","tabId":"t","cols":80,"shade":{"very-dark":{}}})", shaded},
      {R"(["open","t",80])", plain},
      {R"(["open","t",80,24,"very-dark"])", shaded},
      {R"({"type":"close","why":1})", R"({"type":"close"})"},
      {R"(["close"])", R"({"type":"close"})"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(reread<Message>(text), expected) << text;
}

TEST(Json, AWrongShapeIsRefusedAndNamed) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"type":"open"})", "missing field `tabId`"},
      {R"({"tabId":"t"})", "missing field `type`"},
      {R"([])", "missing field `type`"},
      {R"({"type":"close","type":"close"})", "duplicate field `type`"},
      {R"({"type":"Open"})", "unknown variant `Open`, expected one of `open`, `close`"},
      {R"({"type":1})", "field `type`: invalid type: an integer"},
      {R"({"type":"open","cols":1,"cols":1})", "duplicate field `cols`"},
      {R"({"type":"open","cols":1.0})", "field `cols`: invalid type: a floating-point number"},
      {R"({"type":"open","cols":1e2})", "field `cols`: invalid type: a floating-point number"},
      {R"({"type":"open","cols":65536})", "65536, expected an integer from 0 to 65535"},
      {R"({"type":"open","cols":-1})", "-1, expected an integer from 0 to 65535"},
      {R"({"type":"open","rows":null})", "field `rows`: invalid type: null"},
      {R"({"type":"open","shade":{"light":true}})", "field `shade`: invalid type: a boolean"},
      {R"({"type":"open","shade":{}})", "a single key"},
      {R"(["open","t"])", "invalid length 1"},
      {R"(["close",1])", "invalid length 1"},
      {R"("close")", "invalid type: a string"},
  };
  for (const auto& [text, expected] : cases) {
    const auto message = json::read<Message>(text);
    ASSERT_THAT(error_of(message), HasSubstr(expected)) << text;
    EXPECT_FALSE(json::is_syntax_error(message.error())) << text;
  }
}

TEST(Json, MalformedTextIsASyntaxError) {
  const std::string too_deep = std::string(200, '[') + std::string(200, ']');
  const std::string long_and_too_deep = too_deep + std::string(100'000, ' ');
  for (const std::string& text : std::vector<std::string>{"", "{", "{} {}", "\"\xFF\"", too_deep, long_and_too_deep}) {
    const auto value = json::read<json::Value>(text);
    ASSERT_FALSE(value) << text;
    EXPECT_TRUE(json::is_syntax_error(value.error())) << text;
  }
}

TEST(Json, AMalformedTextSaysWhereItGoesWrong) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "line 1, column 1"},          {"{} {}", "line 1, column 4"},    {"{\"a\":1,\n \"b\":x}", "line 2, column 6"},
      {"[1,2", "line 1, column 5"},      {"[1,]", "line 1, column 4"},     {"{\"a\":1,}", "line 1, column 8"},
      {"{\"a\" 1}", "line 1, column 6"}, {"[01]", "line 1, column 3"},     {"[1.e5]", "line 1, column 4"},
      {"[tru]", "line 1, column 5"},     {"\"a\\x\"", "line 1, column 4"}, {"\"a\tb\"", "line 1, column 3"},
      {"\"open", "line 1, column 6"},
  };
  for (const auto& [text, position] : cases) {
    const auto value = json::read<json::Value>(text);
    ASSERT_FALSE(value) << text;
    EXPECT_THAT(value.error().text(), EndsWith(fmt::format(", at {}", position))) << text;
  }
  // Valid but refused: nothing in the grammar to point at.
  const std::string too_deep = std::string(200, '[') + std::string(200, ']');
  for (const std::string& text : {too_deep, std::string("\"\xFF\"")})
    EXPECT_THAT(error_of(json::read<json::Value>(text)), Not(HasSubstr(", at line"))) << text;
}

TEST(Json, TheLastRepeatWinsOnRequest) {
  EXPECT_EQ(reread<Size>(R"({"cols":"bad","cols":2})", json::Repeats::last_wins), R"({"cols":2,"rows":24})");
}

TEST(Json, AnOpaqueValueKeepsItsNumbersAndSortsItsKeys) {
  EXPECT_EQ(reread<json::Value>(R"({"b":[1,1.0,1e2,18446744073709551615,-9223372036854775808],"a":null})"),
            R"({"a":null,"b":[1,1.0,100.0,18446744073709551615,-9223372036854775808]})");
}

TEST(Json, FloatsAreShortestAndNeverLookLikeIntegers) {
  EXPECT_EQ(json::write(std::tuple(0.22f, 0.1, -0.0, 3.0, 1e15, 1e300, 1.5e-7, NAN, -HUGE_VAL)),
            "[0.22,0.1,-0.0,3.0,1000000000000000.0,1e+300,1.5e-07,null,null]");
}

TEST(Json, AnyBytesAreWrittenAsAValidString) {
  EXPECT_EQ(json::write(std::string("\"\\\n\x01/é\xFF")), "\"\\\"\\\\\\n\\u0001/é\uFFFD\"");
}

struct Presence {
  std::optional<int> if_set;
  std::optional<int> nullable;
  bool flag = false;
  bool enabled = true;
  std::vector<int> list;
  JSON_FIELDS_SNAKE(if_set, (nullable, or_null | named("n")), (flag, if_true), (enabled, if_false),
                    (list, if_not_empty))
};

TEST(Json, MembersAreWrittenByTheirRules) {
  EXPECT_EQ(json::write(Presence{}), R"({"n":null})");
  EXPECT_EQ(json::write(Presence{1, 2, true, false, {3}}),
            R"({"if_set":1,"n":2,"flag":true,"enabled":false,"list":[3]})");
}

TEST(Json, ThePrettyFormIndentsByTwo) {
  EXPECT_EQ(json::write(parse_json(R"({"a":[1,{}],"b":[]})"), json::Style::pretty),
            "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}");
}

TEST(Json, OneMemberIsTakenOutOfALargeText) {
  EXPECT_EQ(must(json::member_text(R"({"a": [1, {"b": 2}], "media": {"type": "video"}, "c": 3})", "media")),
            R"({"type": "video"})");
  EXPECT_EQ(must(json::member_text(R"({"a": 1})", "media")), std::nullopt);
  EXPECT_FALSE(json::member_text(R"([1, 2])", "media"));
  EXPECT_FALSE(json::member_text(R"({"a": tru)", "media"));
}

}  // namespace
}  // namespace velnor
