#include "hub/agents/requests.hpp"

#include <utility>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "base/logging.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/context.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/grants.hpp"
#include "hub/permissions/permissions.hpp"

namespace velnor::hub {
namespace {

using Refused = std::unexpected<AgentConnectError>;

constexpr logging::Logger kLog{"velnor::hub::agent_clients"};
constexpr std::chrono::seconds kRequestTimeout = 300s;
constexpr MonitorSize kDefaultMonitor{1440, 900};

struct AgentConnectionResolved {
  std::string request_id;
  JSON_FIELDS(request_id)
};

struct AgentClientLaunchPayload {
  int v = 1;
  std::string host_id;
  std::string host_name;
  std::string host_public_key;
  std::string client_id;
  std::string token;
  std::int64_t expires_at_ms = 0;
  std::optional<std::string> source_id;
  std::optional<AgentClientMode> mode;
  JSON_FIELDS(v, host_id, host_name, host_public_key, client_id, token, expires_at_ms, source_id, mode)
};

}  // namespace

std::string_view message_of(AgentConnectError error) {
  using enum AgentConnectError;
  switch (error) {
    case not_authorized: return "the requesting app is not authorized";
    case source_not_shared: return "the requested source is not currently shared with clients";
    case interface_not_enabled: return "the requested network interface is not enabled";
    case no_interface: return "no network interface is enabled to reach this host";
    case unsupported_mode: return "unsupported mode; expected one of view, input, drawing, screenshot, record";
    case input_disabled:
      return "Input is not enabled on the host; ask the operator to enable it or request a different mode";
    case drawing_disabled:
      return "Drawing is not enabled on the host; ask the operator to enable it or request a different mode";
    case virtual_monitor_unavailable:
      return "virtual monitors are not available on this host; the operator must turn on \"Allow virtual monitors\" in "
             "Screen sharing, and the host must be a macOS version that supports them";
    case source_and_virtual_monitor:
      return "pass either source_id or virtual_monitor, not both: one views a screen the operator already shares, the "
             "other creates a new one";
    case virtual_monitor_size: return "the requested virtual monitor size is out of range";
    case virtual_monitor_failed: return "the host could not create the virtual monitor; the session was not started";
    case blocked:
      return "the operator has blocked this app from opening client sessions; they can change \"Connect\" for it in "
             "Velnor's Permissions";
    case denied: return "the operator denied the connection request";
    case timed_out: return "the connection request timed out waiting for the operator";
    case cancelled: return "the connection request was cancelled";
  }
  std::unreachable();
}

AgentRequests::AgentRequests(Context& context, Parts parts)
    : context_(context), parts_(parts), waits_(context.clock, kRequestTimeout) {}

json::Value AgentRequests::list_client_connection_options(const std::string& oauth_client_id) const {
  const auto agent = PrincipalRef::agent(oauth_client_id);
  const auto selected = parts_.network.stored_interface_id();

  json::Array interfaces;
  for (const NetworkInterface& interface : parts_.network.network_interfaces_labeled()) {
    if (!interface.enabled) continue;
    interfaces.push_back(json::Object{{"default", interface.id == selected},
                                      {"id", interface.id},
                                      {"kind", name_of(interface.kind)},
                                      {"label", interface_label(interface)},
                                      {"url", interface.url}});
  }
  json::Array modes;
  for (const AgentClientMode mode : kEnumValues<AgentClientMode>) {
    modes.push_back(json::Object{{"available", is_mode_available(agent, mode)}, {"mode", name_of(mode)}});
  }
  const auto sources = context_.ports.sources.list(&SharedSources::approved_sources);
  return json::Object{
      {"defaultInterfaceId", selected ? json::Value(*selected) : json::Value()},
      {"interfaces", interfaces},
      {"modes", modes},
      {"sources", json::read<json::Value>(json::write(sources)).value_or(json::Array())},
      {"virtualMonitor",
       json::Object{{"available", parts_.permissions.principal_may_use(agent, Resource::virtual_monitor)},
                    {"defaultHeight", kDefaultMonitor.height},
                    {"defaultWidth", kDefaultMonitor.width}}},
  };
}

Subscription AgentRequests::request_agent_client_connection(const std::string& oauth_client_id,
                                                            const AgentConnectionOptions& options,
                                                            std::move_only_function<void(AgentConnectOutcome)> done) {
  const Reply<AgentConnectOutcome> reply(std::move(done));
  parts_.launches.prune_expired_launches();
  const auto plan = check(oauth_client_id, options);
  if (!plan) {
    reply(Refused(plan.error()));
    return {};
  }

  const auto agent = PrincipalRef::agent(oauth_client_id);
  const auto connect = parts_.permissions.resolve_connect(agent);
  if (connect == EffectivePermission::ask) return reply.subscription(await_agent_decision(*plan, reply));
  if (connect == EffectivePermission::allowed) {
    const bool granted = parts_.grants.permission_grant_until(agent, Resource::connect).has_value();
    launch(*plan, granted ? AgentAdmission::granted : AgentAdmission::standing, reply);
  } else {
    reply(Refused(AgentConnectError::blocked));
  }
  return reply.subscription({});
}

std::string AgentRequests::agent_launch_url(const AgentClientGrant& grant) const {
  const AgentClientLaunchPayload payload{
      .host_id = parts_.identity.host_id(),
      .host_name = parts_.host_name,
      .host_public_key = parts_.identity.public_key_text(),
      .client_id = grant.client_id,
      .token = grant.token,
      .expires_at_ms = grant.expires_at_ms,
      .source_id = grant.source_id,
      .mode = grant.mode,
  };
  return grant.url + "/#agent=" + base64::encode_url(json::write(payload));
}

bool AgentRequests::respond_to_agent_connection(const std::string& request_id, bool approve, PermissionGrant grant) {
  return waits_.answer(request_id, approve, [&](const PendingAgentConnection& request) {
    parts_.editor.record_yes(PrincipalRef::agent(request.oauth_client_id), Resource::connect, grant);
  });
}

void AgentRequests::cancel_requests_of(const std::string& oauth_client_id) {
  for (const PendingAgentConnection& request : waits_.list()) {
    if (request.oauth_client_id == oauth_client_id) waits_.drop(request.request_id);
  }
}

auto AgentRequests::check(const std::string& oauth_client_id, const AgentConnectionOptions& options) const
    -> Checked<Plan> {
  const auto app = parts_.oauth.authorized_client(oauth_client_id);
  if (!app) return Refused(AgentConnectError::not_authorized);
  const auto agent = PrincipalRef::agent(oauth_client_id);

  Plan plan{.purpose = {oauth_client_id, sanitize_name(app->client_name)}};
  if (options.source_id) {
    plan.purpose.source_title = TRY(check_source(*options.source_id)).title;
    plan.purpose.source_id = options.source_id;
  }
  if (options.virtual_monitor) {
    if (options.source_id) return Refused(AgentConnectError::source_and_virtual_monitor);
    plan.monitor = TRY(check_monitor(agent, *options.virtual_monitor));
  }
  plan.interface = TRY(resolve_agent_interface(options.interface_id));
  if (options.mode) plan.purpose.mode = TRY(check_mode(agent, *options.mode));
  return plan;
}

auto AgentRequests::check_source(const std::string& source_id) const -> Checked<protocol::MediaSource> {
  for (const protocol::MediaSource& source : context_.ports.sources.list(&SharedSources::approved_sources)) {
    if (source.id == source_id) return source;
  }
  return Refused(AgentConnectError::source_not_shared);
}

auto AgentRequests::check_monitor(const PrincipalRef& agent, AgentConnectionOptions::VirtualMonitor wish) const
    -> Checked<MonitorPlan> {
  if (!parts_.permissions.principal_may_use(agent, Resource::virtual_monitor)) {
    return Refused(AgentConnectError::virtual_monitor_unavailable);
  }
  const MonitorSize size{wish.width.value_or(kDefaultMonitor.width), wish.height.value_or(kDefaultMonitor.height)};
  const auto preview =
      context_.ports.virtual_monitors.call(&VirtualMonitorControl::preview, size).value_or(std::nullopt);
  if (!preview) return Refused(AgentConnectError::virtual_monitor_size);
  return MonitorPlan{size, *preview};
}

auto AgentRequests::resolve_agent_interface(const std::optional<std::string>& interface_id) const
    -> Checked<NetworkInterface> {
  // Unlike a pairing link, an agent's link never falls back on an interface that nobody chose.
  const auto wanted = interface_id ? interface_id : parts_.network.stored_interface_id();
  for (const NetworkInterface& interface : parts_.network.network_interfaces_labeled()) {
    if (interface.enabled && interface.id == wanted) return interface;
  }
  return Refused(interface_id ? AgentConnectError::interface_not_enabled : AgentConnectError::no_interface);
}

auto AgentRequests::check_mode(const PrincipalRef& agent, std::string_view name) const -> Checked<AgentClientMode> {
  const auto mode = parse_enum<AgentClientMode>(name);
  if (!mode) return Refused(AgentConnectError::unsupported_mode);
  if (is_mode_available(agent, *mode)) return *mode;
  return Refused(mode == AgentClientMode::input ? AgentConnectError::input_disabled
                                                : AgentConnectError::drawing_disabled);
}

bool AgentRequests::is_mode_available(const PrincipalRef& agent, AgentClientMode mode) const {
  if (mode == AgentClientMode::input) return parts_.permissions.principal_may_use(agent, Resource::input);
  if (mode == AgentClientMode::drawing) return parts_.permissions.principal_may_use(agent, Resource::drawing);
  return true;
}

Subscription AgentRequests::await_agent_decision(const Plan& plan, const Reply<AgentConnectOutcome>& reply) {
  const PendingAgentConnection question{
      .request_id = crypto::uuid_v4(),
      .oauth_client_id = plan.purpose.oauth_client_id,
      .agent_name = plan.purpose.agent_name,
      .requested_at = context_.now_text(),
      .expires_at_ms = context_.expires_in_ms(kRequestTimeout),
      .interface_id = plan.interface.id,
      .interface_label = interface_label(plan.interface),
      .interface_url = plan.interface.url,
      .source_id = plan.purpose.source_id,
      .source_title = plan.purpose.source_title,
      .mode = plan.purpose.mode,
      .virtual_monitor = plan.monitor.transform([](const MonitorPlan& monitor) { return monitor.preview; }),
  };
  const auto announce = [&] { context_.ask_operator("agent-connection:requested", question); };
  return waits_.start(question.request_id, question, announce, [=, this, id = question.request_id](WaitEnd end) {
    context_.events.emit("agent-connection:resolved", AgentConnectionResolved{id});
    switch (end) {
      case WaitEnd::approved: return launch(plan, AgentAdmission::approved, reply);
      case WaitEnd::denied: return reply(Refused(AgentConnectError::denied));
      case WaitEnd::timed_out: return reply(Refused(AgentConnectError::timed_out));
      case WaitEnd::dropped: return reply(Refused(AgentConnectError::cancelled));
    }
  });
}

void AgentRequests::launch(const Plan& plan, AgentAdmission admission, const Reply<AgentConnectOutcome>& reply) {
  const MintedLaunch minted = parts_.launches.mint_agent_launch(plan.purpose);
  const AgentClientGrant grant{
      .client_id = minted.client_id,
      .token = minted.token,
      .interface_id = plan.interface.id,
      .url = plan.interface.url,
      .source_id = plan.purpose.source_id,
      .expires_at_ms = minted.expires_at_ms,
      .admission = admission,
      .mode = plan.purpose.mode,
  };
  if (!plan.monitor) return reply(grant);
  context_.workers.post([=, this] { reply(add_monitor(grant, plan)); });
}

AgentConnectOutcome AgentRequests::add_monitor(AgentClientGrant grant, const Plan& plan) {
  const auto& monitors = context_.ports.virtual_monitors;
  const auto answer =
      monitors.call(&VirtualMonitorControl::create_for, grant.client_id, plan.purpose.agent_name, plan.monitor->size);
  // No answer at all: nothing was there to make one.
  const auto source_id = answer.value_or(fail("virtual monitors have shut down"));
  if (!kLog.warn_if_failed(source_id,
                           answer ? "agent virtual monitor request failed" : "agent virtual monitor task failed")) {
    parts_.launches.remove_agent_launch(grant.client_id);
    return Refused(AgentConnectError::virtual_monitor_failed);
  }
  if (!parts_.launches.set_agent_launch_source(grant.client_id, *source_id, "Velnor Virtual Monitor")) {
    // The launch ended while its monitor was being made.
    monitors.call(&VirtualMonitorControl::destroy_for, grant.client_id);
    return Refused(AgentConnectError::cancelled);
  }
  grant.source_id = *source_id;
  return grant;
}

}  // namespace velnor::hub
