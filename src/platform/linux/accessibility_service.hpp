#pragma once

#include <memory>

#include "platform/accessibility.hpp"

namespace velnor::platform {

/// Accessibility over AT-SPI. Open it early: where the focus is in a window that is not in front is only known from
/// having watched it arrive. Without an accessibility bus no application is found, until one appears.
/// `calls_in_flight` is how many calls one reader sends ahead of their answers.
std::unique_ptr<Accessibility> open_accessibility(std::size_t calls_in_flight = 256);

}  // namespace velnor::platform
