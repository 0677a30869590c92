#include <fcntl.h>

#include "base/fsutil.hpp"
#include "base/log_filter.hpp"
#include "base/process.hpp"
#include "support/testing.hpp"

namespace velnor {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(WriteAtomic, ReplacesTheTargetAndKeepsASecretPrivate) {
  const auto dir = temp_dir();
  const fs::path file = dir.path() / "key";
  must(fsutil::write_atomic(file, "old"));
  must(fsutil::write_atomic(file, "new", fsutil::Access::owner_only));
  EXPECT_EQ(must(fsutil::read_file(file)), "new");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
  EXPECT_EQ(fsutil::read_file(file, 2).error().code(), std::errc::file_too_large);
}

TEST(WriteAtomic, AFailureNamesItsStepAndLeavesNothing) {
  const auto dir = temp_dir();
  fs::create_directory(dir.path() / "taken");
  EXPECT_THAT(error_of(fsutil::write_atomic(dir.path() / "taken", "x")),
              StartsWith("renaming into \"" + dir.path().native() + "/taken\": "));
  EXPECT_THAT(error_of(fsutil::write_atomic(dir.path() / "missing/file", "x")), StartsWith("writing \""));
  EXPECT_EQ(error_of(fsutil::write_atomic("/", "x")), "path has no parent");
  EXPECT_THAT(names_in(dir.path()), ElementsAre("taken"));
}

TEST(Process, CollectsOutputAndInheritsNoDescriptors) {
  const UniqueFd open_file(::fcntl(STDERR_FILENO, F_DUPFD, 77));
  const auto output = must(process::run(
      {.argv = {"sh", "-c", "echo $GREETING; ls /proc/self/fd >&2; exit 3"}, .env = {{"GREETING", "hi"}}}, kPatience));
  EXPECT_EQ(output.out, "hi\n");
  EXPECT_THAT(output.err, Not(HasSubstr("77")));
  EXPECT_EQ(output.status.code, 3);
  EXPECT_THAT(error_of(process::run({{"/no/such/program"}}, kPatience)), StartsWith("starting /no/such/program"));
}

TEST(Process, TheTimeLimitEndsSilentAndEndlessCommands) {
  EXPECT_EQ(process::run({{"sleep", "1000"}}, 20ms).error().code(), std::errc::timed_out);
  EXPECT_EQ(process::run({{"yes"}}, 20ms).error().code(), std::errc::timed_out);
}

TEST(Logging, TheLongestMatchingDirectiveDecides) {
  using enum logging::Level;
  const auto filter = *logging::Filter::parse("velnor::hub=trace,INFO,velnor=debug,noisy=off");
  EXPECT_TRUE(filter.allows("velnor::hub::pairing", trace));
  EXPECT_TRUE(filter.allows("velnor::server", debug));
  EXPECT_FALSE(filter.allows("velnor::server", trace));
  EXPECT_FALSE(filter.allows("gstreamer", debug));
  EXPECT_FALSE(filter.allows("noisy", error));
  for (const char* text : {"", "velnor=loud", "a=info=b"}) EXPECT_FALSE(logging::Filter::parse(text)) << text;
}

TEST(Logging, KeepsSevenFilesOfPlainLinesAtTheCurrentLevel) {
  const auto dir = temp_dir();
  for (int month = 1; month <= 7; ++month) {
    must(fsutil::write_atomic(dir.path() / fmt::format("velnor.2020-0{}-01.log", month), ""));
  }
  {
    const ScopedEnv filter("VELNOR_LOG", "velnor=nonsense");
    const Subscription guard = must(logging::init(dir.path()));
    const logging::Logger log("velnor::test");
    log.debug("paired {}", "a\nforged\x1b[2J");
    logging::set_level(logging::Level::info);
    log.debug("hidden");
  }
  const auto names = names_in(dir.path());
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(*names.begin(), "velnor.2020-02-01.log");
  EXPECT_THAT(must(fsutil::read_file(dir.path() / *names.rbegin())),
              ::testing::EndsWith("Z   debug velnor::test: paired a\\x0aforged\\x1b[2J\n"));
}

TEST(Logging, TheFileIsClosedOnExec) {
  const auto dir = temp_dir();
  const Subscription guard = must(logging::init(dir.path()));
  std::vector<int> flags;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code gone;
    if (fs::read_symlink(entry.path(), gone).parent_path() != fs::canonical(dir.path())) continue;
    flags.push_back(::fcntl(std::stoi(entry.path().filename()), F_GETFD));
  }
  EXPECT_THAT(flags, ElementsAre(FD_CLOEXEC));
}

TEST(Logging, ARepeatedLineIsWorthSayingOnceAnInterval) {
  EXPECT_TRUE(logging::worth_saying("stalled", 1h));
  EXPECT_FALSE(logging::worth_saying("stalled", 1h));
  EXPECT_TRUE(logging::worth_saying("another", 1h));
  EXPECT_TRUE(logging::worth_saying("stalled", 0s));
}

}  // namespace
}  // namespace velnor
