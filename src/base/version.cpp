#include "base/version.hpp"

namespace velnor {

std::string_view version() { return VELNOR_VERSION; }

}  // namespace velnor
