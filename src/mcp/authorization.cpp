#include "mcp/authorization.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/time_text.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/channels.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/principal.hpp"
#include "net/url.hpp"

namespace velnor::mcp {
namespace {

constexpr logging::Logger kLog{"velnor::mcp::oauth"};
constexpr std::string_view kScope = "mcp";

struct ServerMetadata {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::string registration_endpoint;
  std::vector<std::string> response_types_supported{"code"};
  std::vector<std::string> grant_types_supported{"authorization_code", "refresh_token"};
  std::vector<std::string> code_challenge_methods_supported{"S256"};
  std::vector<std::string> token_endpoint_auth_methods_supported{"none"};
  std::vector<std::string> scopes_supported{std::string(kScope)};
  JSON_FIELDS_SNAKE(issuer, authorization_endpoint, token_endpoint, registration_endpoint, response_types_supported,
                    grant_types_supported, code_challenge_methods_supported, token_endpoint_auth_methods_supported,
                    scopes_supported)
};

struct ResourceMetadata {
  std::string resource;
  std::vector<std::string> authorization_servers;
  std::vector<std::string> bearer_methods_supported{"header"};
  std::vector<std::string> scopes_supported{std::string(kScope)};
  JSON_FIELDS_SNAKE(resource, authorization_servers, bearer_methods_supported, scopes_supported)
};

struct Registration {
  std::optional<std::string> client_name;
  std::vector<std::string> redirect_uris;
  JSON_FIELDS_SNAKE(client_name, redirect_uris)
};

struct Registered {
  std::string client_id;
  std::string client_name;
  std::vector<std::string> redirect_uris;
  std::vector<std::string> grant_types{"authorization_code", "refresh_token"};
  std::vector<std::string> response_types{"code"};
  std::string token_endpoint_auth_method = "none";
  std::int64_t client_id_issued_at = 0;
  JSON_FIELDS_SNAKE(client_id, client_name, redirect_uris, grant_types, response_types, token_endpoint_auth_method,
                    client_id_issued_at)
};

struct TokenAnswer {
  std::string access_token;
  std::string token_type = "Bearer";
  std::int64_t expires_in = 0;
  std::optional<std::string> refresh_token;
  std::string scope;
  JSON_FIELDS_SNAKE(access_token, token_type, expires_in, refresh_token, scope)
};

struct OAuthError {
  std::string error;
  std::string error_description;
  JSON_FIELDS_SNAKE(error, error_description)
};

net::Response no_store(net::Response response) {
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

net::Response oauth_error(int status, std::string error, std::string description) {
  return no_store(net::json_response(status, OAuthError{std::move(error), std::move(description)}));
}

/// The one value of a form or query field, or none when it is missing or repeated.
std::optional<std::string> single(std::string_view encoded, std::string_view name) {
  net::Request fields;
  fields.query = encoded;
  auto values = fields.query_values(name);
  if (values.size() != 1) return std::nullopt;
  return std::move(values.front());
}

bool is_form(const net::Request& request) {
  const std::string_view type = net::find_header(request.headers, "Content-Type").value_or("");
  return text::to_lower_ascii(text::trim(type.substr(0, type.find(';')))) == "application/x-www-form-urlencoded";
}

std::string html_escape(std::string_view raw) {
  std::string escaped;
  for (const char c : raw) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

constexpr std::string_view kPageStyle =
    "body{font:15px/1.5 system-ui,sans-serif;background:#f5f5f7;color:#1d1d1f;display:grid;place-items:center;"
    "min-height:100vh;margin:0}main{background:#fff;border-radius:14px;box-shadow:0 4px 24px #0001;padding:32px 36px;"
    "max-width:420px}h1{font-size:20px;margin:0 0 8px}p{margin:8px 0;color:#515154}button{font:inherit;border:0;"
    "border-radius:8px;background:#0a66ff;color:#fff;padding:8px 18px;margin-top:12px;cursor:pointer}"
    "@media(prefers-color-scheme:dark){body{background:#1c1c1e;color:#f5f5f7}main{background:#2c2c2e}p{color:#aeaeb2}}";

net::Response page(int status, std::string_view title, std::string_view body, std::string_view nonce = {}) {
  const std::string script_policy = nonce.empty() ? "'none'" : fmt::format("'nonce-{}'", nonce);
  return {status,
          {{"Content-Type", "text/html; charset=utf-8"},
           {"Content-Security-Policy",
            fmt::format("default-src 'none'; style-src 'unsafe-inline'; script-src {}; form-action 'self'; "
                        "frame-ancestors 'none'",
                        script_policy)},
           {"X-Frame-Options", "DENY"},
           {"Referrer-Policy", "same-origin"},
           {"Cache-Control", "no-store"}},
          fmt::format("<!doctype html><html><head><meta charset=\"utf-8\"><title>{} · Velnor</title><style>{}</style>"
                      "</head><body><main><h1>{}</h1>{}</main></body></html>",
                      html_escape(title), kPageStyle, html_escape(title), body)};
}

std::string with_query(std::string uri, std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  char separator = uri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [key, value] : fields) {
    if (value.empty()) continue;
    uri += fmt::format("{}{}={}", separator, key, net::encode_segment(value));
    separator = '&';
  }
  return uri;
}

net::Response redirect(std::string location) { return no_store({302, {{"Location", std::move(location)}}}); }

}  // namespace

bool pkce_matches(std::string_view verifier, std::string_view challenge) {
  // RFC 7636: 43 to 128 characters of the unreserved set.
  const auto unreserved = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  };
  if (verifier.size() < 43 || verifier.size() > 128 || !std::ranges::all_of(verifier, unreserved)) return false;
  const std::string digest = base64::encode_url(crypto::sha256(verifier));
  return digest.size() == challenge.size() && crypto::secrets_equal(digest, challenge);
}

bool is_acceptable_redirect(std::string_view uri) {
  if (uri.find('#') != std::string_view::npos) return false;
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string scheme = text::to_lower_ascii(uri.substr(0, colon));
  const bool scheme_chars = std::ranges::all_of(scheme, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  if (!scheme_chars || !(scheme[0] >= 'a' && scheme[0] <= 'z')) return false;
  if (scheme == "javascript" || scheme == "data" || scheme == "file" || scheme == "vbscript" || scheme == "blob" ||
      scheme == "about" || scheme == "velnor") {
    return false;
  }
  if (scheme != "http" && scheme != "https") return true;
  const auto url = net::Url::parse(uri);
  if (!url) return false;
  if (scheme == "https") return true;
  return url->host == "127.0.0.1" || url->host == "localhost" || url->host == "[::1]";
}

std::string Authorization::resource_metadata_url() const { return base_url_ + "/.well-known/oauth-protected-resource"; }

net::Response Authorization::server_metadata() const {
  return net::json_response(200, ServerMetadata{.issuer = base_url_,
                                                .authorization_endpoint = base_url_ + "/authorize",
                                                .token_endpoint = base_url_ + "/token",
                                                .registration_endpoint = base_url_ + "/register"});
}

net::Response Authorization::resource_metadata() const {
  return net::json_response(200,
                            ResourceMetadata{.resource = base_url_ + "/mcp", .authorization_servers = {base_url_}});
}

net::Response Authorization::register_client(const net::Request& request) {
  auto body = net::read_json_body<Registration>(request);
  if (!body) return oauth_error(400, "invalid_client_metadata", body.error().body);
  if (body->redirect_uris.empty()) return oauth_error(400, "invalid_redirect_uri", "redirect_uris is required");
  for (const std::string& uri : body->redirect_uris) {
    if (!is_acceptable_redirect(uri)) {
      return oauth_error(400, "invalid_redirect_uri", fmt::format("redirect URI not accepted: {}", uri));
    }
  }
  const std::string given = hub::sanitize_name(body->client_name.value_or(""));
  const std::string name = given.empty() ? "Agent" : given;
  drop_registered();
  const auto client_id = hub_.oauth().register_oauth_client(name, body->redirect_uris);
  if (!client_id) {
    kLog.error("could not register an agent app: {}", client_id.error());
    return oauth_error(500, "server_error", "the app could not be stored");
  }
  auto seat = registrations_.take_over(name, [this, id = *client_id] { forget_registration(id); });
  registering_.lock()->insert_or_assign(*client_id, Registering{std::move(seat), hub_.clock().now()});
  const auto record = hub_.oauth().oauth_client(*client_id);
  kLog.info("agent app registered client_id={} name={}", *client_id, record ? record->client_name : name);
  return no_store(net::json_response(201, Registered{.client_id = *client_id,
                                                     .client_name = record ? record->client_name : name,
                                                     .redirect_uris = body->redirect_uris,
                                                     .client_id_issued_at = to_unix_ms(hub_.clock().wall()) / 1000}));
}

void Authorization::drop_registered() {
  const Instant now = hub_.clock().now();
  // The places are freed once both this copy and the entries are gone, after the lock.
  const auto registering = registering_.copy();
  std::vector<std::string> done;
  for (const auto& [client_id, registered] : registering) {
    const auto app = hub_.oauth().oauth_client(client_id);
    if (now - registered.at >= kRegistrationPending || !app || app->authorized_at || app->revoked) {
      done.push_back(client_id);
    }
  }
  const auto held = registering_.lock();
  for (const std::string& client_id : done) held->erase(client_id);
}

void Authorization::forget_registration(const std::string& client_id) {
  std::optional<Registering> gone;  // Its place is freed already; the entry goes after the lock.
  {
    const auto held = registering_.lock();
    if (const auto found = held->find(client_id); found != held->end()) {
      gone.emplace(std::move(found->second));
      held->erase(found);
    }
  }
  if (!hub_.oauth().forget_unapproved_client(client_id)) return;
  kLog.info("an agent app gave way to newer registrations before it was allowed client_id={}", client_id);
  std::erase_if(*consents_.lock(), [&](const auto& page) { return page.second.client_id == client_id; });
  waiting_.displace(client_id);
}

void Authorization::drop_expired() {
  const Instant now = hub_.clock().now();
  std::erase_if(*consents_.lock(), [&](const auto& entry) { return entry.second.expires <= now; });
  std::erase_if(*codes_.lock(), [&](const auto& entry) { return entry.second.expires <= now; });
}

net::Response Authorization::authorize(const net::Request& request) {
  drop_expired();
  const auto field = [&](std::string_view name) { return single(request.query, name); };
  const auto client_id = field("client_id");
  const auto app = client_id ? hub_.oauth().oauth_client(*client_id) : std::nullopt;
  if (!app) return page(400, "Unknown app", "<p>This app has not registered with Velnor.</p>");
  const auto redirect_uri = field("redirect_uri");
  const auto registered = hub_.oauth().oauth_redirect_uris(*client_id);
  // Without a redirect that the app registered, nobody may be sent anywhere.
  if (!redirect_uri || std::ranges::find(registered, *redirect_uri) == registered.end()) {
    return page(400, "Wrong redirect", "<p>The app asked to return to an address that it did not register.</p>");
  }
  const std::string state = field("state").value_or("");
  const auto refuse = [&](std::string_view error, std::string_view description) {
    return redirect(
        with_query(*redirect_uri, {{"error", error}, {"error_description", description}, {"state", state}}));
  };
  if (field("response_type") != "code") return refuse("unsupported_response_type", "only code is supported");
  const auto challenge = field("code_challenge");
  if (!challenge || challenge->size() < 43 || field("code_challenge_method") != "S256") {
    return refuse("invalid_request", "PKCE with S256 is required");
  }
  const hub::PrincipalRef agent{hub::PrincipalKind::agent, *client_id};
  if (hub_.permissions().resolve_connect(agent) == hub::EffectivePermission::never) {
    return refuse("access_denied", "this app is not allowed on this computer");
  }

  const std::string token = crypto::random_token();
  {
    const auto consents = consents_.lock();
    consents->insert_or_assign(crypto::sha256_hex(token), Grant{*client_id, *redirect_uri, *challenge, state,
                                                                field("scope").value_or(std::string(kScope)),
                                                                hub_.clock().now() + kConsentLifetime});
    // All pages live as long, so the one that expires first is the oldest.
    if (consents->size() > kMostPages) {
      consents->erase(std::ranges::min_element(*consents, {}, [](const auto& page) { return page.second.expires; }));
    }
  }
  const std::string nonce = crypto::random_alphanumeric(22);
  return page(200, "Approve in Velnor",
              fmt::format("<p><strong>{}</strong> asks to use this computer's Velnor tools.</p>"
                          "<p>Velnor's Settings window asks whether to allow it. This page goes on by itself once "
                          "you have answered there.</p>"
                          "<form method=\"post\" action=\"/authorize\"><input type=\"hidden\" name=\"consent\" "
                          "value=\"{}\"><button type=\"submit\">Continue</button></form>"
                          "<script nonce=\"{}\">document.forms[0].requestSubmit()</script>",
                          html_escape(app->client_name), token, nonce),
              nonce);
}

std::variant<net::Response, Authorization::Waiting> Authorization::begin_consent(const net::Request& request,
                                                                                 std::function<void()> wake) {
  drop_expired();
  const auto token = is_form(request) ? single(request.body, "consent") : std::nullopt;
  std::optional<Grant> grant;
  if (token) {
    const auto consents = consents_.lock();
    if (const auto found = consents->find(crypto::sha256_hex(*token)); found != consents->end()) {
      grant.emplace(std::move(found->second));
      consents->erase(found);
    }
  }
  if (!grant) {
    return page(400, "Link used up",
                "<p>This sign-in page was used already or has expired. Start again from the app.</p>");
  }

  auto displaced = std::make_shared<std::atomic<bool>>(false);
  auto seat = waiting_.take_over(grant->client_id, [displaced, wake] {
    *displaced = true;
    wake();
  });
  Waiting waiting{.prompt_id = "oauth_" + crypto::random_alphanumeric(20),
                  .grant = *std::move(grant),
                  .deadline = hub_.clock().now() + kConsentLifetime,
                  .answers = hub_.channels().permission_answers.subscribe(std::move(wake)),
                  .closed_at = std::nullopt,
                  .seat = std::move(seat),
                  .displaced = std::move(displaced)};
  const auto app = hub_.oauth().oauth_client(waiting.grant.client_id);
  const hub::PrincipalRef agent{hub::PrincipalKind::agent, waiting.grant.client_id};
  hub_.prompts().raise_permission_prompt({waiting.prompt_id, agent, app ? app->client_name : "Unknown app"},
                                         hub::Resource::connect,
                                         "Sign in to use this computer's MCP tools (screenshots, accessibility, "
                                         "terminals and more, as each is allowed)");
  return waiting;
}

std::optional<bool> Authorization::consent_answer(Waiting& waiting) {
  while (auto item = waiting.answers.try_recv()) {
    const auto* answer = std::get_if<0>(&*item);
    if (answer && answer->client_id == waiting.prompt_id) return answer->allowed;
  }
  if (const auto decided = hub_.prompts().session_decision(waiting.prompt_id, hub::Resource::connect)) return *decided;
  if (hub_.clock().now() >= waiting.deadline || stopping_ || *waiting.displaced) return false;
  const bool open = std::ranges::any_of(hub_.prompts().open_prompts(),
                                        [&](const auto& prompt) { return prompt.client_id == waiting.prompt_id; });
  // A prompt is closed before its answer is sent, so a closed prompt is given a moment for the answer to arrive.
  if (open) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  if (!waiting.closed_at) waiting.closed_at = now;
  if (now - *waiting.closed_at > kAnswerInFlight) return false;
  return std::nullopt;
}

net::Response Authorization::finish_consent(Waiting waiting, bool allowed) {
  // The prompt's id is never used again, so its count of askings goes too.
  hub_.prompts().forget_agent_session_decisions(waiting.prompt_id);
  Grant& grant = waiting.grant;
  if (!allowed && *waiting.displaced) {
    kLog.info("a consent gave way to newer ones before the operator answered client_id={}", grant.client_id);
    return redirect(with_query(grant.redirect_uri, {{"error", "temporarily_unavailable"},
                                                    {"error_description",
                                                     "newer sign-ins took this one's place before the operator "
                                                     "answered; sign in again"},
                                                    {"state", grant.state}}));
  }
  if (!allowed) {
    kLog.info("operator did not allow an agent app client_id={}", grant.client_id);
    return redirect(with_query(
        grant.redirect_uri,
        {{"error", "access_denied"}, {"error_description", "the operator did not allow it"}, {"state", grant.state}}));
  }
  hub_.oauth().mark_oauth_client_authorized(grant.client_id);
  kLog.info("operator allowed an agent app client_id={}", grant.client_id);
  const std::string code = crypto::random_token();
  const std::string redirect_uri = grant.redirect_uri;
  const std::string state = grant.state;
  grant.expires = hub_.clock().now() + kCodeLifetime;
  codes_.lock()->insert_or_assign(crypto::sha256_hex(code), std::move(grant));
  return redirect(with_query(redirect_uri, {{"code", code}, {"state", state}}));
}

net::Response Authorization::token(const net::Request& request) {
  drop_expired();
  if (!is_form(request)) return oauth_error(400, "invalid_request", "expected a form body");
  const auto grant_type = single(request.body, "grant_type");
  if (grant_type == "authorization_code") return token_for_code(request);
  if (grant_type == "refresh_token") return token_for_refresh(request);
  return oauth_error(400, "unsupported_grant_type", "use authorization_code or refresh_token");
}

net::Response Authorization::token_for_code(const net::Request& request) {
  const auto field = [&](std::string_view name) { return single(request.body, name).value_or(""); };
  std::optional<Grant> grant;
  {
    // Taken out whatever follows: a code is tried once.
    const auto codes = codes_.lock();
    if (const auto found = codes->find(crypto::sha256_hex(field("code"))); found != codes->end()) {
      grant.emplace(std::move(found->second));
      codes->erase(found);
    }
  }
  if (!grant || grant->client_id != field("client_id") || grant->redirect_uri != field("redirect_uri") ||
      !pkce_matches(field("code_verifier"), grant->code_challenge)) {
    return oauth_error(400, "invalid_grant", "the code, client, redirect or verifier does not match");
  }
  if (!hub_.oauth().authorized_client(grant->client_id)) {
    return oauth_error(400, "invalid_grant", "this app is no longer authorised");
  }
  const auto tokens = hub_.oauth().issue_oauth_tokens(grant->client_id, grant->scope);
  if (!tokens) {
    kLog.error("could not issue tokens: {}", tokens.error());
    return oauth_error(500, "server_error", "the tokens could not be stored");
  }
  kLog.info("tokens issued client_id={}", grant->client_id);
  return no_store(net::json_response(200, TokenAnswer{tokens->access_token, "Bearer", tokens->expires_in.count(),
                                                      tokens->refresh_token, grant->scope}));
}

net::Response Authorization::token_for_refresh(const net::Request& request) {
  const std::string client_id = single(request.body, "client_id").value_or("");
  const std::string refresh = single(request.body, "refresh_token").value_or("");
  const auto scope = hub_.oauth().validate_refresh_token(refresh, client_id);
  if (!scope || !hub_.oauth().authorized_client(client_id)) {
    return oauth_error(400, "invalid_grant", "the refresh token is not valid for this app");
  }
  const auto tokens = hub_.oauth().issue_access_token(client_id, *scope);
  if (!tokens) {
    kLog.error("could not issue an access token: {}", tokens.error());
    return oauth_error(500, "server_error", "the token could not be stored");
  }
  return no_store(net::json_response(
      200, TokenAnswer{tokens->access_token, "Bearer", tokens->expires_in.count(), tokens->refresh_token, *scope}));
}

Result<std::string, net::Response> Authorization::bearer(const net::Request& request) const {
  const std::string_view header = net::find_header(request.headers, "Authorization").value_or("");
  constexpr std::string_view kPrefix = "bearer ";
  const bool has_token =
      header.size() > kPrefix.size() && text::to_lower_ascii(header.substr(0, kPrefix.size())) == kPrefix;
  if (has_token) {
    if (auto client_id = hub_.oauth().validate_access_token(text::trim(header.substr(kPrefix.size())))) {
      return *std::move(client_id);
    }
  }
  std::string challenge = fmt::format("Bearer resource_metadata=\"{}\"", resource_metadata_url());
  if (has_token) challenge += ", error=\"invalid_token\"";
  net::Response refusal = net::json_response(
      401, OAuthError{has_token ? "invalid_token" : "unauthorized",
                      has_token ? "the access token is not valid" : "sign in through the host's OAuth server"});
  refusal.headers.emplace_back("WWW-Authenticate", std::move(challenge));
  return std::unexpected(std::move(refusal));
}

}  // namespace velnor::mcp
