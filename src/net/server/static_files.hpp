#pragma once

#include "base/fsutil.hpp"
#include "net/server/request.hpp"

namespace velnor::net {

/// Answers GET and HEAD with the file that the path names below `folder`, or with a folder's "index.html", honouring a
/// byte range and the conditions on the time of modification. Anything else there is to ask for gets the top
/// "index.html" with status 404; neither a path nor a link leads out of the folder.
///
/// It blocks, and holds the file in memory.
Response serve_static(const fs::path& folder, const Request& request);

}  // namespace velnor::net
