#pragma once

#include <cstdint>
#include <string>

#include "base/guarded.hpp"
#include "hub/devices/pairing_codes.hpp"
#include "protocol/records.hpp"

namespace velnor::hub {

class Identity;
struct Context;

struct IssuedCode {
  std::string code;
  std::int64_t expires_at_ms = 0;
};

/// Turns a code that the operator shows into a trusted device.
class Pairing {
 public:
  Pairing(Context& context, const Identity& identity, const std::string& host_name)
      : context_(context), identity_(identity), host_name_(host_name) {}

  IssuedCode issue_code();
  void invalidate_code(const std::string& code);
  /// The grant holds the only copy of the device's credential.
  Result<protocol::PairGrant, protocol::PairRejectReason> pair(std::string_view code, std::string_view name);

 private:
  Context& context_;
  const Identity& identity_;
  const std::string& host_name_;
  Guarded<PairingCodes> codes_;
};

}  // namespace velnor::hub
