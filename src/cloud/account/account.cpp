#include "cloud/account/account.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/logging.hpp"
#include "cloud/endpoints.hpp"
#include "hub/events.hpp"
#include "net/url.hpp"

namespace velnor::cloud {
namespace {

constexpr logging::Logger kLog{"velnor::cloud_account"};
constexpr Duration kSlowDownStep = 5s;

struct CloudAccountEvent {
  CloudAccount account;
  AccountOutcome outcome{};
  JSON_FIELDS(account, outcome)
};

/// Any other scheme would let the service choose a program to start.
Result<> check_web_address(std::string_view address) {
  if (!TRY(net::Url::parse(address)).is_http()) return fail("not an http or https address");
  return {};
}

}  // namespace

Account::Account(hub::Hub hub, Runtime& runtime, OpenUrl open_url)
    : hub_(std::move(hub)), runtime_(runtime), open_url_(std::move(open_url)), strand_(make_strand(runtime)) {}

CloudAccount Account::status() const {
  CloudAccount account{.api_origin = api_origin()};
  if (const auto credentials = stored(hub_.relay())) {
    account.signed_in = true;
    account.origin = credentials->origin;
    if (!credentials->email.empty()) account.email = credentials->email;
  }
  return account;
}

Task<Result<CloudLoginStart>> Account::login_start() {
  co_return co_await asio::co_spawn(strand_, start_attempt(), asio::use_awaitable);
}

Task<Result<CloudAccount>> Account::logout() {
  co_return co_await asio::co_spawn(strand_, sign_out(), asio::use_awaitable);
}

Task<Result<CloudLoginStart>> Account::start_attempt() {
  const auto origin = api_origin();
  if (!origin) co_return fail("this build has no Velnor Cloud configured");

  Attempt attempt{.sign_outs_at_start = sign_outs_};
  attempt.grant = CO_TRY(co_await request_device_code(hub_.clock(), *origin));
  if (is_cancelled(attempt)) co_return fail("the sign-in was cancelled");

  open_in_browser(attempt.grant.verification_uri);
  spawn(strand_, run_attempt(attempt));
  co_return CloudLoginStart{attempt.grant.user_code, attempt.grant.verification_uri};
}

void Account::open_in_browser(std::string address) {
  runtime_.post_blocking([this, address = std::move(address)] {
    Result<> opened = check_web_address(address);
    if (opened) opened = open_url_(address);
    kLog.warn_if_failed(opened, "cloud login: couldn't open the browser");
  });
}

Task<> Account::run_attempt(Attempt attempt) {
  const AccountOutcome outcome = co_await poll_until_done(attempt);
  if (!is_cancelled(attempt)) emit(outcome);
}

Task<AccountOutcome> Account::poll_until_done(const Attempt& attempt) {
  Clock& clock = hub_.clock();
  const Instant deadline = clock.now() + attempt.grant.lifetime;
  Duration interval = attempt.grant.interval;
  while (true) {
    co_await sleep_for(clock, interval);
    if (is_cancelled(attempt)) co_return AccountOutcome::signed_out;
    if (clock.now() > deadline) co_return AccountOutcome::expired;

    const auto answer = co_await request_token(clock, attempt.grant);
    if (!kLog.warn_if_failed(answer, "cloud login: token poll failed")) continue;
    switch (answer->kind) {
      case TokenAnswer::Kind::pending: break;
      case TokenAnswer::Kind::slow_down: interval += kSlowDownStep; break;
      case TokenAnswer::Kind::denied: co_return AccountOutcome::denied;
      case TokenAnswer::Kind::failed: co_return AccountOutcome::error;
      case TokenAnswer::Kind::granted: {
        const auto finished = co_await finish_login(attempt, answer->access_token);
        co_return kLog.warn_if_failed(finished, "cloud login") ? AccountOutcome::signed_in : AccountOutcome::error;
      }
    }
  }
}

Task<Result<>> Account::finish_login(const Attempt& attempt, std::string access_token) {
  const Credentials credentials = CO_TRY(co_await create_api_key(hub_.clock(), attempt.grant.origin, access_token));
  if (is_cancelled(attempt)) {
    co_await revoke(credentials);
    co_return fail("the sign-in was cancelled");
  }
  co_return hub_.relay().set_cloud_credentials_json(json::write(credentials));
}

Task<Result<CloudAccount>> Account::sign_out() {
  ++sign_outs_;
  if (auto credentials = stored(hub_.relay())) co_await revoke(std::move(*credentials));
  CO_TRY(hub_.relay().set_cloud_credentials_json(std::nullopt));
  emit(AccountOutcome::signed_out);
  co_return status();
}

Task<> Account::revoke(Credentials credentials) {
  if (!co_await revoke_api_key(hub_.clock(), std::move(credentials))) {
    kLog.warn("cloud logout: couldn't revoke the key server-side");
  }
}

void Account::emit(AccountOutcome outcome) const {
  hub_.events().emit("cloud-account:changed", CloudAccountEvent{status(), outcome});
}

}  // namespace velnor::cloud
