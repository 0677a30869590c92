#include "hub/devices/pairing_codes.hpp"

#include "base/crypto.hpp"
#include "base/text.hpp"

namespace velnor::hub {
namespace {

using protocol::PairRejectReason;

/// Crockford's, which leaves out the letters that are mistaken for others.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kCodeLength = 8;
constexpr std::size_t kAttemptLimit = 10;
constexpr Duration kAttemptWindow = 60s;

std::string draw_code() {
  std::string code = crypto::random_bytes(kCodeLength);
  for (char& byte : code) byte = kAlphabet[static_cast<unsigned char>(byte) % kAlphabet.size()];
  return code;
}

std::string normalize(std::string_view typed) {
  std::string code;
  // What is longer than a code matches none, however much more follows.
  for (typed = text::trim_start(typed); !typed.empty() && code.size() <= kCodeLength;
       typed = text::trim_start(typed.substr(1))) {
    if (typed.front() != '-') code += typed.front();
  }
  return text::to_upper_ascii(code);
}

}  // namespace

std::string PairingCodes::issue(Instant now) {
  prune(now);
  for (;;) {
    const auto [entry, is_new] = issued_.try_emplace(draw_code(), now);
    if (is_new) return entry->first;
  }
}

Result<void, PairRejectReason> PairingCodes::consume(std::string_view typed, Instant now) {
  prune(now);
  // Refused attempts count too. Only the newest matter, so a flood of them takes no memory.
  attempts_.push_back(now);
  if (attempts_.size() > kAttemptLimit) {
    attempts_.pop_front();
    return std::unexpected(PairRejectReason::rate_limited);
  }

  const std::string code = normalize(typed);
  if (used_.contains(code)) return std::unexpected(PairRejectReason::used_code);
  const auto issued = issued_.extract(code);
  if (!issued) return std::unexpected(PairRejectReason::invalid_code);
  if (now - issued.mapped() > kLifetime) return std::unexpected(PairRejectReason::expired_code);
  used_[code] = now;
  issued_.clear();
  return {};
}

bool PairingCodes::invalidate(std::string_view typed, Instant now) {
  prune(now);
  const auto issued = issued_.find(normalize(typed));
  if (issued == issued_.end() || now - issued->second > kLifetime) return false;
  used_[issued->first] = now;
  issued_.erase(issued);
  return true;
}

void PairingCodes::prune(Instant now) {
  // A code past its lifetime is forgotten, so typing it late reads as a code that was never issued.
  std::erase_if(issued_, [&](const auto& entry) { return now - entry.second > kLifetime; });
  std::erase_if(used_, [&](const auto& entry) { return now - entry.second > kLifetime; });
  std::erase_if(attempts_, [&](Instant attempt) { return now - attempt > kAttemptWindow; });
}

}  // namespace velnor::hub
