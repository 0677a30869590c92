#include "protocol/broker.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
  velnor::testing::require_round_trip(velnor::json::read<velnor::protocol::BrokerToHost>({data, size}));
  return 0;
}
