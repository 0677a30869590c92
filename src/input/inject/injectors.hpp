#pragma once

#include "input/inject/devices.hpp"
#include "protocol/records.hpp"

/// Each injector knows which buttons it has down, so a button always comes up through the device that pressed it.
namespace velnor::input {

platform::Buttons buttons_of(const protocol::PointerSample& sample);

class MouseInjector {
 public:
  explicit MouseInjector(Devices& devices) : devices_(devices) {}

  /// Moves, then presses and releases what differs.
  void pointer(Point point, platform::Buttons buttons);
  /// Wherever the pointer is now.
  void release();

 private:
  void set_buttons(platform::SyntheticInput& mouse, platform::Buttons buttons);

  Devices& devices_;
  platform::Buttons held_ = 0;
};

/// The pen is in proximity only while a button is down; a pen that hovers moves the mouse. For devices that have a pen.
class PenInjector {
 public:
  explicit PenInjector(Devices& devices) : devices_(devices) {}

  void pointer(Point point, const protocol::PointerSample& sample);
  /// Lifts the pen where it last was.
  void release();

 private:
  void post(const platform::PenState& state);

  Devices& devices_;
  platform::PenState last_;
};

}  // namespace velnor::input
