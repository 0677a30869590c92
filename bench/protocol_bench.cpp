#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "bench/support/report.hpp"
#include "protocol/client_messages.hpp"

using namespace velnor;

namespace {

constexpr int kRounds = 31;
constexpr int kCallsPerRound = 50'000;

double nanoseconds_per_call(const auto& call) {
  const double ms = bench::time_ms([&] {
    for (int i = 0; i < kCallsPerRound; ++i) {
      auto result = call();
      benchmark::DoNotOptimize(result);
    }
  });
  return ms * 1e6 / kCallsPerRound;
}

}  // namespace

int main() {
  const simdjson::padded_string text =
      std::string(R"({"type":"pointer-move","x":0.5123456,"y":0.2512345,"pressure":0.731,"tiltX":-12,"tiltY":31,)"
                  R"("pointerType":"pen","buttons":1})");
  if (!protocol::read_client_message(text)) return 1;

  simdjson::dom::parser parser;
  std::vector<double> bare;
  std::vector<double> typed;
  for (int round = 0; round < kRounds; ++round) {
    bare.push_back(nanoseconds_per_call([&] { return parser.parse(text); }));
    typed.push_back(nanoseconds_per_call([&] { return protocol::read_client_message(text); }));
  }
  bench::heading("Reading a pointer-move");
  bench::figure("bare simdjson parse", bench::median(bare), "ns");
  bench::figure("into a ClientMessage", bench::median(typed), "ns");
  bench::at_most("ratio", bench::median(typed) / bench::median(bare), 3, "x");
}
