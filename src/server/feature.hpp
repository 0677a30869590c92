#pragma once

#include <functional>
#include <memory>

#include "server/session.hpp"

namespace velnor::server {

/// One thing that a session can do for its client, with its own state, messages and teardown.
///
/// Its constructor says what it wants to hear of, through `Session::on`, `watch` and `every`. Those handlers and the
/// hooks below run one at a time on the session's strand, each to its end, so a feature needs no lock. It is built for
/// every socket, a stranger's too: whatever costs something starts in `admitted`.
///
/// Hooks are called in the order in which the features were given, and features are destroyed in the reverse order.
class Feature {
 public:
  Feature() = default;
  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;
  virtual ~Feature() = default;

  /// The session has a client id that it didn't have before, and the host's state has been sent.
  virtual Task<> admitted() { co_return; }

  /// `Session::viewed` changed. It passes through none between any two sources.
  virtual Task<> view_changed() { co_return; }

  /// The client may see the source that it selected, and its peer is about to start on it.
  virtual Task<> selecting([[maybe_unused]] std::string source_id) { co_return; }
  /// That peer did not start, and nothing is viewed.
  virtual Task<> select_failed() { co_return; }

  /// The admitted client has a new peer, so what was under way on the old one's channels is lost.
  virtual Task<> peer_started() { co_return; }

  /// The client's socket has dropped. The session handles nothing more until the client is back, or it ends.
  virtual Task<> parked() { co_return; }

  /// The host switch of a resource was set; for the terminal and virtual monitors, also that they came or went. The
  /// session then sends the resource's state.
  virtual Task<> switch_changed(protocol::Resource) { co_return; }

  /// Someone's permissions changed, perhaps this client's. The session then sends every state.
  virtual Task<> permissions_changed() { co_return; }

  /// The client has left this session: it ends, or is about to serve another id. Let go of what the session holds. What
  /// belongs to the client id goes only with its `last_session`: a reloaded page is back before its old session ends.
  virtual Task<> release([[maybe_unused]] std::string client_id, [[maybe_unused]] bool last_session) { co_return; }
};

using FeatureFactory = std::function<std::unique_ptr<Feature>(Session&)>;

/// Builds `F(session, services...)` for each session. The services must outlive the sessions.
template <class F, class... Services>
FeatureFactory feature(Services&... services) {
  return [&services...](Session& session) { return std::make_unique<F>(session, services...); };
}

}  // namespace velnor::server
