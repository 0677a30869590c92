#include "cloud/update/updater.hpp"

namespace velnor::cloud {

UpdateSource UpdateSource::built_in() { return {VELNOR_UPDATE_ENDPOINT, VELNOR_UPDATE_PUBLIC_KEY}; }

}  // namespace velnor::cloud
