#include "cloud/relay/broker.hpp"

#include "base/logging.hpp"
#include "cloud/relay/registration.hpp"
#include "cloud/requests.hpp"
#include "hub/channels.hpp"

namespace velnor::cloud {
namespace {

using State = BrokerStatus::State;

constexpr logging::Logger kLog{"velnor::broker"};

constexpr Duration kHandshakeLimit = 15s;
constexpr Duration kFirstRetry = 1s;
constexpr Duration kLongestRetry = 60s;
constexpr Duration kLongestRetryWithSessions = 5s;
constexpr Duration kPreserveWindow = 25s;

bool is_same_sign_in(const Credentials& a, const Credentials& b) {
  return a.origin == b.origin && a.api_key == b.api_key;
}

}  // namespace

BrokerHub::BrokerHub(hub::Hub hub, Runtime& runtime, std::string app_version, StartSession start_session)
    : hub_(std::move(hub)), app_version_(std::move(app_version)), switchboard_(std::move(start_session)) {
  spawn(make_strand(runtime), run());
}

Task<> BrokerHub::run() {
  Duration retry_delay = kFirstRetry;
  while (true) {
    co_await wait_until_wanted();
    set_status({State::connecting});
    const auto served = co_await connect_and_serve();
    if (served) {
      // These peers came through a registration that is now given up.
      switchboard_.close_all();
      down_since_.reset();
      retry_delay = kFirstRetry;
      continue;
    }
    note_failure(served.error());
    co_await sleep_for(hub_.clock(),
                       switchboard_.size() > 0 ? std::min(retry_delay, kLongestRetryWithSessions) : retry_delay);
    retry_delay = std::min(2 * retry_delay, kLongestRetry);
  }
}

std::optional<Credentials> BrokerHub::wanted_sign_in() const {
  return hub_.relay().broker_enabled() ? stored(hub_.relay()) : std::nullopt;
}

Task<> BrokerHub::wait_until_wanted() {
  const Notify changed;
  const auto changes = hub_.channels().broker_changed.subscribe([changed] { changed.notify(); });
  auto sign_in = wanted_sign_in();
  for (; !sign_in; sign_in = wanted_sign_in()) {
    switchboard_.close_all();
    down_since_.reset();
    set_status({State::disabled});
    co_await changed.wait();
  }
  // Sessions that were sitting out an outage belong to the account that they came through.
  if (!is_same_sign_in(*sign_in, sign_in_)) switchboard_.close_all();
  sign_in_ = std::move(*sign_in);
}

Task<Result<>> BrokerHub::connect_and_serve() {
  const std::string url = CO_TRY(registration_url(hub_, sign_in_.origin, app_version_), "bad broker origin");
  if (!net::is_valid_header_value(sign_in_.api_key)) co_return fail("api key is not a valid header value");
  auto socket = CO_TRY(co_await net::connect_websocket(hub_.clock(), url, key_header(sign_in_), kHandshakeLimit),
                       "connect failed");
  kLog.info("broker socket connected to {}", sign_in_.origin);

  BrokerConnection connection(std::move(socket), switchboard_, hub_.clock(), *this);
  co_return co_await connection.serve(hub_.channels().broker_changed);
}

void BrokerHub::note_failure(const Error& error) {
  kLog.warn("broker connection lost: {}", error);
  set_status({State::error, error.text()});
  const Instant now = hub_.clock().now();
  if (!down_since_) down_since_ = now;
  if (now - *down_since_ >= kPreserveWindow && switchboard_.size() > 0) {
    kLog.info("broker down past the preserve window; tearing down orphaned sessions peers={}", switchboard_.size());
    switchboard_.close_all();
  }
}

void BrokerHub::set_status(BrokerStatus status) {
  if (status_.exchange(status) != status) hub_.relay().notify_broker_changed();
}

bool BrokerHub::is_still_wanted() {
  const auto wanted = wanted_sign_in();
  if (!wanted) {
    kLog.info("broker registration dropping (opt-out or sign-out)");
    return false;
  }
  if (is_same_sign_in(*wanted, sign_in_)) return true;
  kLog.info("broker registration dropping (another sign-in)");
  return false;
}

bool BrokerHub::registered() {
  set_status({State::online});
  return std::exchange(down_since_, std::nullopt).has_value();
}

}  // namespace velnor::cloud
