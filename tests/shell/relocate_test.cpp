#include "shell/relocate.hpp"

#include "support/testing.hpp"

namespace velnor::shell::relocate {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::error_of;
using ::testing::HasSubstr;
using testing::must;
using ::testing::StartsWith;

Surroundings running(const fs::path& bundle) {
  return {.executable = bundle / "Contents/MacOS/Velnor",
          .home = "/Users/ada",
          .is_writable = [](const fs::path& folder) { return folder.filename() != "Image"; }};
}

TEST(Relocation, ThisProgramIsNoBundleAndStaysWhereItIs) {
  const Surroundings here = Surroundings::of_this_process();
  EXPECT_EQ(json::write(status(here)),
            R"({"supported":false,"installed":true,"needsMove":false,"reason":"none","target":""})");
  EXPECT_EQ(error_of(relocate_to_applications(here)), "Not running from an app bundle.");
  EXPECT_FALSE(maybe_prompt_install_on_launch(here));
}

TEST(Relocation, TheBundlesPlaceGivesTheReason) {
  const std::pair<const char*, Reason> cases[] = {
      {"/Applications/Tools/Velnor.app", Reason::none},
      {"/Users/ada/Applications/Velnor.app", Reason::none},
      {"/ApplicationsOld/Velnor.app", Reason::loose_folder},
      {"/private/var/AppTranslocation/1/d/Velnor.app", Reason::translocated},
      {"/Volumes/Image/Velnor.app", Reason::dmg},
      {"/Volumes/Stick/Velnor.app", Reason::loose_folder},
  };
  for (const auto& [bundle, reason] : cases) {
    const Status found = status(running(bundle));
    EXPECT_EQ(found.reason, reason) << bundle;
    EXPECT_EQ(found.needs_move, reason != Reason::none) << bundle;
    EXPECT_EQ(found.target, "/Applications/Velnor.app");
  }
}

/// A bundle on a disk image, and tools that only note how they were called.
class Move : public ::testing::Test {
 protected:
  Move() {
    system.applications = root.path();
    system.run = [this](const std::vector<std::string>& argv) -> Result<process::Output> {
      calls.push_back(argv[0] == "/usr/bin/osascript" ? argv[2] : argv[0]);
      if (calls.back().starts_with("display dialog")) return process::Output{{0}, "button returned:" + button};
      return process::Output{{complaint.empty() ? 0 : 1}, "", complaint};
    };
    system.start_detached = [this](const std::vector<std::string>& argv) { calls.push_back(argv[2]); };
  }

  fsutil::TempDir root = testing::temp_dir();
  Surroundings system = running(R"(/Volumes/Image/It's "V".app)");
  std::string button = "Move to Applications";
  std::string complaint;
  std::vector<std::string> calls;
};

TEST_F(Move, ReplacesTheOldCopyThenEjectsAndRelaunches) {
  const fs::path old_copy = root.path() / R"(It's "V".app)";
  must(fsutil::ensure_dir(old_copy / "Contents"));
  EXPECT_TRUE(maybe_prompt_install_on_launch(system));
  EXPECT_FALSE(fs::exists(old_copy));
  ASSERT_THAT(calls, ElementsAre(StartsWith("display dialog"), "/usr/bin/ditto", "/usr/bin/xattr",
                                 HasSubstr("hdiutil detach -quiet '/Volumes/Image' ||")));
  EXPECT_THAT(calls[3], EndsWith(R"(/It'\''s "V".app')"));
}

TEST_F(Move, DoesNothingWhenDeclined) {
  button = "Not Now";
  EXPECT_FALSE(maybe_prompt_install_on_launch(system));
  EXPECT_EQ(calls.size(), 1);
}

TEST_F(Move, ACancelledPasswordPromptEndsInAnAlert) {
  system.is_writable = [](const fs::path&) { return false; };
  complaint = "User canceled. (-128)";
  EXPECT_FALSE(maybe_prompt_install_on_launch(system));
  EXPECT_THAT(calls,
              ElementsAre(StartsWith("display dialog"), HasSubstr(R"(ditto '/Volumes/Image/It'\\''s \"V\".app' )"),
                          HasSubstr(R"(message "Authorization was cancelled." as critical)")));
}

}  // namespace
}  // namespace velnor::shell::relocate
