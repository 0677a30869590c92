#include "store/store.hpp"

#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::store {
namespace {

using namespace testing;
using ::testing::StartsWith;

struct StoreTest : ::testing::Test {
  fsutil::TempDir dir = temp_dir();
  fs::path file = dir.path() / "store.sqlite";
  ManualClock clock;

  Store open() { return must(Store::open(file, clock)); }
  void tamper(const char* sql) { must(must(Database::open(file)).execute_batch(sql)); }
};

TEST_F(StoreTest, DevicesSurviveReopeningNewestFirst) {
  {
    Store store = open();
    must(store.add_device("old", "Tablet", "hash"));
    clock.advance(1500ms);
    must(store.add_device("new", "'); DROP TABLE devices; --", "hash"));
    EXPECT_FALSE(store.add_device("old", "Impostor", "other"));
    must(store.touch_device("old"));
    EXPECT_TRUE(must(store.set_revoked("old", true)));
    EXPECT_FALSE(must(store.rename_device("nobody", "x")));
  }
  const auto devices = must(open().list_devices());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "'); DROP TABLE devices; --");
  EXPECT_EQ(devices[0].last_seen, std::nullopt);
  EXPECT_EQ(devices[1].name, "Tablet");
  EXPECT_EQ(devices[1].paired_at, "2026-01-01T00:00:00Z");
  EXPECT_EQ(devices[1].last_seen, "2026-01-01T00:00:01.5Z");
  EXPECT_TRUE(devices[1].revoked);
}

TEST_F(StoreTest, AnEmptySettingIsNotAMissingOneAndUpdatesAreNotLost) {
  Store store = open();
  EXPECT_EQ(must(store.get_setting("key")), std::nullopt);
  must(store.set_setting("key", {}));
  EXPECT_EQ(must(store.get_setting("key")), "");
  {
    const auto append = [&] {
      for (int i = 0; i < 20; ++i) must(store.update_setting("key", [](auto old) { return *old + 'x'; }));
    };
    const std::jthread first(append), second(append);
  }
  EXPECT_EQ(must(store.get_setting("key")), std::string(40, 'x'));
}

TEST_F(StoreTest, RevokingAnAppAndDeletingItsTokensIsAllOrNothing) {
  Store store = open();
  must(store.add_oauth_client("app", "Agent", "[]"));
  must(store.add_oauth_token("hash", "access", "app", "all", std::nullopt));

  tamper("CREATE TRIGGER refuse BEFORE DELETE ON oauth_tokens BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_EQ(error_of(store.set_oauth_client_revoked("app", true)), "disk full");
  EXPECT_FALSE(must(store.get_oauth_client("app"))->revoked);

  tamper("DROP TRIGGER refuse");
  EXPECT_TRUE(must(store.set_oauth_client_revoked("app", true)));
  EXPECT_TRUE(must(store.get_oauth_client("app"))->revoked);
  EXPECT_FALSE(must(store.get_oauth_token("hash")));
}

TEST_F(StoreTest, ADamagedPermissionRowCostsOnlyItself) {
  Store store = open();
  must(store.set_principal_permission("device", "a", "input", "allow"));
  must(store.set_principal_permission("device", "a", "input", "deny"));
  must(store.set_principal_permission("device", "b", "input", "deny"));
  must(store.set_principal_permission("device", "b", "input", std::nullopt));
  tamper("INSERT INTO principal_permissions VALUES ('device', 'c', 'input', x'00')");

  const auto rows = must(store.list_principal_permissions());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(must(rows[0]).state, "deny");
  EXPECT_EQ(error_of(rows[1]), "column state holds a value of the wrong type");
}

TEST_F(StoreTest, AnOlderStoreGainsTheToolCallCounter) {
  tamper(
      "CREATE TABLE oauth_clients (client_id TEXT PRIMARY KEY, client_name TEXT NOT NULL, redirect_uris TEXT NOT NULL, "
      "created_at TEXT NOT NULL, authorized_at TEXT, last_used TEXT, revoked INTEGER NOT NULL DEFAULT 0);"
      "INSERT INTO oauth_clients VALUES ('app', 'Agent', '[]', 'then', NULL, NULL, 7)");
  must(open().count_oauth_tool_call("app"));
  const auto app = *must(open().get_oauth_client("app"));
  EXPECT_EQ(app.tool_calls, 1);
  EXPECT_TRUE(app.revoked);
}

TEST_F(StoreTest, OnlyTheOwnerCanReadItsFilesEvenIfAnEarlierRunLeftThemOpen) {
  const fs::path files[] = {file, file.native() + "-wal", file.native() + "-shm"};
  const Store first = open();
  for (const fs::path& path : files) {
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600)) << path;
    fs::permissions(path, fs::perms(0644));
  }
  const Store second = open();
  for (const fs::path& path : files) EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600)) << path;
}

TEST_F(StoreTest, AFileThatCannotBeOpenedIsNamedAndAForeignOneIsLeftAlone) {
  EXPECT_THAT(error_of(Store::open("/no/such/store.sqlite", clock)),
              StartsWith("opening sqlite at \"/no/such/store.sqlite\": "));
  must(fsutil::write_atomic(file, "not a database"));
  EXPECT_EQ(error_of(Store::open(file, clock)), "file is not a database");
  EXPECT_EQ(must(fsutil::read_file(file)), "not a database");
}

}  // namespace
}  // namespace velnor::store
