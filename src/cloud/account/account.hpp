#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/async/task.hpp"
#include "base/json/fields.hpp"
#include "cloud/account/auth_api.hpp"
#include "hub/hub.hpp"

namespace velnor::cloud {

/// The account as the pages see it: never the key.
struct CloudAccount {
  bool signed_in = false;
  std::optional<std::string> email;
  /// Where the stored key is from.
  std::optional<std::string> origin;
  /// Where a sign-in would go now.
  std::optional<std::string> api_origin;
  JSON_FIELDS(signed_in, (email, or_null), (origin, or_null), (api_origin, or_null))
};

struct CloudLoginStart {
  std::string user_code;
  std::string verification_uri;
  JSON_FIELDS(user_code, verification_uri)
};

enum class AccountOutcome { signed_in, signed_out, expired, denied, error };
ENUM_NAMES(AccountOutcome, "signed_in", "signed_out", "expired", "denied", "error")

/// Signs the host in and out, and announces each outcome as "cloud-account:changed". Any thread may call it. Its work
/// runs on one strand, which is what keeps a sign-in from overtaking a sign-out. It must live until the runtime has
/// shut down.
class Account {
 public:
  /// Shows an address in the user's browser. Called on the blocking pool.
  using OpenUrl = std::function<Result<>(const std::string&)>;

  Account(hub::Hub hub, Runtime& runtime, OpenUrl open_url);

  CloudAccount status() const;

  /// Ends as soon as the code for the user is known; the attempt goes on by itself. Several may run at once.
  Task<Result<CloudLoginStart>> login_start();

  /// Also ends every attempt, silently. The key is forgotten even if the service can't be told.
  Task<Result<CloudAccount>> logout();

 private:
  struct Attempt {
    DeviceGrant grant;
    std::uint64_t sign_outs_at_start;
  };

  Task<Result<CloudLoginStart>> start_attempt();
  void open_in_browser(std::string address);
  Task<> run_attempt(Attempt attempt);
  Task<AccountOutcome> poll_until_done(const Attempt& attempt);
  Task<Result<>> finish_login(const Attempt& attempt, std::string access_token);
  bool is_cancelled(const Attempt& attempt) const { return attempt.sign_outs_at_start != sign_outs_; }

  Task<Result<CloudAccount>> sign_out();
  Task<> revoke(Credentials credentials);
  void emit(AccountOutcome outcome) const;

  hub::Hub hub_;
  Runtime& runtime_;
  OpenUrl open_url_;
  Strand strand_;
  std::uint64_t sign_outs_ = 0;
};

}  // namespace velnor::cloud
