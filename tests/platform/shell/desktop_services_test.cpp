#include "platform/desktop_services.hpp"

#include "base/env.hpp"
#include "base/process.hpp"
#include "support/testing.hpp"

namespace velnor::platform {
namespace {

using testing::eventually;
using testing::must;

/// A program that writes its arguments into `notes`.
void write_note_taker(const fs::path& program, const fs::path& notes) {
  must(fsutil::write_atomic(program, fmt::format("#!/bin/sh\nprintf %s \"$*\" > {}\n", notes)));
  fs::permissions(program, fs::perms::owner_all);
}

std::string wait_for_notes(const fs::path& notes) {
  std::string text;
  EXPECT_TRUE(eventually([&] { return !(text = fsutil::read_file(notes).value_or("")).empty(); }));
  return text;
}

TEST(LaunchAtLogin, TheEntryStartsAProgramWithAnAwkwardPath) {
  const auto folder = testing::temp_dir();
  const fs::path program = folder.path() / R"(my "$app` \ here)";
  write_note_taker(program, folder.path() / "notes");

  EXPECT_FALSE(must(launches_at_login()));
  must(enable_launch_at_login({program, "--autostart", "100%u"}));
  EXPECT_TRUE(must(launches_at_login()));
  const fs::path entry = must(env::config_home()) / "autostart/com.velnor.desktop.desktop";
  must(process::run({{"gio", "launch", entry}}, testing::kPatience));
  EXPECT_EQ(wait_for_notes(folder.path() / "notes"), "--autostart 100%u");

  must(fsutil::write_atomic(entry, must(fsutil::read_file(entry)) + "Hidden=true\n"));
  EXPECT_FALSE(must(launches_at_login()));
  must(disable_launch_at_login());
  must(disable_launch_at_login());
  EXPECT_FALSE(fs::exists(entry));
}

TEST(ApplicationsMenu, TheProgramGetsAnEntryOfItsOwnThatStartsItWithItsIcon) {
  const auto folder = testing::temp_dir();
  const fs::path program = folder.path() / R"(my "$app` \ here)";
  write_note_taker(program, folder.path() / "notes");
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Velnor\nExec=Velnor %u\nIcon=com.velnor.desktop\n";

  must(offer_in_applications_menu(program, entry, "the icon"));
  const fs::path share = must(env::data_home());
  const fs::path icon = share / "icons/hicolor/128x128/apps/com.velnor.desktop.png";
  const fs::path file = share / "applications/com.velnor.desktop.desktop";
  EXPECT_EQ(must(fsutil::read_file(icon)), "the icon");
  must(process::run({{"gio", "launch", file, "velnor://capture/abc"}}, testing::kPatience));
  EXPECT_EQ(wait_for_notes(folder.path() / "notes"), "velnor://capture/abc");
  fs::remove(file);
  fs::remove(icon);
}

}  // namespace
}  // namespace velnor::platform
