#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "hub/network/interfaces.hpp"
#include "hub/principal.hpp"

namespace velnor::hub {

class Events;

/// Later connections have higher ids.
enum class ConnectionId : std::uint64_t {};

/// The admitted connections. A client id can have several at once, as when a reloaded page is back before its old
/// session has ended. Sessions write here through their `Connection`.
class Connections {
 public:
  explicit Connections(Events& events) : events_(events) {}

  /// How the client's newest connection came; empty when the client is offline.
  std::optional<ConnectionVia> connected_via(const std::string& client_id) const;
  std::optional<PrincipalRef> principal_of(const std::string& client_id) const;
  /// Of the sources that clients are viewing, the one chosen last.
  std::optional<std::string> viewed_display() const;

  ConnectionId add(std::string client_id, PrincipalRef principal);
  void set_via(ConnectionId id, ConnectionVia via);
  void set_viewed_display(ConnectionId id, std::optional<std::string> source_id);
  /// Returns whether that was the last connection of its client id.
  bool remove(ConnectionId id);

 private:
  struct Entry {
    std::string client_id;
    PrincipalRef principal;
    std::optional<ConnectionVia> via = {};
  };
  struct View {
    ConnectionId viewer;
    std::string source_id;
  };
  struct Table {
    std::map<ConnectionId, Entry> entries;
    std::vector<View> views;  // Oldest first.
    std::uint64_t added = 0;

    std::optional<std::string> viewed() const;
  };

  Events& events_;
  Guarded<Table> table_;
};

}  // namespace velnor::hub
