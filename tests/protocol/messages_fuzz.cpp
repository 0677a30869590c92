#include "protocol/client_messages.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
  velnor::testing::require_round_trip(velnor::protocol::read_client_message({data, size}));
  return 0;
}
