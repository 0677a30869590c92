#include "server/support/test_server.hpp"

#include "platform/linux/screen_services.hpp"

namespace velnor::testing {
namespace {

fsutil::TempDir one_page_client() {
  fsutil::TempDir folder = temp_dir();
  must(fsutil::write_atomic(folder.path() / "index.html", "the client"));
  return folder;
}

}  // namespace

TestHost::TestHost(Clock& clock) : hub(clock), screen(hub, must(platform::open_screen_system())) {}

void TestHost::share(std::vector<std::string> source_ids) {
  must(screen.sources().set_shared_sources(std::move(source_ids)));
}

std::string TestHost::display() { return screen.sources().all_capturable_sources().at(0).id; }

TestServer::TestServer(TestHost& host, std::vector<server::FeatureFactory> features)
    : client_dir_(one_page_client()),
      sessions_({host.runtime, host.hub, host.screen.sources(), host.screen.geometry()}, std::move(features)),
      lan_(sessions_, must(net::Listener::bind({"127.0.0.1", 0})), client_dir_.path()) {}

TestClient TestServer::connect() const {
  TestClient client(port());
  client.expect("welcome");
  return client;
}

TestClient TestServer::admit() const { return admit(trusted_device(sessions_.host().hub)); }

TestClient TestServer::admit(const hub::AuthRequest& credentials) const {
  TestClient client = connect();
  client.log_in(credentials);
  return client;
}

}  // namespace velnor::testing
