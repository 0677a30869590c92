#include <cstdlib>

#include "base/text.hpp"
#include "protocol/client_messages.hpp"
#include "protocol/framing.hpp"

/// Plays a peer on a data channel: the input is its frames, one a second, separated by '|'.
extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
  using namespace velnor;
  protocol::Reassembler reassembler;
  Instant now;
  for (const std::string_view text : text::split({data, size}, '|')) {
    now += 1s;
    auto frame = json::read<protocol::TransportFrame>(text);
    if (!frame) continue;
    if (const auto whole = reassembler.push(std::move(*frame), now))
      std::ignore = protocol::read_client_message(*whole);
    if (reassembler.bytes_held() > size) std::abort();
  }
  return 0;
}
