#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::hub {

/// The book of one-time pairing codes, and the limit on guessing them. A code may be typed in lower case and with
/// dashes or spaces. The book has no lock.
class PairingCodes {
 public:
  static constexpr std::chrono::seconds kLifetime = 180s;

  std::string issue(Instant now);
  /// Accepting a code discards all the others.
  Result<void, protocol::PairRejectReason> consume(std::string_view typed, Instant now);
  /// Returns whether the code was live.
  bool invalidate(std::string_view typed, Instant now);

 private:
  void prune(Instant now);

  std::map<std::string, Instant> issued_;
  std::map<std::string, Instant> used_;
  std::deque<Instant> attempts_;
};

}  // namespace velnor::hub
