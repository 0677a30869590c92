#include "base/thread.hpp"
#include "commands/lifecycle.hpp"
#include "support/testing.hpp"

namespace velnor::commands {
namespace {

using testing::must;

TEST(Folders, TheNewestEntryMayBeHiddenOrAFolder) {
  const auto folder = testing::temp_dir();
  EXPECT_EQ(newest_entry(folder.path()), std::nullopt);
  EXPECT_EQ(newest_entry(folder.path() / "missing"), std::nullopt);

  for (const char* name : {"a", "z"}) must(fsutil::write_atomic(folder.path() / name, ""));
  fs::create_symlink("nowhere", folder.path() / "broken");
  must(fsutil::ensure_dir(folder.path() / ".archive"));
  fs::last_write_time(folder.path() / ".archive", fs::file_time_type::clock::now() + 1h);
  EXPECT_EQ(newest_entry(folder.path()), folder.path() / ".archive");
}

TEST(Folders, ErasingLeavesNothingOfAFolderThatIsBeingWrittenTo) {
  const auto parent = testing::temp_dir();
  const fs::path data = parent.path() / "data";
  must(fsutil::ensure_dir(data));
  std::atomic<int> written = 0;
  auto service = start_thread("writer", [&](const std::stop_token& stop) {
    for (std::error_code ignored; !stop.stop_requested(); ++written)
      fs::create_directory(data / std::to_string(written), ignored);
  });
  ASSERT_TRUE(testing::eventually([&] { return written > 200; }));

  must(erase_folder(data));
  service = {};
  EXPECT_TRUE(fs::is_empty(parent.path()));
  must(erase_folder(data));
}

}  // namespace
}  // namespace velnor::commands
