#include "hub/devices/connections.hpp"

#include <algorithm>

#include "hub/events.hpp"

namespace velnor::hub {

std::optional<std::string> Connections::Table::viewed() const {
  return views.empty() ? std::nullopt : std::optional(views.back().source_id);
}

std::optional<ConnectionVia> Connections::connected_via(const std::string& client_id) const {
  const auto table = table_.lock();
  std::optional<ConnectionVia> newest;
  for (const auto& [id, entry] : table->entries) {
    if (entry.client_id == client_id && entry.via) newest = entry.via;
  }
  return newest;
}

std::optional<PrincipalRef> Connections::principal_of(const std::string& client_id) const {
  const auto table = table_.lock();
  for (const auto& [id, entry] : table->entries) {
    if (entry.client_id == client_id) return entry.principal;
  }
  return std::nullopt;
}

std::optional<std::string> Connections::viewed_display() const { return table_.lock()->viewed(); }

ConnectionId Connections::add(std::string client_id, PrincipalRef principal) {
  const auto table = table_.lock();
  const ConnectionId id{++table->added};
  table->entries.emplace(id, Entry{std::move(client_id), std::move(principal)});
  return id;
}

void Connections::set_via(ConnectionId id, ConnectionVia via) { table_.lock()->entries.at(id).via = std::move(via); }

void Connections::set_viewed_display(ConnectionId id, std::optional<std::string> source_id) {
  {
    const auto table = table_.lock();
    const auto before = table->viewed();
    std::erase_if(table->views, [&](const View& view) { return view.viewer == id; });
    if (source_id) table->views.push_back({id, *std::move(source_id)});
    if (table->viewed() == before) return;
  }
  events_.emit("view:changed");
}

bool Connections::remove(ConnectionId id) {
  set_viewed_display(id, std::nullopt);
  const auto table = table_.lock();
  const auto removed = table->entries.extract(id);
  return std::ranges::none_of(table->entries,
                              [&](const auto& other) { return other.second.client_id == removed.mapped().client_id; });
}

}  // namespace velnor::hub
