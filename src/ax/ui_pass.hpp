#pragma once

#include "capture/ui_pass.hpp"

namespace velnor::ax {

/// The record lives with capture, whose offered regions read it too.
using capture::UiNode;
using capture::UiPass;
using capture::UiWindow;

}  // namespace velnor::ax
