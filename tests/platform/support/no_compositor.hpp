#pragma once

namespace velnor::testing {

/// Ends the private desktop's compositor, and returns once it has gone: for tests of what a bare X server shows.
/// Later calls in the same process do nothing.
void end_compositor();

}  // namespace velnor::testing
