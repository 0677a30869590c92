#include "hub/identity.hpp"

#include "base/base64.hpp"
#include "base/text.hpp"
#include "support/testing.hpp"

namespace velnor::hub {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

TEST(Identity, IsCreatedPrivatelyOnceAndThenLoaded) {
  const auto dir = temp_dir();
  const fs::path file = dir.path() / "identity.json";
  const Identity first = must(Identity::load_or_create(dir.path()));
  EXPECT_THAT(must(fsutil::read_file(file)),
              MatchesRegex("\\{\n  \"host_id\": \"[0-9a-f]{32}\",\n  \"secret_key\": \".{43}=\"\n\\}"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));

  const Identity second = must(Identity::load_or_create(dir.path()));
  EXPECT_EQ(second.host_id(), first.host_id());
  EXPECT_EQ(second.public_key_text(), first.public_key_text());
}

TEST(Identity, AMalformedFileIsKeptAsideAndReplaced) {
  const auto dir = temp_dir();
  const std::string short_key = R"({"host_id":"h","secret_key":"YWJj"})";
  must(fsutil::write_atomic(dir.path() / "identity.json", short_key));
  const CapturedLog log;

  EXPECT_NE(must(Identity::load_or_create(dir.path())).host_id(), "h");
  EXPECT_THAT(log.text(), HasSubstr("is corrupt (secret key is not 32 bytes); regenerating"));
  const std::set<fs::path> files(fs::directory_iterator(dir.path()), {});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(must(fsutil::read_file(*files.rbegin())), short_key);
  EXPECT_EQ(fs::status(*files.rbegin()).permissions(), fs::perms(0600));
}

TEST(Identity, AFileThatCannotBeReadIsNotReplaced) {
  const auto dir = temp_dir();
  const fs::path file = dir.path() / "identity.json";
  fs::create_symlink(file, file);  // Unreadable even for root.
  EXPECT_THAT(error_of(Identity::load_or_create(dir.path())), StartsWith("reading identity "));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_THAT(error_of(Identity::load_or_create(dir.path() / "missing")), StartsWith("persisting identity "));
}

TEST(Identity, AConnectTokenIsItsPayloadSignedInContext) {
  const Identity identity = Identity::generate();
  const std::string token = identity.mint_broker_connect_token(1234);
  const auto parts = text::split(token, '.');
  ASSERT_EQ(parts.size(), 2u);
  const std::string payload = must(base64::decode_url(parts[0]));
  EXPECT_EQ(payload, R"({"exp":1234,"hostId":")" + identity.host_id() + "\"}");
  EXPECT_TRUE(crypto::verify(identity.public_key(), "velnor-broker-connect-v1\n" + payload,
                             must(base64::decode_url(parts[1]))));
}

}  // namespace
}  // namespace velnor::hub
