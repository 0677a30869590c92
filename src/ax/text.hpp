#pragma once

#include <string>

#include "ax/desktop.hpp"

/// Typing without key events, which works in a window that is not in front.
namespace velnor::ax {

/// Replaces the selection in the focused field of a window source, or inserts at its caret.
bool insert_text(const Desktop& desktop, std::string_view source, std::string_view text);

/// Deletes the selection, or else the character before the caret.
bool delete_backward(const Desktop& desktop, std::string_view source);

/// The address of the page or file that a window source shows.
std::optional<std::string> window_document_url(const Desktop& desktop, std::string_view source);

}  // namespace velnor::ax
