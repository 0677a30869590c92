#include "commands/cloud.hpp"

#include "base/version.hpp"
#include "cloud/feedback.hpp"
#include "commands/async.hpp"
#include "platform/desktop_services.hpp"

namespace velnor::commands {
namespace {

/// A success is never answered: the page goes away with the program.
Task<> install_update(cloud::Updater& updater, shell::Lifecycle& lifecycle, platform::CommandCall call) {
  auto installed = co_await updater.install();
  if (!installed) co_return call.respond(std::unexpected(std::move(installed).error()));
  lifecycle.restart();
}

}  // namespace

void add_account_commands(Table& table, Runtime& runtime, cloud::Account& account) {
  table.add("cloud_account_status", [&] { return account.status(); });
  add_async(table, runtime, "cloud_login_start", [&] { return account.login_start(); });
  add_async(table, runtime, "cloud_logout", [&] { return account.logout(); });
}

void add_relay_commands(Table& table, hub::Relay& settings, const cloud::BrokerHub& broker) {
  table.add("get_cloud_broker_enabled", [&] { return settings.broker_enabled(); });
  table.add("set_cloud_broker_enabled", {"enabled"}, [&](bool on) { return settings.set_broker_enabled(on); });
  table.add("cloud_broker_status", [&] { return broker.status(); });
}

void add_feedback_commands(Table& table, Runtime& runtime, const hub::Hub& hub) {
  add_async(table, runtime, "submit_cloud_feedback", {"kind", "message"}, [hub](std::string kind, std::string message) {
    return cloud::submit_feedback(hub, std::string(version()), std::move(kind), std::move(message));
  });
  table.add("open_feedback_issue", {"kind"},
            [](std::string kind) { return platform::open_url(cloud::issue_url(version(), kind)); });
}

void add_update_commands(Table& table, Runtime& runtime, cloud::Updater& updater, shell::Lifecycle& lifecycle) {
  add_async(table, runtime, "check_for_update", [&] { return updater.check(); });
  table.add_raw("install_update", [&](platform::CommandCall call) {
    spawn(make_strand(runtime), install_update(updater, lifecycle, std::move(call)));
  });
}

}  // namespace velnor::commands
