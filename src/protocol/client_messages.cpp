#include "protocol/client_messages.hpp"

#include <algorithm>

namespace velnor::protocol {
namespace {

/// Two bytes of text can become a value of nearly sixty, and a stranger's messages are read before they are ignored.
constexpr std::ptrdiff_t kMaxValues = 1 << 20;

/// Errs on the safe side: these characters count inside strings too.
bool has_too_many_values(std::string_view text) {
  const auto precedes_value = [](char c) { return c == ',' || c == '[' || c == '{'; };
  return std::ssize(text) > kMaxValues && std::ranges::count_if(text, precedes_value) > kMaxValues;
}

}  // namespace

Result<ClientMessage> read_client_message(std::string_view text) {
  if (has_too_many_values(text)) return fail("the message holds more than {} values", kMaxValues);
  return json::read<ClientMessage>(text);
}

}  // namespace velnor::protocol
