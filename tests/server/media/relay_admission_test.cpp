#include "server/support/media_fixture.hpp"
#include "server/support/relay_client.hpp"
#include "webrtc/support/remote_peer.hpp"

namespace velnor::server {
namespace {

using namespace testing;
using protocol::Channel;

class RelayAdmission : public MediaFixture {
 protected:
  /// Authenticates over the control channel of a new relay session's lobby peer.
  void authenticate(const hub::AuthRequest& device) {
    client_.emplace(server_->sessions(), protocol::IceServers{});
    client_->send(protocol::client::WebrtcAnswer{remote_.answer(text_of(client_->expect("webrtc-offer")["sdp"]))});
    client_->send(protocol::client::Ping{"open"});
    remote_.expect(Channel::control, "pong");
    remote_.send(Channel::control,
                 one_frame(protocol::client::Auth{device.client_id, device.token, device.protocol_version}));
  }

  RemotePeer remote_;
  std::optional<RelayClient> client_;
};

TEST_F(RelayAdmission, StateEndsWithATokenForTheRelay) {
  authenticate(trusted_device(hub_));
  remote_.expect(Channel::control, "keymap-state");
  EXPECT_FALSE(text_of(remote_.expect(Channel::control, "broker-token")["token"]).empty());
}

TEST_F(RelayAdmission, RefusalArrivesBeforeThePeerIsDropped) {
  authenticate({"nobody", "token", protocol::kProtocolVersion});
  EXPECT_EQ(remote_.expect(Channel::control, "auth-result")["reason"], "unknown-client");
  EXPECT_TRUE(eventually([&] {
    clock_.advance(100ms);
    return server_->sessions().count() == 0;
  }));
}

}  // namespace
}  // namespace velnor::server
