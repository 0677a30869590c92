#pragma once

#include "ax/services.hpp"
#include "server/feature.hpp"

namespace velnor::server {

/// Lets a client read the interface of a source and act on it. While the client views the source whose tree it last
/// asked for, it is sent every new tree.
class AccessibilityFeature final : public Feature {
 public:
  AccessibilityFeature(Session& session, ax::Services& ax);

  Task<> view_changed() override;
  Task<> release(std::string client_id, bool last_session) override;

 private:
  Task<> on_tree_request(protocol::client::RequestAxTree request);
  Task<> on_action(protocol::client::RequestAxAction request);
  Task<> on_menu_request(protocol::client::RequestAxMenu request);
  Task<> on_close_menu(protocol::client::CloseAxMenu request);
  Task<> on_new_snapshot(std::optional<std::string> source);

  /// May ask the operator.
  bool permitted() const;
  bool follows_viewed() const { return ax_source_ && ax_source_ == session_.viewed(); }
  void hold();
  void send_shifts();
  void send_tree(const std::string& source, ax::SnapshotPtr snapshot);
  /// The client has that tree already.
  bool was_sent(const std::string& source, const ax::Snapshot& snapshot) const;

  Session& session_;
  ax::Services& ax_;
  Broadcast<std::vector<hub::WindowShift>>::Receiver shifts_;
  std::optional<std::string> ax_source_;
  std::optional<std::string> held_source_;
  ax::Interest interest_;
  struct Sent {
    std::string source;
    ax::SnapshotPtr snapshot;
  } sent_;
};

}  // namespace velnor::server
