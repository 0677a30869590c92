#pragma once

#include <memory>
#include <utility>

namespace velnor {

/// Joins lambdas into one visitor for `std::visit`.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

/// Runs a function when the scope ends.
template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { action_(); }

 private:
  F action_;
};

template <auto Release>
struct ReleaseWith {
  void operator()(auto* pointer) const { Release(pointer); }
};

/// Owns a C library's object: `Handle<sqlite3_stmt, sqlite3_finalize>`.
template <class T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace velnor
