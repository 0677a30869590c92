#include "platform/linux/shell/glib_log.hpp"

#include <glib.h>

#include "support/testing.hpp"

namespace velnor::platform::gtk {
namespace {

using ::testing::HasSubstr;

TEST(GlibLog, LibrariesLinesJoinTheLogUnderTheirDomainAtTheirLevel) {
  forward_glib_log();
  forward_glib_log();  // GLib refuses a second writer, by ending the process.
  const testing::CapturedLog log;
  g_log("Gtk", G_LOG_LEVEL_WARNING, "a widget %s", "went away");
  g_log("GLib-GIO", G_LOG_LEVEL_MESSAGE, "the bus\nanswered");
  g_log("Gtk", G_LOG_LEVEL_CRITICAL, "assertion failed");
  g_log_structured("WebKit", G_LOG_LEVEL_DEBUG, "MESSAGE", "painted");
  g_log(nullptr, G_LOG_LEVEL_INFO, "no domain");

  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("warn gtk: a widget went away\n"));
  EXPECT_THAT(text, HasSubstr("info glib-gio: the bus\\x0aanswered\n"));
  EXPECT_THAT(text, HasSubstr("error gtk: assertion failed\n"));
  EXPECT_THAT(text, HasSubstr("debug webkit: painted\n"));
  EXPECT_THAT(text, HasSubstr("info glib: no domain\n"));
}

}  // namespace
}  // namespace velnor::platform::gtk
