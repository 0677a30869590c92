#include <csignal>

#include "base/text.hpp"
#include "terminal/command/command_run.hpp"
#include "terminal/support/sandbox.hpp"

namespace velnor::terminal {
namespace {

using namespace testing;
using ::testing::EndsWith;
using ::testing::HasSubstr;

struct Commands : ::testing::Test {
  CommandOutcome run(const std::string& command, Duration timeout = kPatience) {
    return must(CommandRun::start(command, sandbox.home())).wait(timeout);
  }

  ShellSandbox sandbox;
};

TEST_F(Commands, ReportTheirOutputStatusAndLastFolder) {
  const CommandOutcome outcome = run("mkdir \"it's\"; cd it*; echo out; echo err >&2; false");
  EXPECT_THAT(outcome.out, EndsWith("out\n"));
  EXPECT_THAT(outcome.err, EndsWith("err\n"));
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.cwd, sandbox.home() / "it's");
  EXPECT_EQ(run("exit 3").cwd, std::nullopt);
  EXPECT_THAT(error_of(CommandRun::start("true", "/no/such/folder")), HasSubstr("spawn command"));
}

TEST_F(Commands, LongOutputLosesItsMiddle) {
  const CommandOutcome outcome = run("head -c 100000 /dev/zero | tr '\\0' x >&2");
  const std::string half(16384, 'x');
  EXPECT_EQ(outcome.err, half + "\n[… 67232 bytes of output dropped from the middle …]\n" + half);
  EXPECT_TRUE(outcome.err_truncated);
  EXPECT_FALSE(outcome.out_truncated);
}

TEST_F(Commands, EndAtTheirTimeLimitOrWhenStopped) {
  const CommandOutcome late = run("yes", 50ms);
  EXPECT_TRUE(late.timed_out);
  EXPECT_EQ(late.exit_code, std::nullopt);

  CommandWait wait = must(CommandRun::start("sleep 1000", sandbox.home()));
  wait.run()->stop();
  const CommandOutcome stopped = std::move(wait).wait(kPatience);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.timed_out);
  EXPECT_FALSE(has_children());
}

TEST_F(Commands, ADetachedChildThatHoldsThePipeIsNotAwaited) {
  const CommandOutcome outcome = run("setsid sh -c 'echo $$ >pid; exec sleep 1000' & until [ -s pid ]; do :; done");
  EXPECT_EQ(outcome.exit_code, 0);
  const std::string pid = must(fsutil::read_file(sandbox.home() / "pid"));
  EXPECT_EQ(::kill(text::parse_number<pid_t>(text::trim(pid)).value(), SIGKILL), 0);
}

}  // namespace
}  // namespace velnor::terminal
