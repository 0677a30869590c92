#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"
#include "server/transport.hpp"

namespace velnor::server {

/// Where a client that reconnects meets its parked session. Any thread may use it.
class ResumeTable {
 public:
  /// `wake` is called once a transport has arrived.
  void register_resume(const std::string& token, std::function<void()> wake);

  /// Takes the transport if a session waits under the token and has not been given one yet.
  bool hand_over(const std::string& token, std::unique_ptr<Transport>& transport);

  bool has_arrived(const std::string& token) const;

  /// Ends the wait, and gives the transport that arrived, if one did.
  std::unique_ptr<Transport> unregister_resume(const std::string& token);

 private:
  struct Slot {
    std::function<void()> wake;
    std::unique_ptr<Transport> arrived;
  };

  Guarded<std::map<std::string, Slot>> slots_;
};

}  // namespace velnor::server
