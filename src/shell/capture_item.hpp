#pragma once

#include <string>
#include <string_view>

#include "captures/record.hpp"
#include "shell/capture_window.hpp"

namespace velnor::shell::capture_window {

/// `velnor-media://files/<id>/<file name>?v=<revision>`: the capture's file as the pages load it, the revision telling
/// a rewritten file from the one a page has.
std::string media_url(const captures::Capture& capture);
/// What the window shows of a capture of the library, as the captures panel opens it.
CaptureItem item_of(const captures::Capture& capture);
/// Whether the host may open a capture of its own accord in the window that shows `shown`: not over the editor, which
/// may hold an edit not yet saved.
bool host_may_replace(const std::optional<CaptureItem>& shown);

}  // namespace velnor::shell::capture_window
