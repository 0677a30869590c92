#include <mutex>

#include "platform/linux/screen_services.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform {
namespace {

class XPointerProbe final : public PointerProbe {
 public:
  explicit XPointerProbe(x11::Connection connection) : connection_(std::move(connection)) {}

  std::optional<PointerSample> sample() override {
    const std::lock_guard lock(mutex_);
    Window window = None;
    int x = 0;
    int y = 0;
    int relative = 0;
    unsigned mask = 0;
    if (!XQueryPointer(connection_.display(), connection_.root(), &window, &window, &x, &y, &relative, &relative,
                       &mask)) {
      return std::nullopt;
    }
    return PointerSample{.position = {static_cast<double>(x), static_cast<double>(y)},
                         .left = (mask & Button1Mask) != 0,
                         .middle = (mask & Button2Mask) != 0,
                         .right = (mask & Button3Mask) != 0,
                         .alt = (mask & Mod1Mask) != 0,
                         .shift = (mask & ShiftMask) != 0,
                         .control = (mask & ControlMask) != 0};
  }

 private:
  std::mutex mutex_;
  x11::Connection connection_;
};

}  // namespace

Result<std::unique_ptr<PointerProbe>> open_pointer_probe() {
  return std::make_unique<XPointerProbe>(TRY(x11::Connection::open()));
}

}  // namespace velnor::platform
