#pragma once

#include <string>

#include "ax/desktop.hpp"
#include "hub/channels.hpp"

/// What has the keyboard.
namespace velnor::ax {

/// The text field that has the keyboard, in whichever application.
hub::FocusInfo focused_text_field(const Desktop& desktop);

/// Whether what has the keyboard is a text input of any kind.
bool focused_takes_text(const Desktop& desktop);

struct FocusedSelection {
  std::string text;
  std::optional<std::string> document;
  std::optional<std::string> window_title;
  std::optional<std::string> app_title;
};

/// The selected text in a process's frontmost window. Nothing when it is only white space.
std::optional<FocusedSelection> focused_selection(const Desktop& desktop, int pid);

}  // namespace velnor::ax
