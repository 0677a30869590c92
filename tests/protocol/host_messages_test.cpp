#include "protocol/host_messages.hpp"

#include <cmath>

#include "support/testing.hpp"

namespace velnor::protocol {
namespace {

using namespace host;

constexpr Frame kFrame{1, 2, 3, 4};

AxNode full_node() {
  return {"0",
          "AXSlider",
          "sub",
          "ident",
          "label",
          "app",
          "5",
          1,
          0,
          9,
          "⌘S",
          false,
          kFrame,
          {"AXPress"},
          false,
          true,
          true,
          true,
          {{"0/0", "AXGroup"}},
          true,
          7};
}

TEST(HostMessages, EveryOneIsWrittenAsClientsExpect) {
  const std::pair<HostMessage, std::string_view> cases[] = {
      {Welcome{"h", "Desk"}, R"("welcome","hostId":"h","hostName":"Desk","protocolVersion":1)"},
      {Pong{"a", -1}, R"("pong","id":"a","ts":-1)"},
      {HostProof{"h", "Desk", "f", "s"},
       R"("host-proof","hostId":"h","hostName":"Desk","fingerprint":"f","signature":"s","protocolVersion":1)"},
      {PairResult{.grant = PairGrant{"c", "t", "h", "Desk", "k"}},
       R"("pair-result","grant":{"clientId":"c","token":"t","hostId":"h","hostName":"Desk","hostPublicKey":"k"})"},
      {PairResult{.reason = PairRejectReason::rate_limited}, R"("pair-result","reason":"rate-limited")"},
      {AuthResult{AuthStatus::pending}, R"("auth-result","status":"pending")"},
      {AuthResult{AuthStatus::rejected, AuthRejectReason::protocol_mismatch, "n"},
       R"("auth-result","status":"rejected","reason":"protocol-mismatch","name":"n")"},
      {ResumeToken{"t"}, R"("resume-token","token":"t")"},
      {Resumed{}, R"("resumed")"},
      {Sources{{{"display:1", MediaSourceKind::display, "D", 4, 3},
                {"window:2", MediaSourceKind::window, "W", 2, 1, "A", 2, 1}}},
       R"("sources","sources":[{"id":"display:1","kind":"display","title":"D","width":4,"height":3},)"
       R"({"id":"window:2","kind":"window","title":"W","width":2,"height":1,"app":"A","contentWidth":2.0,)"
       R"("contentHeight":1.0}])"},
      {AxTree{"s"}, R"("ax-tree","sourceId":"s","root":null)"},
      {AxTree{"s", kFrame, full_node()},
       R"("ax-tree","sourceId":"s","captureRect":[1.0,2.0,3.0,4.0],"root":{"id":"0","role":"AXSlider","subrole":"sub",)"
       R"("identifier":"ident","label":"label","app":"app","value":"5","valueLen":1,"min":0.0,"max":9.0,)"
       R"("shortcut":"⌘S","checked":false,"frame":[1.0,2.0,3.0,4.0],"actions":["AXPress"],"enabled":false,)"
       R"("focused":true,"selected":true,"covered":true,"children":[{"id":"0/0","role":"AXGroup"}],)"
       R"("truncated":true,"childCount":7})"},
      {AxMenu{"s", "n"}, R"("ax-menu","sourceId":"s","nodeId":"n","root":null)"},
      {AttachTargets{"s"}, R"("attach-targets","sourceId":"s","root":null)"},
      {AttachTargets{"s", {}, AttachNode{"e", AttachKind::element, "r", "l", "a", kFrame, true}, true},
       R"("attach-targets","sourceId":"s","root":{"id":"e","kind":"element","role":"r","label":"l","app":"a",)"
       R"("frame":[1.0,2.0,3.0,4.0],"covered":true},"axReady":true)"},
      {AttachPoses{"s"}, R"("attach-poses","sourceId":"s","poses":[])"},
      {AttachPoses{"s", {{"e", kFrame, std::vector{kFrame}}}, {"g"}},
       R"("attach-poses","sourceId":"s","poses":[{"id":"e","frame":[1.0,2.0,3.0,4.0],"clip":[[1.0,2.0,3.0,4.0]]}],)"
       R"("gone":["g"])"},
      {LayoutShift{"s", {{7, 1.5, -2}}}, R"("layout-shift","sourceId":"s","shifts":[[7,1.5,-2.0]])"},
      {SourceError{SourceErrorReason::capture_failed, "s"},
       R"("source-error","reason":"capture-failed","sourceId":"s")"},
      {WebrtcOffer{"v=0", 2}, R"("webrtc-offer","sdp":"v=0","epoch":2)"},
      {WebrtcIce{"c", 1, 2}, R"("webrtc-ice","candidate":"c","sdpMLineIndex":1,"epoch":2)"},
      {InputState{{true}}, R"("input-state","enabled":true)"},
      {InputFocus{true, FocusRect{1, 2, 3, 4}},
       R"("input-focus","focused":true,"rect":{"x":1.0,"y":2.0,"w":3.0,"h":4.0})"},
      {PermissionResult{Resource::record_camera}, R"("permission-result","resource":"record-camera","allowed":false)"},
      {DrawingState{{true, true}}, R"("drawing-state","enabled":true,"ask":true)"},
      {ForegroundState{}, R"("foreground-state","enabled":false)"},
      {CameraState{{.unavailable = "why"}}, R"("camera-state","enabled":false,"unavailable":"why")"},
      {AudioState{}, R"("audio-state","enabled":false)"},
      {AxState{}, R"("ax-state","enabled":false)"},
      {VirtualMonitorState{true, "s", "why"},
       R"("virtual-monitor-state","enabled":true,"sourceId":"s","unavailable":"why")"},
      {VirtualMonitorResult{"s", VirtualMonitorErrorReason::limit_reached},
       R"("virtual-monitor-result","sourceId":"s","reason":"limit-reached")"},
      {TerminalState{}, R"("terminal-state","enabled":false,"ask":false)"},
      {TerminalOpened{"t", 80, 24}, R"("terminal-opened","tabId":"t","cols":80,"rows":24)"},
      {TerminalOutput{"t", "YQ=="}, R"("terminal-output","tabId":"t","data":"YQ==")"},
      {TerminalOutput{"t", "", true}, R"("terminal-output","tabId":"t","data":"","replay":true)"},
      {TerminalExit{"t", -1, "e"}, R"("terminal-exit","tabId":"t","code":-1,"error":"e")"},
      {TerminalBusy{"t", "vi"}, R"("terminal-busy","tabId":"t","command":"vi")"},
      {TerminalSessions{{{"t", "detached", {}, 5}}},
       R"("terminal-sessions","sessions":[{"tabId":"t","state":"detached","command":null,"openedAt":5}])"},
      {TerminalTmux{{{"main", false, 2}}},
       R"("terminal-tmux","sessions":[{"name":"main","attached":false,"windows":2}])"},
      {QualityState{QualityPreset::data_saver, Tier::data_saver},
       R"("quality-state","preset":"dataSaver","effectiveTier":"dataSaver","adaptive":false)"},
      {RecordingState{}, R"("recording-state","status":"idle")"},
      {RecordingState{RecordingPhase::paused, "s", "then", NAN, 9, 4, Rect{1, 2, 3, 4}},
       R"("recording-state","status":"paused","sourceId":"s","startedAt":"then","durationSecs":null,"bytes":9,)"
       R"("timelapse":4.0,"region":{"x":1.0,"y":2.0,"width":3.0,"height":4.0})"},
      {SavedAreas{"s", {{"a", "n", "red", {1, 2, 3, 4}}}},
       R"("saved-areas","sourceId":"s","areas":[{"id":"a","name":"n","color":"red","x":1.0,"y":2.0,"width":3.0,)"
       R"("height":4.0}])"},
      {KeymapState{json::Object{}}, R"("keymap-state","keymap":{})"},
      {BrokerToken{"t", 5}, R"("broker-token","token":"t","exp":5)"},
      {DrawOps{"s", 1, 2, json::Array{}}, R"("draw-ops","source":"s","epoch":1,"base":2,"ops":[])"},
      {DrawProvisional{}, R"("draw-provisional","frame":null)"},
      {DrawTransform{1}, R"("draw-transform","frame":1)"},
      {HostPointer{}, R"("host-pointer","at":null)"},
      {HostPointer{Pair{0.5, 1}, "c", 2, "k"}, R"("host-pointer","at":[0.5,1.0],"cursor":"c","scale":2.0,"kind":"k")"},
      {HostMouse{"down", {0, 1}, Button::middle, 2, 3, 4, {}, Actor::operator_},
       R"("host-mouse","kind":"down","at":[0.0,1.0],"button":"middle","clicks":2,"dx":3.0,"dy":4.0,"mods":[],)"
       R"("by":"operator")"},
      {CursorImage{"c", "arrow", {16, 16}, {1, 2}, "data:"},
       R"("cursor-image","id":"c","name":"arrow","size_pt":[16.0,16.0],"hotspot":[1.0,2.0],"png":"data:")"},
      {NetworkDisallowed{}, R"("network-disallowed")"},
  };
  std::set<std::size_t> covered;
  for (const auto& [message, members] : cases) {
    EXPECT_EQ(write_host_message(message), fmt::format(R"({{"type":{}}})", members));
    covered.insert(message.index());
  }
  EXPECT_EQ(covered.size(), std::variant_size_v<HostMessage>);
}

}  // namespace
}  // namespace velnor::protocol
