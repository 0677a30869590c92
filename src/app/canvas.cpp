#include "app/canvas.hpp"

#include "app/log.hpp"
#include "captures/canvas.hpp"

namespace velnor::app {
namespace {

Result<> begin_canvas(Captures& captures, shell::capture_window::CaptureWindow& window,
                      const capture::Geometry& geometry, platform::Cursor& pointer) {
  if (window.is_open()) {
    window.surface();
    return fail("a capture is already open");
  }
  const captures::canvas::Canvas canvas =
      TRY(captures::canvas::begin(captures.pending_canvas(), captures.store(), geometry, pointer));
  // While it has no title the window is named by the id's last word, as the library names captures.
  const std::string word = canvas.id.substr(canvas.id.rfind('-') + 1);
  window.open({.kind = "image", .src = "", .title = canvas.title, .placeholder = word, .capture_id = canvas.id});
  return {};
}

}  // namespace

void connect_canvas(Core& core, Captures& captures, shell::capture_window::CaptureWindow& window,
                    capture::Geometry geometry, platform::Cursor& pointer, shell::Tray& tray) {
  const auto begin = [&captures, &window, geometry, &pointer] {
    return begin_canvas(captures, window, geometry, pointer);
  };
  core.commands.add("canvas_new", begin);
  tray.set_new_canvas([begin] {
    if (auto begun = begin(); !begun) kLog.info("new canvas: {}", begun.error().message());
  });
}

}  // namespace velnor::app
