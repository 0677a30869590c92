#include "protocol/host_messages.hpp"

namespace velnor::protocol {

std::string write_host_message(const HostMessage& message) { return json::write(message); }

}  // namespace velnor::protocol
