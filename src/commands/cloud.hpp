#pragma once

#include "cloud/account/account.hpp"
#include "cloud/relay/broker.hpp"
#include "cloud/update/updater.hpp"
#include "commands/table.hpp"
#include "shell/lifecycle.hpp"

namespace velnor::commands {

void add_account_commands(Table& table, Runtime& runtime, cloud::Account& account);
void add_relay_commands(Table& table, hub::Relay& settings, const cloud::BrokerHub& broker);
void add_feedback_commands(Table& table, Runtime& runtime, const hub::Hub& hub);
void add_update_commands(Table& table, Runtime& runtime, cloud::Updater& updater, shell::Lifecycle& lifecycle);

}  // namespace velnor::commands
