#pragma once

#include <atomic>
#include <map>
#include <string>

#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "base/result.hpp"
#include "hub/hub.hpp"
#include "net/server/request.hpp"

namespace velnor::mcp {

/// The OAuth 2.1 authorization server that local agents sign in with: metadata, dynamic registration, the consent
/// page, codes and tokens, and the bearer check of every agent request. The operator consents in Settings; the page in
/// the agent's browser only waits for that answer.
///
/// Only public clients with PKCE (S256) are served, redirect URIs are compared whole, a code is good once, for a
/// minute, for the client, redirect and challenge that asked for it, and only its hash is kept. Tokens are never
/// logged. The handlers block; any thread may call them.
class Authorization {
 public:
  static constexpr Duration kCodeLifetime = 60s;
  static constexpr Duration kConsentLifetime = 300s;
  /// How long an answer may take to follow the closing of its prompt.
  static constexpr Duration kAnswerInFlight = 1s;

  /// `base_url` is the listener's, "http://127.0.0.1:<port>".
  Authorization(hub::Hub hub, std::string base_url) : hub_(std::move(hub)), base_url_(std::move(base_url)) {}

  const std::string& base_url() const { return base_url_; }
  std::string resource_metadata_url() const;

  net::Response server_metadata() const;
  net::Response resource_metadata() const;
  net::Response register_client(const net::Request& request);
  /// GET: checks the request and asks the operator; answers the page that waits.
  net::Response authorize(const net::Request& request);
  /// POST from that page, with its one-time token: waits for the operator, then sends the browser back to the agent.
  net::Response consent(const net::Request& request);
  net::Response token(const net::Request& request);

  /// Ends the waits for the operator, as the program is quitting.
  void stop() { stopping_ = true; }

  /// The OAuth client id behind the request's bearer token, or the 401 to answer.
  Result<std::string, net::Response> bearer(const net::Request& request) const;

 private:
  struct Grant {
    std::string client_id;
    std::string redirect_uri;
    std::string code_challenge;
    std::string state;
    std::string scope;
    Instant expires;
  };

  net::Response token_for_code(const net::Request& request);
  net::Response token_for_refresh(const net::Request& request);
  /// Blocks until the operator answers the prompt of `prompt_id`, or it lapses.
  bool await_consent(const std::string& prompt_id, const std::string& client_id);
  void drop_expired();

  hub::Hub hub_;
  const std::string base_url_;
  std::atomic<bool> stopping_ = false;
  /// By the hash of the consent token, and of the code.
  Guarded<std::map<std::string, Grant>> consents_;
  Guarded<std::map<std::string, Grant>> codes_;
};

/// The code verifier's S256 digest against the challenge.
bool pkce_matches(std::string_view verifier, std::string_view challenge);

/// Loopback http, https, or a scheme of the agent program's own; never one that runs or reads something here.
bool is_acceptable_redirect(std::string_view uri);

}  // namespace velnor::mcp
