#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/broadcast.hpp"
#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "base/result.hpp"
#include "hub/channels.hpp"
#include "hub/hub.hpp"
#include "mcp/seats.hpp"
#include "net/server/request.hpp"

namespace velnor::mcp {

/// The OAuth 2.1 authorization server that local agents sign in with: metadata, dynamic registration, the consent
/// page, codes and tokens, and the bearer check of every agent request. The operator consents in Settings; the page in
/// the agent's browser only waits for that answer.
///
/// Only public clients with PKCE (S256) are served, redirect URIs are compared whole, a code is good once, for a
/// minute, for the client, redirect and challenge that asked for it, and only its hash is kept. Tokens are never
/// logged. The handlers block but never for the operator: a consent waits for the answer between `begin_consent` and
/// `finish_consent`, holding no thread. Any thread may call them.
class Authorization {
 public:
  static constexpr Duration kCodeLifetime = 60s;
  static constexpr Duration kConsentLifetime = 300s;
  /// How long an answer may take to follow the closing of its prompt.
  static constexpr Duration kAnswerInFlight = 1s;
  /// Consents that may wait for the operator at once, for one app and in all. Beyond that the oldest gives way, so that
  /// a program that floods the host with sign-ins can't keep a newcomer out.
  static constexpr int kMostWaitingPerApp = 2;
  static constexpr int kMostWaiting = 16;
  /// Registrations that may wait for their app's consent at once, for one app name and in all. A registration waits
  /// until its app is allowed or revoked, or for `kRegistrationPending`: longer than a consent may take. Beyond the
  /// bound the oldest gives way: its app is forgotten, and its consent, if one waits, ends.
  static constexpr int kMostRegisteringPerApp = 4;
  static constexpr int kMostRegistering = 32;
  static constexpr Duration kRegistrationPending = 2 * kConsentLifetime;
  /// Consent pages that may be open at once; beyond that the oldest is used up.
  static constexpr std::size_t kMostPages = 64;

  struct Grant {
    std::string client_id;
    std::string redirect_uri;
    std::string code_challenge;
    std::string state;
    std::string scope;
    Instant expires;
  };
  /// A consent that waits for the operator's answer to the prompt `prompt_id`.
  struct Waiting {
    std::string prompt_id;
    Grant grant;
    Instant deadline;
    Broadcast<hub::PermissionAnswer>::Receiver answers;
    /// When the prompt was first seen closed without an answer.
    std::optional<std::chrono::steady_clock::time_point> closed_at;
    Seats::Seat seat;
    /// Set when a newer consent took its place.
    std::shared_ptr<std::atomic<bool>> displaced;
  };

  /// `base_url` is the listener's, "http://127.0.0.1:<port>".
  Authorization(hub::Hub hub, std::string base_url) : hub_(std::move(hub)), base_url_(std::move(base_url)) {}

  const std::string& base_url() const { return base_url_; }
  std::string resource_metadata_url() const;

  net::Response server_metadata() const;
  net::Response resource_metadata() const;
  net::Response register_client(const net::Request& request);
  /// GET: checks the request and asks the operator; answers the page that waits.
  net::Response authorize(const net::Request& request);
  /// POST from that page, with its one-time token: asks the operator in Settings, and `wake` runs on any thread at
  /// each answer that Settings gives, and when the consent gives way to newer ones. A used-up token is answered at
  /// once.
  std::variant<net::Response, Waiting> begin_consent(const net::Request& request, std::function<void()> wake);
  /// Whether the operator allowed it; none while the prompt still waits. It never blocks.
  std::optional<bool> consent_answer(Waiting& waiting);
  /// Sends the browser back to the agent, with a code once the operator allowed it.
  net::Response finish_consent(Waiting waiting, bool allowed);
  net::Response token(const net::Request& request);

  /// Ends the waits for the operator, as the program is quitting.
  void stop() { stopping_ = true; }

  /// The OAuth client id behind the request's bearer token, or the 401 to answer.
  Result<std::string, net::Response> bearer(const net::Request& request) const;

 private:
  net::Response token_for_code(const net::Request& request);
  net::Response token_for_refresh(const net::Request& request);
  void drop_expired();
  /// Frees the places of the registrations that no longer wait.
  void drop_registered();
  /// A newer registration took this one's place: the app, never approved, is forgotten with its consents.
  void forget_registration(const std::string& client_id);

  hub::Hub hub_;
  const std::string base_url_;
  std::atomic<bool> stopping_ = false;
  /// By the hash of the consent token, and of the code.
  Guarded<std::map<std::string, Grant>> consents_;
  Guarded<std::map<std::string, Grant>> codes_;
  Seats waiting_{kMostWaitingPerApp, kMostWaiting};
  struct Registering {
    Seats::Seat seat;
    Instant at;
  };
  /// By client id.
  Guarded<std::map<std::string, Registering>> registering_;
  Seats registrations_{kMostRegisteringPerApp, kMostRegistering};
};

/// The code verifier's S256 digest against the challenge.
bool pkce_matches(std::string_view verifier, std::string_view challenge);

/// Loopback http, https, or a scheme of the agent program's own; never one that runs or reads something here.
bool is_acceptable_redirect(std::string_view uri);

}  // namespace velnor::mcp
