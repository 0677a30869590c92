#include "base/callouts.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace velnor {
namespace {

thread_local int quiet_depth = 0;

}  // namespace

NoCallouts::NoCallouts() { ++quiet_depth; }

NoCallouts::~NoCallouts() { --quiet_depth; }

void check_may_call_out() {
  if (quiet_depth == 0) return;
  fmt::print(stderr, "fatal: listeners were to be called under a lock that they may take again\n");
  std::abort();
}

}  // namespace velnor
