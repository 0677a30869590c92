#pragma once

#include "hub/hub.hpp"
#include "hub/ports.hpp"
#include "input/mouse/watch.hpp"
#include "input/sink.hpp"

namespace velnor::input {

/// What all sessions' input shares. Tells the hub whether input can be offered at all, and must outlive the sinks and
/// subscriptions that come from it.
class InputServices final : private hub::CapabilityProbe {
 public:
  InputServices(const hub::Hub& hub, std::unique_ptr<platform::InputDevices> devices, const ax::Desktop& desktop)
      : devices_(std::move(devices)), desktop_(desktop), trust_(hub.ports().input_trust.connect(*this)) {}

  std::unique_ptr<InputSink> make_input_sink() const { return std::make_unique<InputSink>(*devices_, desktop_); }
  MouseWatch& mouse_watch() { return mouse_watch_; }
  platform::InputDevices& devices() { return *devices_; }

 private:
  bool is_capable() override { return devices_->is_trusted(); }

  const std::unique_ptr<platform::InputDevices> devices_;
  const ax::Desktop desktop_;
  MouseWatch mouse_watch_{*devices_};
  Subscription trust_;
};

}  // namespace velnor::input
