#pragma once

#include "server/session/actor.hpp"

namespace velnor::server {

/// Which source the client views: it lists and selects sources, takes the viewed one away when it is unshared or
/// unplugged, and mirrors its saved areas.
class Viewing final : public Feature {
 public:
  explicit Viewing(SessionActor& session);

 private:
  bool is_allowed(const std::string& source_id) const;
  Task<> select(std::optional<std::string> source_id);
  Task<Result<void, protocol::SourceErrorReason>> start(std::string source_id);
  Task<> check_still_shared();
  Task<> follow_displays();
  Task<> store_areas(protocol::client::SetSavedAreas request);
  void send_areas();

  SessionActor& session_;
};

}  // namespace velnor::server
