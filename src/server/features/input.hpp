#pragma once

#include "input/services.hpp"
#include "server/feature.hpp"

namespace velnor::server {

/// Lets a permitted client drive the pointer and the keyboard, and bring a shared window to the front. It never
/// answers. Whatever the client holds down is released when its permission, its source or its connection goes.
class InputFeature final : public Feature {
 public:
  InputFeature(Session& session, input::InputServices& services);

  Task<> admitted() override;
  Task<> view_changed() override;
  Task<> parked() override;
  Task<> switch_changed(protocol::Resource resource) override;
  Task<> permissions_changed() override;
  Task<> release(std::string client_id, bool last_session) override;

 private:
  template <class Message>
  void on_pointer();
  /// May put the question to the operator, and says no meanwhile.
  bool may_inject();
  void stop_unless_permitted();
  void bring_to_front(std::string source_id);

  Session& session_;
  input::InputServices& services_;
  /// Exists while a client is admitted.
  std::unique_ptr<input::InputSink> sink_;
};

}  // namespace velnor::server
