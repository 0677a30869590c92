#include "platform/linux/input_services.hpp"

#include "platform/linux/x11/input/key_tap.hpp"
#include "platform/linux/x11/input/mouse_tap.hpp"
#include "platform/linux/x11/input/uinput_pen.hpp"
#include "platform/linux/x11/input/xtest_input.hpp"

namespace velnor::platform {
namespace {

class LinuxInputDevices final : public InputDevices {
 public:
  bool is_trusted() override { return trusted_; }
  Result<std::unique_ptr<SyntheticInput>> open_input() override { return x11::open_xtest_input(typing_); }
  Result<std::unique_ptr<Pen>> open_pen() override { return x11::open_uinput_pen(); }
  Result<Subscription> listen_to_mouse(std::function<void(const MouseEvent&)> handler) override {
    return x11::listen_to_mouse(std::move(handler));
  }
  Result<Subscription> listen_to_keys(std::function<void(const KeyEvent&)> handler) override {
    return x11::listen_to_keys(std::move(handler));
  }

 private:
  std::mutex typing_;
  /// X asks for no consent: a server has XTest or it hasn't.
  const bool trusted_ = x11::open_xtest_input(typing_).has_value();
};

}  // namespace

std::unique_ptr<InputDevices> open_input_devices() { return std::make_unique<LinuxInputDevices>(); }

}  // namespace velnor::platform
