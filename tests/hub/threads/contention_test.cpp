#include <latch>

#include "base/thread.hpp"
#include "hub/activity.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/agents/requests.hpp"
#include "hub/devices/approvals.hpp"
#include "hub/devices/pairing.hpp"
#include "hub/events.hpp"
#include "hub/fixture.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::hub {
namespace {

constexpr int kThreads = 4;

/// Runs `body` with each thread's number, all starting together.
void race(FunctionRef<void(int)> body) {
  std::latch start(kThreads);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(start_thread("racer", [&, i](std::stop_token) {
      start.arrive_and_wait();
      body(i);
    }));
  }
}

/// Runs `step` with a rising count, again and again, for as long as the thread is kept.
std::jthread keep_doing(std::function<void(std::size_t)> step) {
  return start_thread("meanwhile", [step = std::move(step)](std::stop_token stop) {
    for (std::size_t count = 0; sleep_unless_stopped(stop, 200us); ++count) step(count);
  });
}

class ContentionTest : public HubTest {
 protected:
  /// One visit of a device: it knocks, is refused, gives up or is let in, asks for things, and leaves.
  void visit(const AuthRequest& device, bool gives_up) {
    Awaited<AuthOutcome> outcome;
    const Subscription waiting = hub->authenticator().authenticate(device, [] {}, outcome.callback());
    if (gives_up) return;
    AuthOutcome connection = outcome.take();
    if (!connection) return;
    connection->mark_connected({});
    connection->set_viewed_display(device.client_id);
    for (const Resource resource : kEnumValues<Resource>) hub->permissions().ask_permission(device.client_id, resource);
  }

  void use_as_agent(const std::string& app) {
    const std::string session = hub->agent_sessions().open_agent_session(app);
    hub->permissions().permits_agent_about({app, session}, Resource::terminal);
    Awaited<AgentConnectOutcome> outcome;
    const Subscription waiting = hub->agent_requests().request_agent_client_connection(
        app, {.interface_id = "lo", .virtual_monitor = {{}}}, outcome.callback());
    if (const auto grant = outcome.take()) visit({grant->client_id, grant->token, 1}, false);
    hub->revocation().end_agent_session(session);
  }

  void answer_everything(std::size_t turn) {
    const bool yes = turn % 3 != 0;
    const auto grant = kEnumValues<PermissionGrant>[turn % 4];
    for (const auto& approval : hub->approvals().list_pending()) {
      hub->approvals().respond_to_approval(approval.client_id, yes, grant);
    }
    for (const auto& request : hub->agent_requests().list_pending_agent_connections()) {
      hub->agent_requests().respond_to_agent_connection(request.request_id, yes, grant);
    }
    for (const auto& prompt : hub->prompts().list_pending_permissions()) {
      hub->permission_editor().respond_permission(prompt.request_id, yes, grant);
    }
  }

  void take_access_away(std::size_t turn, const std::string& device, const std::string& app) {
    hub->revocation().set_revoked(device, true);
    hub->revocation().set_revoked(device, false);
    must(hub->permission_editor().set_global_role(kEnumValues<PrincipalKind>[turn % 2], PermissionRole::full_control));
    if (turn % 4 == 0) {
      hub->revocation().revoke_oauth_client(app);
      hub->oauth().mark_oauth_client_authorized(app);
    }
    hub->revocation().deny_all_pending();
  }
};

TEST_F(ContentionTest, PairingPromptsAndRevocationLeaveNoQuestionOpen) {
  turn_every_switch_on(*hub);
  const std::string app = authorize_app(*hub);
  const std::vector devices{pair_device(*hub), pair_device(*hub)};
  // A listener may call back into the hub, as the tray does.
  const Subscription tray = hub->events().listen([&](std::string_view name, std::string_view) {
    if (name != "permissions:changed") hub->activity().snapshot();
  });
  {
    const auto answering = keep_doing([&](std::size_t turn) { answer_everything(turn); });
    const auto revoking =
        keep_doing([&](std::size_t turn) { take_access_away(turn, devices[turn % 2].client_id, app); });
    const auto time = keep_doing([&](std::size_t) { clock.advance(15s); });
    race([&](int thread) {
      for (int round = 0; round < 40; ++round) {
        const auto paired = hub->pairing().pair(hub->pairing().issue_code().code, "Racer");
        if (paired && round % 8 == 0) visit({paired->client_id, paired->token, 1}, false);
        visit(devices[thread % 2], round % 5 == 0);
        use_as_agent(app);
      }
    });
  }

  std::map<std::string, int> seen;
  for (const std::string& name : events->take_names()) ++seen[name];
  for (const std::string topic : {"approval", "permission", "agent-connection"}) {
    EXPECT_GT(seen[topic + ":requested"], 0) << topic;
    EXPECT_EQ(seen[topic + ":requested"], seen[topic + ":resolved"]) << topic;
  }
  EXPECT_TRUE(eventually([&] { return hub->activity().snapshot().pulse() == Pulse::idle; }));
  for (const AuthRequest& device : devices)
    EXPECT_FALSE(hub->prompts().session_decision(device.client_id, Resource::terminal));
}

TEST_F(ContentionTest, ACodeAndALaunchEachServeOneOfThoseWhoRaceForThem) {
  const std::string app = authorize_app(*hub);
  for (int round = 0; round < 20; ++round) {
    clock.advance(61s);
    const std::string code = hub->pairing().issue_code().code;
    const AuthRequest launched = launch_client(*hub, app);
    std::atomic<int> paired = 0;
    std::atomic<int> admitted = 0;
    race([&](int) {
      admitted += Attempt(*hub, launched).verdict() == "admitted";
      paired += hub->pairing().pair(code, "Racer").has_value();
    });
    EXPECT_EQ(paired, 1);
    EXPECT_EQ(admitted, 1);
  }
}

TEST_F(ContentionTest, ConcurrentChangesToOneSettingAreAllKept) {
  constexpr int kEach = 15;
  race([&](int thread) {
    for (int i = 0; i < kEach; ++i) {
      const std::string name = fmt::format("{}-{}", thread, i);
      must(hub->settings().set_experiment_enabled(name, true));
      must(hub->settings().set_mcp_tool_enabled(name, false));
      hub->settings().remember_crop_region(name, {});
    }
  });
  EXPECT_EQ(hub->settings().experiments().size(), kThreads * kEach);
  EXPECT_EQ(hub->settings().mcp_disabled_tools().size(), kThreads * kEach + 1);
  EXPECT_EQ(hub->settings().last_crop_regions().size(), kThreads * kEach);
}

}  // namespace
}  // namespace velnor::hub
