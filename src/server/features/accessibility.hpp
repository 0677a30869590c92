#pragma once

#include "ax/services.hpp"
#include "server/feature.hpp"

namespace velnor::server {

/// Lets a client read the interface of a source and act on it, and find what its drawings can be attached to. While the
/// client views the source whose tree, or whose attach targets, it last asked for, it is sent them anew as they change.
class AccessibilityFeature final : public Feature {
 public:
  AccessibilityFeature(Session& session, ax::Services& ax);
  ~AccessibilityFeature() override;

  Task<> view_changed() override;
  Task<> release(std::string client_id, bool last_session) override;

 private:
  Task<> on_tree_request(protocol::client::RequestAxTree request);
  Task<> on_action(protocol::client::RequestAxAction request);
  Task<> on_menu_request(protocol::client::RequestAxMenu request);
  Task<> on_close_menu(protocol::client::CloseAxMenu request);
  Task<> on_attach_targets_request(protocol::client::RequestAttachTargets request);
  Task<> on_attach_bindings(protocol::client::AttachBindings request);
  Task<> on_attach_update(std::optional<ax::attach::Update> update);
  Task<> on_new_snapshot(std::optional<std::string> source);

  /// May ask the operator.
  bool permitted() const;
  bool may_attach() const;
  bool follows_viewed() const { return ax_source_ && ax_source_ == session_.viewed(); }
  bool attaches_viewed() const { return attach_source_ && attach_source_ == session_.viewed(); }
  void hold();
  void send_shifts();
  void send_tree(const std::string& source, ax::SnapshotPtr snapshot);
  Task<> send_attach_targets(std::string source, bool refetch);
  /// The client has that tree already.
  bool was_sent(const std::string& source, const ax::Snapshot& snapshot) const;

  Session& session_;
  ax::Services& ax_;
  Broadcast<std::vector<hub::WindowShift>>::Receiver shifts_;
  std::optional<std::string> ax_source_;
  std::optional<std::string> held_source_;
  ax::Interest interest_;
  std::optional<std::string> attach_source_;
  std::optional<std::string> attach_held_;
  ax::Interest attach_interest_;
  const ax::attach::Subscriber attach_key_;
  struct Sent {
    std::string source;
    ax::SnapshotPtr snapshot;
  } sent_;
};

}  // namespace velnor::server
