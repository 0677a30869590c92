#include "support/testing.hpp"

#include <cstdlib>

#include "base/env.hpp"
#include "base/logging.hpp"

#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>

namespace {

// What shared libraries allocate while they load is not ours to free: GLib abandons its first table of quarks when that
// is full. A suppression can't tell this from a real leak, as its stack ends at g_malloc.
[[gnu::used, gnu::section(".preinit_array")]] void (*const kBeforeLibraries)() = __lsan_disable;
[[gnu::constructor(101)]] void after_libraries() { __lsan_enable(); }

}  // namespace
#endif

namespace velnor::testing {
namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}

}  // namespace

bool eventually(FunctionRef<bool()> condition, Duration timeout) {
  const Instant deadline = Instant::clock::now() + timeout;
  while (!condition()) {
    if (Instant::clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

CapturedLog::CapturedLog()
    : listening_(logging::listen([this](logging::Level level, std::string_view line) {
        *text_.lock() += fmt::format("{} {}\n", name_of(level), line);
      })) {}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), before_(env::get(name_.c_str())) {
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, before_); }

}  // namespace velnor::testing
