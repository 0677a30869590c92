#pragma once

#include <string>
#include <vector>

namespace velnor::app {

/// The whole life of the process, on its main thread. Gives the exit status; on a restart it doesn't return.
int run(const std::vector<std::string>& arguments);

}  // namespace velnor::app
