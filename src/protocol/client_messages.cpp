#include "protocol/client_messages.hpp"

namespace velnor::protocol {

Result<ClientMessage> read_client_message(std::string_view text) { return json::read<ClientMessage>(text); }

std::string_view tag_of(const ClientMessage& message) {
  return std::visit([](const auto& alternative) { return alternative.tag; }, message);
}

}  // namespace velnor::protocol
