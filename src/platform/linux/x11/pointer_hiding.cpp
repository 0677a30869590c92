#include <mutex>

#include "platform/linux/screen_services.hpp"

#include "platform/linux/x11/connection.hpp"

#include <X11/extensions/Xfixes.h>

namespace velnor::platform {
namespace {

/// XFixes hides the pointer over the whole screen, whichever window has it, from version 4 on.
class XPointerHiding final : public PointerHiding {
 public:
  explicit XPointerHiding(x11::Connection connection) : connection_(std::move(connection)) {
    int major = 4;
    int minor = 0;
    background_ = XFixesQueryVersion(connection_.display(), &major, &minor) && major >= 4;
  }

  bool holds_in_background() override { return background_; }

  bool hide() override {
    const std::lock_guard lock(mutex_);
    XFixesHideCursor(connection_.display(), connection_.root());
    connection_.flush();
    return true;
  }

  bool show() override {
    const std::lock_guard lock(mutex_);
    XFixesShowCursor(connection_.display(), connection_.root());
    connection_.flush();
    return true;
  }

 private:
  std::mutex mutex_;
  x11::Connection connection_;
  bool background_ = false;
};

}  // namespace

Result<std::unique_ptr<PointerHiding>> open_pointer_hiding() {
  return std::make_unique<XPointerHiding>(TRY(x11::Connection::open()));
}

}  // namespace velnor::platform
