#include <future>
#include <thread>

#include "base/utility.hpp"
#include "platform/shell.hpp"
#include "platform/support/no_compositor.hpp"
#include "platform/support/root_pixels.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform {
namespace {

using testing::eventually;
using testing::must;

constexpr std::string_view kPage = R"html(<!doctype html>
<html><body style="margin:0;background:transparent">
<div style="position:fixed;inset:0;background:rgba(255,0,0,0.5)"></div>
</body></html>)html";
constexpr std::array kPages{EmbeddedFile{"test.html", kPage}};

/// Without a compositor nothing can show through a window: the overlay hides what is below, and the log says why.
TEST(OverlayWithoutCompositor, IsOpaqueAndSaysSoOnce) {
  testing::end_compositor();
  const testing::TestWindow below({.bounds = {200, 200, 400, 300}, .colour = 0x0000ff});
  const testing::CapturedLog log;
  auto x = must(x11::Connection::open());
  auto shell = must(open_shell({.name = "Bare overlay test", .pages = kPages}));
  std::vector<std::unique_ptr<PageWindow>> windows;
  std::jthread driver([&] {
    const ScopeExit quit([&] { shell->quit(); });
    std::promise<void> opened;
    shell->post([&] {
      for (const char* label : {"overlay:display:1", "overlay:display:2"}) {
        windows.push_back(must(shell->open_window({.kind = WindowKind::overlay, .label = label, .page = "test.html"})));
      }
      windows.front()->set_frame({250, 250, 200, 100});
      windows.front()->show_without_focus();
      opened.set_value();
    });
    opened.get_future().get();
    EXPECT_TRUE(eventually([&] {
      const testing::Colour shown = testing::root_pixel(x, {350, 300});
      return (shown >> 16 & 0xff) > 0x60 && (shown & 0xff) == 0;
    })) << "the page's red, over nothing";
    std::promise<void> closed;
    shell->post([&] {
      windows.clear();
      closed.set_value();
    });
    closed.get_future().get();
  });
  shell->run({.on_command = [](CommandCall call) { call.respond(json::Raw{}); }, .on_reopen = [](bool) {}});
  driver.join();
  const std::string text = log.text();
  const std::string warning = "no compositor is running, so the overlay windows hide what is below them";
  EXPECT_NE(text.find(warning), std::string::npos) << text;
  EXPECT_EQ(text.find(warning), text.rfind(warning));
}

}  // namespace
}  // namespace velnor::platform
