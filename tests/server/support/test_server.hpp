#pragma once

#include "capture/screen_services.hpp"
#include "hub/support/test_hub.hpp"
#include "server/lan/lan_server.hpp"
#include "server/sessions.hpp"
#include "server/support/test_client.hpp"

namespace velnor::testing {

/// All that sessions stand on, with the real desktop. Declare it first, then the services that your features need, then
/// the `TestServer`.
struct TestHost {
  explicit TestHost(Clock& clock);

  /// Shares these sources and no others.
  void share(std::vector<std::string> source_ids);
  /// The source id of the first display.
  std::string display();

  TestHub hub;
  capture::ScreenServices screen;
  Runtime runtime;
};

/// A running server on a loopback port, whose web client is one page, "the client":
/// `TestServer server{host, {server::feature<Mine>(service)}};`
class TestServer {
 public:
  explicit TestServer(TestHost& host, std::vector<server::FeatureFactory> features = {});

  std::uint16_t port() const { return lan_.port(); }
  server::Sessions& sessions() { return sessions_; }

  /// A client that has read its welcome.
  TestClient connect() const;
  /// A client that is admitted and has read the host's state: a new trusted device, or the one given.
  TestClient admit() const;
  TestClient admit(const hub::AuthRequest& credentials) const;

 private:
  fsutil::TempDir client_dir_;
  server::Sessions sessions_;
  server::LanServer lan_;
};

}  // namespace velnor::testing
