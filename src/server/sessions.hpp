#pragma once

#include <stop_token>
#include <vector>

#include "base/async/task_scope.hpp"
#include "server/feature.hpp"
#include "server/session/resume_table.hpp"

namespace velnor::server {

/// Every client's session, whichever way the client came. Any thread may start one.
///
/// Destroying this ends them and waits for their teardown, so it goes before all that the features refer to, and not on
/// one of the runtime's threads.
class Sessions {
 public:
  /// Each session gets one of each of `features`, besides those that no session is without.
  Sessions(Host host, std::vector<FeatureFactory> features);
  ~Sessions();

  /// A client on the LAN, whose connection arrived on `local_ip`. With the token of a parked session it continues that
  /// one; otherwise a new session runs on `strand`.
  void handle_socket(std::unique_ptr<Transport> transport, const Strand& strand, std::string local_ip,
                     const std::optional<std::string>& resume_token);

  /// A client that the relay announced. The transport is destroyed when its session has ended.
  void run_broker_session(std::unique_ptr<Transport> transport, protocol::IceServers ice);

  const Host& host() const { return host_; }
  /// Those that are parked or being torn down count too.
  std::size_t count() const { return tasks_.size(); }

 private:
  Task<> run_session(Route route, std::unique_ptr<Transport> transport);

  const Host host_;
  const std::vector<FeatureFactory> features_;
  ResumeTable parked_;
  std::stop_source closing_;
  TaskScope tasks_;
};

}  // namespace velnor::server
