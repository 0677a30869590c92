#include "drawing/overlays.hpp"

#include "capture/support/fake_desktop.hpp"
#include "drawing/overlay_sink.hpp"
#include "hub/devices/connections.hpp"
#include "hub/settings/settings.hpp"
#include "hub/settings/switches.hpp"
#include "hub/support/test_hub.hpp"
#include "support/manual_clock.hpp"

namespace velnor::drawing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

/// A window as the reconcile left it.
struct Placed {
  std::string title;
  std::string page;
  Rect frame;
  bool shown = false;
  int level = -1;
  bool ignores_mouse = false;
  /// Every `set_ignores_mouse`, in order.
  std::vector<bool> ignores_mouse_calls;
  bool is_protected = false;
  std::string below;
  int frames_set = 0;
  bool keys = false;
  bool small_repaints = false;
  bool small_changes = false;
};

/// What a trail window was last asked to be and to show.
struct Trailed {
  Rect frame;
  bool shown = false;
  std::string below;
  std::vector<platform::TrailSegment> segments;
  std::array<std::uint8_t, 3> color{};
};

class FakeTrail final : public platform::TrailWindow {
 public:
  FakeTrail(std::map<std::string, Trailed, std::less<>>& trails, std::string name)
      : trails_(trails), name_(std::move(name)) {
    trails_[name_];
  }
  ~FakeTrail() override { trails_.erase(name_); }
  void set_frame(Rect frame) override { trailed().frame = frame; }
  void set_shown(bool shown, const platform::PageWindow* above) override {
    trailed().shown = shown;
    trailed().below = above ? above->label() : "";
  }
  void show_segments(std::vector<platform::TrailSegment> segments, std::array<std::uint8_t, 3> color) override {
    trailed().segments = std::move(segments);
    trailed().color = color;
  }
  bool visible() const override { return trails_.at(name_).shown; }
  std::optional<platform::WindowNumber> number() const override { return std::nullopt; }

 private:
  Trailed& trailed() { return trails_.at(name_); }

  std::map<std::string, Trailed, std::less<>>& trails_;
  std::string name_;
};

class FakeShell;

class FakeWindow final : public platform::PageWindow {
 public:
  FakeWindow(FakeShell& shell, platform::WindowSpec spec, platform::WindowNumber number);
  ~FakeWindow() override;

  void present() override { placed().shown = true; }
  void hide() override { placed().shown = false; }
  Rect frame() const override { return {}; }
  void move_to(Point top_left) override {
    placed().frame.x = top_left.x;
    placed().frame.y = top_left.y;
  }
  void run_script(std::string) override {}
  const std::string& label() const override { return label_; }
  bool visible() const override;
  std::optional<platform::WindowNumber> number() const override { return number_; }
  void send(std::string_view name, const json::Raw& payload) override;
  void set_frame(Rect frame) override {
    placed().frame = frame;
    ++placed().frames_set;
  }
  void show_without_focus() override { placed().shown = true; }
  void set_level(int level) override { placed().level = level; }
  void set_ignores_mouse(bool ignores) override {
    placed().ignores_mouse = ignores;
    placed().ignores_mouse_calls.push_back(ignores);
  }
  void set_input_region(std::span<const Rect>) override {}
  void order_below(const PageWindow& other) override { placed().below = other.label(); }
  void set_takes_keys(bool on) override { placed().keys = on; }
  void set_protected(bool on) override { placed().is_protected = on; }
  void set_title(const std::string&) override {}
  double scale_factor() const override { return 1; }
  Rect placement() const override { return {}; }
  void set_placement(Rect) override {}
  bool focused() const override { return false; }
  Result<> start_drag(platform::Drag, std::function<void(bool)>) override { return {}; }

 private:
  Placed& placed();

  FakeShell& shell_;
  std::string label_;
  platform::WindowNumber number_;
};

/// The test's thread is the main thread: posted jobs wait for `run_posted`.
class FakeShell final : public platform::Shell {
 public:
  void run(Handlers) override {}
  void quit() override {}
  void post(std::move_only_function<void()> job) override { posted_.lock()->push_back(std::move(job)); }
  void run_posted() {
    while (true) {
      auto jobs = posted_.exchange({});
      if (jobs.empty()) return;
      for (auto& job : jobs) job();
    }
  }
  void emit(std::string_view, const json::Raw&) override {}
  void send_to(std::string_view label, std::string_view name, const json::Raw& payload) override {
    if (windows.contains(label)) events.push_back(fmt::format("{} {} {}", label, name, payload.text));
  }
  void send_to_prefix(std::string_view prefix, std::string_view name, const json::Raw& payload) override {
    for (const auto& [label, placed] : windows) {
      if (label.starts_with(prefix)) send_to(label, name, payload);
    }
  }
  Result<std::unique_ptr<platform::PageWindow>> open_window(platform::WindowSpec spec) override {
    EXPECT_EQ(spec.kind, platform::WindowKind::overlay);
    windows[spec.label] = {.title = spec.title,
                           .page = spec.page,
                           .small_repaints = spec.small_repaints,
                           .small_changes = spec.small_changes};
    return std::make_unique<FakeWindow>(*this, std::move(spec), ++opened);
  }
  Result<std::unique_ptr<platform::TrailWindow>> open_trail_window() override {
    return std::make_unique<FakeTrail>(trails, fmt::format("trail {}", ++trails_opened));
  }
  Result<std::unique_ptr<platform::Tray>> open_tray(platform::TraySpec) override {
    return std::unexpected(Error("no tray"));
  }
  void set_menu_bar(platform::MenuBar) override {}
  void set_menu_item(std::string_view, platform::MenuItemState) override {}
  void set_dock_visible(bool) override {}
  void set_dark_appearance(bool) override {}
  std::optional<Point> pointer_position() const override { return std::nullopt; }
  void serve_media(std::filesystem::path) override {}

  std::vector<std::string> labels() const {
    std::vector<std::string> open;
    for (const auto& entry : windows) open.push_back(entry.first);
    return open;
  }
  std::vector<std::string> take_events() { return std::exchange(events, {}); }

  std::map<std::string, Placed, std::less<>> windows;
  std::map<std::string, Trailed, std::less<>> trails;
  int trails_opened = 0;
  std::vector<std::string> events;
  platform::WindowNumber opened = 100;

 private:
  Guarded<std::vector<std::move_only_function<void()>>> posted_;
};

FakeWindow::FakeWindow(FakeShell& shell, platform::WindowSpec spec, platform::WindowNumber number)
    : shell_(shell), label_(std::move(spec.label)), number_(number) {}
FakeWindow::~FakeWindow() { shell_.windows.erase(label_); }
bool FakeWindow::visible() const { return shell_.windows.at(label_).shown; }
void FakeWindow::send(std::string_view name, const json::Raw& payload) { shell_.send_to(label_, name, payload); }
Placed& FakeWindow::placed() { return shell_.windows.at(label_); }

/// X tells of nothing: the tracker looks on its own tick.
class QuietWindowWatch final : public platform::WindowWatch {
 public:
  Result<Subscription> watch(platform::WindowNumber, std::function<void(platform::WindowChange)>) override {
    return Subscription();
  }
};

constexpr Rect kLeft{0, 0, 1000, 800};
constexpr Rect kRight{1000, 0, 1000, 800};
constexpr Rect kWindow{100, 100, 400, 300};

class OverlaysTest : public ::testing::Test {
 protected:
  OverlaysTest() {
    displays_.all = {{.number = 1, .bounds = kLeft, .pixel_width = 1000, .main = true},
                     {.number = 2, .bounds = kRight, .pixel_width = 1000}};
    windows_.add(4, kWindow);
    overlays_.set_tracker(&tracker_);
    logs_.set_shell(&shell_);
  }

  /// As a client that selected the source would.
  void view(std::optional<std::string> source) {
    connection_.set_viewed_display(std::move(source));
    overlays_.sync_overlays();
    shell_.run_posted();
  }

  /// Runs the main thread's jobs until `condition` holds.
  [[nodiscard]] bool settles(FunctionRef<bool()> condition) {
    return testing::eventually([&] {
      shell_.run_posted();
      return condition();
    });
  }

  testing::ManualClock clock_;
  testing::TestHub hub_{clock_};
  hub::Connection connection_ = testing::connect_client(hub_, testing::trusted_device(hub_));
  testing::FakeDisplays displays_;
  testing::FakeWindows windows_;
  testing::FakeCaptureBackend backend_{{{.id = "display:1"}, {.id = "display:2"}}};
  FakeShell shell_;
  QuietWindowWatch window_watch_;
  capture::Geometry geometry_{displays_, windows_};
  DrawingState state_;
  DrawLogs logs_{clock_, state_};
  Overlays overlays_{&shell_, hub_, geometry_, backend_, state_, logs_};
  Broadcast<std::string> window_moved_;
  window_track::Tracker tracker_{geometry_, window_watch_, overlays_, window_moved_};
};

TEST_F(OverlaysTest, AViewedDisplayGetsAProtectedClickThroughOverlayThatGoesWhenNothingWantsIt) {
  view("display:2");
  ASSERT_THAT(shell_.labels(), ElementsAre("overlay:display:2"));
  const Placed& overlay = shell_.windows.at("overlay:display:2");
  EXPECT_EQ(overlay.title, "Velnor Overlay");
  EXPECT_EQ(overlay.page, "overlay.html");
  EXPECT_EQ(overlay.frame, kRight);
  EXPECT_FALSE(overlay.shown) << "it has nothing to show yet";
  EXPECT_TRUE(overlay.is_protected);
  EXPECT_TRUE(overlay.ignores_mouse);
  EXPECT_EQ(overlay.level, platform::window_level::overlay);
  EXPECT_THAT(shell_.take_events(), ElementsAre(R"(overlay:display:2 overlay:editable {"on":false})"));
  EXPECT_EQ(state_.excluded_window_ids_for("display:2"), std::vector<platform::WindowNumber>{101});
  EXPECT_THAT(overlays_.overlay_rects(), ElementsAre(Pair("display:2", kRight)));

  view(std::nullopt);
  EXPECT_THAT(shell_.labels(), IsEmpty());
  EXPECT_THAT(overlays_.overlay_rects(), IsEmpty());
  EXPECT_THAT(state_.excluded_window_ids_for("display:2"), IsEmpty());
}

TEST_F(OverlaysTest, AnOverlayIsToldWhetherItIsEditableOnlyWhenThatChanges) {
  const auto told = [&] {
    std::vector<std::string> editable;
    for (auto& event : shell_.take_events()) {
      if (event.find(" overlay:editable ") != std::string::npos) editable.push_back(std::move(event));
    }
    return editable;
  };
  view("display:1");
  EXPECT_THAT(told(), ElementsAre(R"(overlay:display:1 overlay:editable {"on":false})"));
  view("display:1");
  EXPECT_THAT(told(), IsEmpty()) << "each telling makes the page read what it attaches to again";

  state_.start_session();
  view("display:1");
  EXPECT_THAT(told(), ElementsAre(R"(overlay:display:1 overlay:editable {"on":true})",
                                  R"(overlay:display:2 overlay:editable {"on":true})"));
  view("display:1");
  EXPECT_THAT(told(), IsEmpty());
  state_.end_session(false);
  view(std::nullopt);
  view("display:1");
  EXPECT_THAT(told(), ElementsAre(R"(overlay:display:1 overlay:editable {"on":false})"))
      << "a window made again is told afresh";
}

TEST_F(OverlaysTest, AnOverlayIsMappedOnlyWhileItShowsSomethingOrTakesThePointer) {
  view("display:1");
  const auto shown = [&] { return shell_.windows.at("overlay:display:1").shown; };
  ASSERT_FALSE(shown());
  EXPECT_TRUE(overlays_.has_overlay("display:1"));
  EXPECT_FALSE(overlays_.overlay_shown("display:1")) << "a capture asks it for nothing";

  // A client's pen, until its page has let its marks go.
  OverlaySink sink(&overlays_);
  sink.show("display:1");
  shell_.run_posted();
  shell_.take_events();
  sink.sync(protocol::client::DrawCursor{.x = 0.5, .y = 0.25});
  EXPECT_THAT(shell_.take_events(), ::testing::SizeIs(1)) << "the pen still reaches the page";
  shell_.run_posted();
  EXPECT_TRUE(shown());
  clock_.advance(std::chrono::seconds(3));
  sink.sync(protocol::client::DrawCursor{.x = 0.5, .y = 0.3});
  clock_.advance(std::chrono::seconds(3));
  shell_.run_posted();
  EXPECT_TRUE(shown()) << "the pen moved 3 s ago";
  clock_.advance(std::chrono::seconds(3));
  shell_.run_posted();
  EXPECT_FALSE(shown());

  // Committed ink, from the moment of its commit.
  logs_.commit_draw_ops("display:1",
                        testing::parse_json(R"([{"id":"b","fields":{"type":"pen","geometry":{},"z":1}}])"));
  shell_.run_posted();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(overlays_.overlay_shown("display:1"));
  logs_.commit_draw_ops("display:1", testing::parse_json(R"([{"id":"b","fields":{"deleted":true}}])"));
  state_.set_overlay_content("display:1", true);  // The page has not caught up yet.
  view("display:1");
  EXPECT_TRUE(shown());
  state_.set_overlay_content("display:1", false);
  view("display:1");
  EXPECT_FALSE(shown());

  // Drawing takes the pointer, on every display.
  state_.start_session();
  view("display:1");
  EXPECT_TRUE(shown());
  EXPECT_TRUE(shell_.windows.at("overlay:display:2").shown);
  state_.end_session(false);
  view("display:1");
  EXPECT_FALSE(shown());
}

TEST_F(OverlaysTest, ADrawingIsPresentWhenThePageOverTheViewedElseTheMainDisplayShowsOneAndDrawingIsOn) {
  ASSERT_TRUE(hub_.switches().set_drawing_enabled(true));
  state_.set_overlay_content("display:1", true);
  EXPECT_TRUE(overlays_.drawing_present()) << "nothing viewed: the main display";
  connection_.set_viewed_display("display:2");
  EXPECT_FALSE(overlays_.drawing_present()) << "another display's ink";
  state_.set_overlay_content("display:2", true);
  EXPECT_TRUE(overlays_.drawing_present());
  ASSERT_TRUE(hub_.switches().set_drawing_enabled(false));
  EXPECT_FALSE(overlays_.drawing_present());
}

TEST_F(OverlaysTest, LiveInkKeepsADisplaysOverlayAndAFrameAloneDoesNot) {
  logs_.commit_draw_ops(
      "display:1", testing::parse_json(R"([{"kind":"frame","id":"a","fields":{"type":"pen","geometry":{},"z":1}}])"));
  view(std::nullopt);
  EXPECT_THAT(shell_.labels(), IsEmpty());

  logs_.commit_draw_ops("display:1",
                        testing::parse_json(R"([{"id":"b","fields":{"type":"pen","geometry":{},"z":1}}])"));
  view(std::nullopt);
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay:display:1"));
  shell_.take_events();
  logs_.commit_draw_ops("display:1", testing::parse_json(R"([{"id":"b","fields":{"deleted":true}}])"));
  EXPECT_THAT(
      shell_.take_events(),
      ElementsAre(
          R"(overlay:display:1 overlay:ops {"epoch":1767225600000,"base":2,"ops":[{"fields":{"deleted":true},"id":"b"}]})"));
  view(std::nullopt);
  EXPECT_THAT(shell_.labels(), IsEmpty());
}

TEST_F(OverlaysTest, DrawingAddsGridsBelowEveryDisplaysOverlayAndADrawnPointerAddsPointers) {
  state_.start_session();
  view(std::nullopt);
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay-grid:display:1", "overlay-grid:display:2", "overlay:display:1",
                                           "overlay:display:2"));
  const Placed& grid = shell_.windows.at("overlay-grid:display:1");
  EXPECT_EQ(grid.title, "Velnor Grid");
  EXPECT_EQ(grid.page, "overlay-grid.html");
  EXPECT_EQ(grid.below, "overlay:display:1");
  EXPECT_TRUE(grid.is_protected);
  EXPECT_TRUE(grid.ignores_mouse);
  EXPECT_FALSE(grid.small_changes);
  EXPECT_FALSE(shell_.windows.at("overlay:display:1").ignores_mouse);

  EXPECT_TRUE(state_.set_pointer_kind("laser"));
  view(std::nullopt);
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay-pointer:display:1", "overlay-pointer:display:2",
                                           "overlay:display:1", "overlay:display:2"));
  const Placed& pointer = shell_.windows.at("overlay-pointer:display:2");
  EXPECT_EQ(pointer.level, platform::window_level::pointer);
  EXPECT_TRUE(pointer.is_protected);
  // It repaints only its small glyph; the drawing overlays are composed whole, and paint again what ink changed.
  EXPECT_TRUE(pointer.small_repaints);
  EXPECT_FALSE(pointer.small_changes);
  EXPECT_FALSE(shell_.windows.at("overlay:display:2").small_repaints);
  EXPECT_TRUE(shell_.windows.at("overlay:display:2").small_changes);
  EXPECT_TRUE(shell_.windows.at("overlay:display:2").ignores_mouse);
  EXPECT_THAT(state_.excluded_window_ids_for("display:2"), ::testing::SizeIs(2));

  state_.set_pointer_kind("os");
  view(std::nullopt);
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay:display:1", "overlay:display:2"));
}

TEST_F(OverlaysTest, AnOverlayThatTakesThePointerNeverLetsItThroughOnLaterPasses) {
  state_.start_session();
  view(std::nullopt);
  Placed& overlay = shell_.windows.at("overlay:display:1");
  ASSERT_FALSE(overlay.ignores_mouse);
  overlay.ignores_mouse_calls.clear();

  view(std::nullopt);
  state_.set_text_editing(true);
  overlays_.sync_overlays();
  std::atomic<bool> returned = false;
  std::jthread session([&] {
    overlays_.ensure_shown_blocking("display:1");
    returned = true;
  });
  ASSERT_TRUE(settles([&] { return returned.load(); }));
  EXPECT_THAT(overlay.ignores_mouse_calls, ::testing::Each(false)) << "a click in between would fall through";
  EXPECT_FALSE(overlay.ignores_mouse);
}

TEST_F(OverlaysTest, MovedWindowsAndAChangedWindowListMakeEveryOverlaysAttachmentsStale) {
  hub_.channels().window_moved.send("window:4");
  EXPECT_THAT(shell_.take_events(), IsEmpty());

  state_.start_session();
  view(std::nullopt);
  shell_.take_events();
  hub_.channels().window_moved.send("window:4");
  hub_.channels().windows_changed.send();
  EXPECT_THAT(
      shell_.take_events(),
      ElementsAre("overlay:display:1 overlay:attach-stale null", "overlay:display:2 overlay:attach-stale null",
                  "overlay:display:1 overlay:attach-stale null", "overlay:display:2 overlay:attach-stale null"));
}

TEST_F(OverlaysTest, AnAttachHintGoesToItsSourcesGridAlone) {
  state_.start_session();
  view(std::nullopt);
  shell_.take_events();
  AttachHintPayload hint{.rect = {1, 2, 3, 4}, .rungs = {{"Screen", "screen", {}}}, .index = 0, .phase = "hover"};
  overlays_.show_attach_hint("display:2", hint);
  overlays_.show_attach_hint("display:1", std::nullopt);
  EXPECT_THAT(shell_.take_events(),
              ElementsAre(R"(overlay-grid:display:2 overlay-grid:attach {"rect":{"x":1.0,"y":2.0,"w":3.0,"h":4.0},)"
                          R"("rungs":[{"name":"Screen","kind":"screen"}],"index":0,"phase":"hover"})",
                          "overlay-grid:display:1 overlay-grid:attach null"));
  EXPECT_EQ(overlays_.attach_hint("display:2"), hint);
  EXPECT_EQ(overlays_.attach_hint("display:1"), std::nullopt);
}

TEST_F(OverlaysTest, TypingTextGivesTheKeyboardToTheActiveOverlayAlone) {
  state_.start_session();
  state_.set_active_display("display:2");
  view(std::nullopt);
  state_.set_text_editing(true);
  overlays_.sync_overlays();
  shell_.run_posted();
  EXPECT_TRUE(shell_.windows.at("overlay:display:2").keys);
  EXPECT_FALSE(shell_.windows.at("overlay:display:1").keys);
  state_.set_text_editing(false);
  overlays_.sync_overlays();
  shell_.run_posted();
  EXPECT_FALSE(shell_.windows.at("overlay:display:2").keys);
}

TEST_F(OverlaysTest, CapturableWindowsLeaveTheGridInThePicture) {
  ASSERT_TRUE(hub_.settings().set_capturable_windows(true));
  state_.start_session();
  view("display:1");
  EXPECT_FALSE(shell_.windows.at("overlay-grid:display:1").is_protected);
  EXPECT_TRUE(shell_.windows.at("overlay:display:1").is_protected);
}

TEST_F(OverlaysTest, AWindowSourceStandsAloneFollowsItsWindowAndStaysHiddenWhileTheTrackerSaysSo) {
  for (const std::string source : {"display:1", "window:4"}) {
    logs_.commit_draw_ops(source, testing::parse_json(R"([{"id":"b","fields":{"type":"pen","geometry":{},"z":1}}])"));
  }
  view("window:4");
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay:window:4"));
  const auto overlay = [&]() -> const Placed& { return shell_.windows.at("overlay:window:4"); };
  ASSERT_TRUE(settles([&] { return tracker_.visible("window:4") == true; }));
  EXPECT_TRUE(overlay().shown);

  windows_.all[0].on_screen = false;
  tracker_.poke();
  ASSERT_TRUE(settles([&] { return !overlay().shown; }));
  view("window:4");  // A later reconcile doesn't bring a minimised window's overlay back.
  EXPECT_FALSE(overlay().shown);
  windows_.all[0].on_screen = true;
  tracker_.poke();
  ASSERT_TRUE(settles([&] { return overlay().shown; }));

  shell_.windows.at("overlay:window:4").level = -1;
  overlays_.reposition("window:4", {200, 100, 400, 300});
  shell_.run_posted();
  EXPECT_EQ(overlay().frame, (Rect{200, 100, 400, 300}));
  EXPECT_EQ(overlay().level, -1);  // Still on the same display.
  overlays_.reposition("window:4", {1200, 100, 400, 300});
  shell_.run_posted();
  EXPECT_EQ(overlay().level, platform::window_level::overlay);
  EXPECT_THAT(overlays_.overlay_rects(), ElementsAre(Pair("window:4", Rect{1200, 100, 400, 300})));
  overlays_.reposition("window:5", kWindow);
  shell_.run_posted();
  EXPECT_THAT(overlays_.overlay_rects(), ::testing::SizeIs(1));

  // Half of it covered by another window.
  shell_.take_events();
  windows_.all.insert(windows_.all.begin(),
                      {.number = 8, .bounds = {100, 100, 200, 300}, .frame = {100, 100, 200, 300}, .on_screen = true});
  tracker_.poke();
  ASSERT_TRUE(settles([&] { return !shell_.events.empty(); }));
  EXPECT_THAT(shell_.take_events(),
              ElementsAre(R"(overlay:window:4 overlay:clip {"rects":[{"x":200.0,"y":0.0,"w":200.0,"h":300.0}]})"));
  EXPECT_EQ(json::write(overlays_.clip_payload("window:4")), R"({"rects":[{"x":200.0,"y":0.0,"w":200.0,"h":300.0}]})");
  EXPECT_EQ(json::write(overlays_.clip_payload("window:5")), R"({"rects":null})");

  view("display:1");
  EXPECT_EQ(tracker_.visible("window:4"), std::nullopt);
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay:display:1"));
}

TEST_F(OverlaysTest, LoweringReLevelsOnlyWhenTheFirstReasonComesOrTheLastGoes) {
  state_.start_session();
  view("display:1");
  state_.set_pointer_kind("arrowhead");
  state_.pick_tool("pen");
  view("display:1");
  const auto level = [&](std::string_view label) { return shell_.windows.at(std::string(label)).level; };
  overlays_.set_lowered(lowered::capture_window, true);
  shell_.run_posted();
  EXPECT_EQ(level("overlay:display:1"), platform::window_level::lowered);
  EXPECT_EQ(level("overlay-grid:display:1"), platform::window_level::lowered);
  EXPECT_EQ(level("overlay-pointer:display:1"), platform::window_level::pointer);

  shell_.windows.at("overlay:display:1").level = -1;
  overlays_.set_lowered(lowered::operator_asked, true);
  shell_.run_posted();
  overlays_.set_lowered(lowered::capture_window, false);
  shell_.run_posted();
  EXPECT_EQ(level("overlay:display:1"), -1);
  overlays_.set_lowered(lowered::operator_asked, false);
  shell_.run_posted();
  EXPECT_EQ(level("overlay:display:1"), platform::window_level::overlay);
}

TEST_F(OverlaysTest, ADrawnPointerGoesWhereTheMouseIsAboveATrailOverItsDisplay) {
  state_.set_pointer_kind("laser");
  view(std::nullopt);
  ASSERT_EQ(shell_.trails.size(), 2u) << "one below the pointer of each display";
  for (const auto& [name, trail] : shell_.trails) {
    EXPECT_TRUE(trail.shown) << name;
    EXPECT_EQ(trail.frame, trail.below == "overlay-pointer:display:1" ? kLeft : kRight) << name;
  }
  const auto pointer = [&](int display) -> const Placed& {
    return shell_.windows.at(fmt::format("overlay-pointer:display:{}", display));
  };
  const auto trail_of = [&](int display) -> const Trailed& {
    const auto below = fmt::format("overlay-pointer:display:{}", display);
    return std::ranges::find(shell_.trails, below, [](const auto& entry) { return entry.second.below; })->second;
  };
  EXPECT_FALSE(pointer(2).shown) << "nothing is known yet of where the mouse is";

  // The window goes, its glyph in the middle of it, where the mouse is; its page is not told to draw anew.
  overlays_.show_pointer("display:2", Point{1250, 40});
  shell_.run_posted();
  EXPECT_TRUE(pointer(2).shown);
  EXPECT_EQ(pointer(2).frame, (Rect{1194, -16, 112, 112}));
  EXPECT_EQ(pointer(2).level, platform::window_level::pointer);
  overlays_.show_pointer("display:2", Point{1300, 60});
  shell_.run_posted();
  EXPECT_EQ(pointer(2).frame, (Rect{1244, 4, 112, 112}));
  view(std::nullopt);
  EXPECT_EQ(pointer(2).frame, (Rect{1244, 4, 112, 112})) << "a later pass leaves it where the mouse is";
  EXPECT_TRUE(pointer(2).shown);

  // The trail takes the colour of the last style that names one as the pages' ink does in hexadecimal.
  const std::vector<platform::TrailSegment> parts{{.from = {250, 40}, .to = {300, 60}, .width = 10, .opacity = 0.5}};
  overlays_.show_trail("display:2", parts);
  shell_.run_posted();
  EXPECT_EQ(trail_of(2).segments, parts);
  EXPECT_EQ(trail_of(2).color, (std::array<std::uint8_t, 3>{0xff, 0x2d, 0x55}));
  overlays_.control_all(testing::parse_json(R"({"kind":"style","style":{"color":"#00ff80"}})"));
  overlays_.control_all(testing::parse_json(R"({"kind":"style","style":{"color":"blue"}})"));
  overlays_.show_trail("display:2", {});
  shell_.run_posted();
  EXPECT_THAT(trail_of(2).segments, IsEmpty());
  EXPECT_EQ(trail_of(2).color, (std::array<std::uint8_t, 3>{0x00, 0xff, 0x80}));
  EXPECT_THAT(trail_of(1).segments, IsEmpty()) << "the other display's trail is not touched";

  // The mouse leaves the display.
  overlays_.show_pointer("display:2", std::nullopt);
  shell_.run_posted();
  EXPECT_FALSE(pointer(2).shown);

  state_.set_pointer_kind("os");
  view(std::nullopt);
  EXPECT_THAT(shell_.trails, IsEmpty());
}

TEST_F(OverlaysTest, ControlsReachOverlaysAndPointersAndTheLastStyleIsKept) {
  state_.set_pointer_kind("laser");
  view("display:1");
  shell_.take_events();
  EXPECT_EQ(json::write(overlays_.pointer_state()), R"({"pointer":"laser","style":null})");

  overlays_.control_all(testing::parse_json(R"({"kind":"style"})"));
  overlays_.control_all(testing::parse_json(R"({"kind":"tool","style":"ignored"})"));
  EXPECT_EQ(json::write(overlays_.pointer_state()), R"({"pointer":"laser","style":null})");
  overlays_.control_all(testing::parse_json(R"({"kind":"style","style":{"color":"#f00"}})"));
  EXPECT_EQ(json::write(overlays_.pointer_state()), R"({"pointer":"laser","style":{"color":"#f00"}})");
  EXPECT_EQ(shell_.take_events().size(), 3u * 4);  // Two displays, an overlay and a pointer on each.

  overlays_.control_active(testing::parse_json(R"({"kind":"undo"})"));
  EXPECT_THAT(shell_.take_events(), ElementsAre(R"(overlay:display:1 overlay:control {"kind":"undo"})"));
}

TEST_F(OverlaysTest, ASinkSyncsOnlyWhenItsSourceChangesAndMirrorsTheClientsPen) {
  connection_.set_viewed_display("display:1");
  {
    OverlaySink sink(&overlays_);
    sink.show("display:1");
    shell_.run_posted();
    EXPECT_THAT(shell_.labels(), ElementsAre("overlay:display:1"));
    shell_.take_events();
    shell_.windows.at("overlay:display:1").frames_set = 0;
    sink.show("display:1");
    shell_.run_posted();
    EXPECT_EQ(shell_.windows.at("overlay:display:1").frames_set, 0);

    sink.sync(protocol::client::DrawCursor{.x = 0.5, .y = 0.25});
    sink.sync(protocol::client::DrawProvisional{testing::parse_json(R"({"<b>":"<i>"})")});
    EXPECT_THAT(
        shell_.take_events(),
        ElementsAre(
            R"(overlay:display:1 overlay:cursor {"x":0.5,"y":0.25,"kind":null,"down":false,"color":null,"pressure":null})",
            R"(overlay:display:1 overlay:provisional {"<b>":"<i>"})"));
    connection_.set_viewed_display(std::nullopt);
  }
  shell_.run_posted();
  EXPECT_THAT(shell_.labels(), IsEmpty());  // Dropping the sink hid it.
}

TEST_F(OverlaysTest, EnsuringAnOverlayBeforeACaptureRegistersItsWindow) {
  std::atomic<bool> returned = false;
  std::jthread session([&] {
    overlays_.ensure_shown_blocking("display:2");
    returned = true;
  });
  ASSERT_TRUE(settles([&] { return returned.load(); }));
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay:display:2"));
  EXPECT_THAT(state_.excluded_window_ids_for("display:2"), ::testing::SizeIs(1));
  EXPECT_THAT(overlays_.overlay_rects(), ElementsAre(Pair("display:2", kRight)));
  overlays_.ensure_shown_blocking("display:9");  // Gone: returns at once.
  shell_.run_posted();
  EXPECT_THAT(shell_.labels(), ElementsAre("overlay:display:2"));
}

TEST_F(OverlaysTest, OutlinesShowWhatWasStoredAndGuidesGoOutOnlyWhenChanged) {
  EXPECT_EQ(json::write(overlays_.record_outline_region()), "null");
  overlays_.show_record_outline("display:2", {0.1, 0.2, 0.5, 0.5});
  shell_.run_posted();
  ASSERT_THAT(shell_.labels(), ElementsAre("record-outline:display:2"));
  EXPECT_EQ(shell_.windows.at("record-outline:display:2").title, "Velnor Recording Area");
  EXPECT_EQ(shell_.windows.at("record-outline:display:2").frame, kRight);
  overlays_.show_record_outline("display:9", {0, 0, 1, 1});
  shell_.run_posted();
  EXPECT_EQ(overlays_.record_outline_region(), (Rect{0, 0, 1, 1}));
  overlays_.hide_record_outline();
  shell_.run_posted();
  EXPECT_THAT(shell_.labels(), IsEmpty());
  EXPECT_EQ(overlays_.record_outline_region(), std::nullopt);

  overlays_.update_scroll_guide({.covered = 10});
  EXPECT_EQ(overlays_.scroll_guide(), std::nullopt);
  overlays_.show_scroll_outline("display:1", {.covered = 10, .covered_from = "top"});
  shell_.run_posted();
  shell_.take_events();
  overlays_.update_scroll_guide({.covered = 10, .covered_from = "top"});
  EXPECT_THAT(shell_.take_events(), IsEmpty());
  overlays_.update_scroll_guide({.covered = 20, .covered_from = "top", .go = "down"});
  EXPECT_THAT(shell_.take_events(), ::testing::SizeIs(1));
  overlays_.hide_scroll_outline();
  shell_.run_posted();
  EXPECT_THAT(shell_.labels(), IsEmpty());
}

}  // namespace
}  // namespace velnor::drawing
