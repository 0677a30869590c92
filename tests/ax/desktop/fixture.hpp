#pragma once

#include "ax/actions.hpp"
#include "ax/support/sample_app.hpp"
#include "ax/walk.hpp"

namespace velnor::ax {

using protocol::AxActionKind;
using testing::centre_of;
using testing::eventually;
using testing::find_node;
using testing::node_labelled;
using testing::SampleApp;

/// One application with two windows. "Main" has had the keyboard, and "Private" has it now.
class TwoWindows : public ::testing::Test, public testing::RealDesktop {
 protected:
  TwoWindows() {
    app.activate("Main");
    app.activate("Private");
  }

  protocol::AxNode node(std::string_view label) const { return node_labelled(window_walk(desktop, main), label); }
  bool act(std::string_view label, AxActionKind kind, std::string text = "") const {
    return activate_node(desktop, main, node(label).id, {kind, std::move(text)});
  }

  SampleApp app{desktop, {{"Main", 100, 100}, {"Private", 700, 100}}};
  const std::string main = app.source("Main");
};

}  // namespace velnor::ax
