#include <fmt/ranges.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "base/fsutil.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/utility.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/screen.hpp"
#include "platform/shell.hpp"
#include "platform/support/on_main.hpp"
#include "platform/support/root_pixels.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/connection.hpp"
#include "platform/linux/x11/requests.hpp"

namespace velnor::platform {
namespace {

using testing::Colour;
using ::testing::ElementsAre;
using testing::eventually;
using testing::must;
using ::testing::UnorderedElementsAre;

/// Half-transparent red, and a page that reports its label, its events and its keys back as commands.
constexpr std::string_view kPage = R"html(<!doctype html>
<html><body style="margin:0;background:transparent">
<div style="position:fixed;inset:0;background:rgba(255,0,0,0.5)"></div>
<script>
  const label = new URLSearchParams(location.search).get("label");
  const tell = (what) => window.velnor.invoke("report", JSON.stringify(what));
  tell({ loaded: label });
  addEventListener("velnor-event", (event) => tell({ event: event.detail.name, payload: event.detail.payload }));
  addEventListener("keydown", (event) => tell({ key: event.key }));
  addEventListener("mousedown", () => tell({ click: true }));
</script>
</body></html>)html";

/// Opaque green on the left, drawn by an element, and on the right by a canvas; both go on "clear".
constexpr std::string_view kClearingPage = R"html(<!doctype html>
<html><body style="margin:0;background:transparent">
<div id="box" style="position:fixed;left:0;top:0;width:50%;height:100%;background:#00ff00"></div>
<canvas id="canvas" width="150" height="200" style="position:fixed;right:0;top:0"></canvas>
<script>
  const label = new URLSearchParams(location.search).get("label");
  const pen = document.getElementById("canvas").getContext("2d");
  pen.fillStyle = "#00ff00";
  pen.fillRect(0, 0, 150, 200);
  addEventListener("velnor-event", (event) => {
    if (event.detail.name !== "clear") return;
    document.getElementById("box").remove();
    pen.clearRect(0, 0, 150, 200);
  });
  window.velnor.invoke("report", JSON.stringify({ loaded: label }));
</script>
</body></html>)html";

/// Hangs the first time that it loads in a view, and says so first; loads like the others after that. A ping moves it
/// to another part of itself, as Settings goes from section to section.
constexpr std::string_view kStallingPage = R"html(<!doctype html>
<html><body>
<script>
  const label = new URLSearchParams(location.search).get("label");
  const tell = (what) => window.velnor.invoke("report", JSON.stringify(what));
  if (!sessionStorage.getItem("stalled")) {
    sessionStorage.setItem("stalled", "yes");
    tell({ stalling: label });
    for (;;) {}
  }
  addEventListener("velnor-event", (event) => {
    if (event.detail.name !== "ping") return;
    location.hash = "#/later";
    tell({ answered: label });
  });
  if (location.hash) tell({ at: location.hash });
  tell({ loaded: label });
</script>
</body></html>)html";

/// Counts its starts in the view and says so; hangs for as many starts as the last number of its label says, so that
/// its load doesn't finish in them.
constexpr std::string_view kRestlessPage = R"html(<!doctype html>
<html><body>
<script>
  const label = new URLSearchParams(location.search).get("label");
  const tell = (what) => window.velnor.invoke("report", JSON.stringify(what));
  document.write(`<script src="/starts/${label.replaceAll(":", "-")}.js"></` + "script>");
</script>
<script>
  tell({ started: start });
  if (start <= Number(label.split(":").pop())) for (;;) {}
  addEventListener("velnor-event", (event) => tell({ event: event.detail.name }));
  tell({ loaded: label });
</script>
</body></html>)html";

/// Names the events that it listens to, and reports every event that reaches it all the same. "name" names one more,
/// "everything" adds a listener of its own, and "reload" loads it again.
constexpr std::string_view kNamingPage = R"html(<!doctype html>
<html><body>
<script>
  const label = new URLSearchParams(location.search).get("label");
  const tell = (what) => window.velnor.invoke("report", JSON.stringify(what));
  window.velnor.hear(["wanted", "name", "everything", "reload"]);
  window.velnor.listen(({ detail: { name, payload } }) => {
    if (name === "name") {
      window.velnor.hear([payload]);
      return tell({ named: payload });
    }
    if (name === "everything") {
      addEventListener("velnor-event", () => {});
      return tell({ everything: true });
    }
    if (name === "reload") return location.reload();
    tell({ event: name });
  });
  tell({ loaded: label });
</script>
</body></html>)html";

constexpr std::array kPages{EmbeddedFile{"test.html", kPage}, EmbeddedFile{"clearing.html", kClearingPage},
                            EmbeddedFile{"stalling.html", kStallingPage}, EmbeddedFile{"restless.html", kRestlessPage},
                            EmbeddedFile{"naming.html", kNamingPage}};

template <class T>
T must_have(std::optional<T> value) {
  if (!value) throw std::runtime_error("nothing where a value was expected");
  return *value;
}

struct Report {
  std::string window;
  std::string text;
  bool operator==(const Report&) const = default;
};

/// The shell runs on the test's own thread, as the main thread must be the one that opened it; the case itself runs on
/// another, and hands window work over with `on_main`.
class OverlayWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shell_ = must(open_shell({.name = "Overlay test", .pages = kPages, .protected_windows = &protected_})).release();
    // A restless page learns here which start it is at, from the times that the test has ended it. It can't count in
    // its own storage: what it writes there just before its process is ended can be lost with it.
    shell_->serve_files("starts", [](std::string_view name) -> std::optional<std::filesystem::path> {
      const auto file = starts_folder_.path() / name;
      const auto ended = ended_starts_.lock();
      const auto found = ended->find(name);
      must(fsutil::write_atomic(file,
                                fmt::format("const start = {};", (found == ended->end() ? 0 : found->second) + 1)));
      return file;
    });
  }
  static void TearDownTestSuite() { delete std::exchange(shell_, nullptr); }
  void SetUp() override { ended_starts_.lock()->clear(); }

  void drive(std::function<void()> scenario) {
    std::jthread driver([&] {
      const ScopeExit quit([this] { close_all(); });
      scenario();
    });
    shell_->run({.on_command =
                     [this](CommandCall call) {
                       reports_.lock()->push_back({call.window, call.arguments.value_or("")});
                       call.respond(json::Raw{});
                     },
                 .on_reopen = [](bool) {}});
  }

  template <class F>
  static auto on_main(F work) {
    return testing::on_main(*shell_, std::move(work));
  }

  void close_all() {
    std::function<bool()> clear = [this] {
      windows_.clear();
      return true;
    };
    on_main(clear);
    shell_->quit();
  }

  /// Open until `close`, or the end of the case.
  PageWindow* open(std::string label, WindowKind kind = WindowKind::overlay, std::string page = "test.html",
                   std::string web_process = {}, bool small_changes = false) {
    PageWindow* window = on_main([&] {
      windows_.push_back(must(shell_->open_window({.kind = kind,
                                                   .label = label,
                                                   .title = label,
                                                   .page = page,
                                                   .size = {300, 200},
                                                   .on_close_request = [] {},
                                                   .small_changes = small_changes,
                                                   .web_process = web_process})));
      return windows_.back().get();
    });
    EXPECT_TRUE(eventually([&] { return has_report({label, fmt::format(R"({{"loaded":"{}"}})", label)}); }));
    return window;
  }

  void close(PageWindow* window) {
    on_main([&] { std::erase_if(windows_, [window](const auto& open) { return open.get() == window; }); });
  }

  bool has_report(const Report& wanted) { return std::ranges::count(*reports_.lock(), wanted) > 0; }

  /// Ends the web process of a page that counts its starts, once the page has started in it, `times` times. `ended`
  /// holds the processes that were there before or have been ended.
  void end_starts(const std::string& label, std::set<pid_t>& ended, int times);
  std::vector<std::string> reports_of(std::string_view window) {
    std::vector<std::string> texts;
    for (const Report& report : *reports_.lock()) {
      if (report.window == window && !report.text.starts_with(R"({"loaded")")) texts.push_back(report.text);
    }
    return texts;
  }

  static inline Shell* shell_ = nullptr;
  static inline fsutil::TempDir starts_folder_ = testing::temp_dir();
  // By the name of the script that tells a restless page its start.
  static inline Guarded<std::map<std::string, int, std::less<>>> ended_starts_;
  static inline ProtectedWindows protected_;
  Guarded<std::vector<Report>> reports_;
  std::vector<std::unique_ptr<PageWindow>> windows_;
  x11::Connection x_ = must(x11::Connection::open());
};

/// The web engine's processes that this one started.
std::set<pid_t> web_processes() {
  std::set<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto stat = fsutil::read_file(entry.path() / "stat");
    const auto open = stat ? stat->find('(') : std::string::npos;
    const auto close = stat ? stat->rfind(')') : std::string::npos;
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat->size()) continue;
    // The state, then the parent.
    const pid_t parent = std::atoi(stat->c_str() + close + 4);
    if (parent == ::getpid() && stat->substr(open + 1, close - open - 1).starts_with("WebKitWebProces"))
      found.insert(std::atoi(stat->c_str()));
  }
  return found;
}

/// The processes of `now` that are not in `before`. A process of an earlier case may still be ending in between.
std::vector<pid_t> new_in(const std::set<pid_t>& now, const std::set<pid_t>& before) {
  std::vector<pid_t> added;
  std::ranges::set_difference(now, before, std::back_inserter(added));
  return added;
}

/// The root's children, bottom first.
std::vector<Window> stacking(x11::Connection& x) { return x11::TreeRequest(x, x.root()).children(); }

std::ptrdiff_t place_of(x11::Connection& x, Window window) {
  const auto order = stacking(x);
  return std::ranges::find(order, window) - order.begin();
}

/// The root's child that holds a managed window.
Window frame_of(x11::Connection& x, Window window) {
  while (true) {
    const auto parent = x11::TreeRequest(x, window).parent();
    if (!parent || *parent == x.root()) return window;
    window = *parent;
  }
}

TEST_F(OverlayWindowTest, IsUnmanagedTransparentAndAboveTheWindowsOfOthers) {
  const testing::TestWindow below({.bounds = {200, 200, 400, 300}, .colour = 0x0000ff});
  drive([&] {
    auto overlay = open("overlay:window:1");
    const WindowNumber number = must_have(on_main([&] { return overlay->number(); }));
    on_main([&] {
      overlay->set_frame({250, 250, 200, 100});
      overlay->show_without_focus();
      overlay->set_level(window_level::overlay);
    });
    EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, {350, 300}) == 0x80007f; }))
        << std::hex << testing::root_pixel(x_, {350, 300});
    EXPECT_EQ(testing::root_pixel(x_, {220, 220}), 0x0000ff);

    auto attributes = x11::request_attributes(x_, number);
    ASSERT_NE(attributes.reply(), nullptr);
    EXPECT_TRUE(attributes.reply()->override_redirect);
    EXPECT_EQ(*x11::TreeRequest(x_, number).parent(), x_.root()) << "framed by the window manager";
    EXPECT_GT(place_of(x_, number), place_of(x_, frame_of(x_, below.number())));
    // The window manager raises the window that it activates, but only among its own.
    ASSERT_TRUE(must(open_windows())->activate(below.number()));
    ASSERT_TRUE(eventually(
        [&] { return x11::PropertyRequest(x_, x_.root(), "_NET_ACTIVE_WINDOW").number() == below.number(); }));
    EXPECT_GT(place_of(x_, number), place_of(x_, frame_of(x_, below.number())));
    EXPECT_EQ(on_main([&] { return overlay->frame(); }), (Rect{250, 250, 200, 100}));
  });
}

TEST_F(OverlayWindowTest, ShowsAllOfItsPageWhenShownAgainAndWhatThePageClearsShowsWhatIsBelowAgain) {
  const testing::TestWindow below({.bounds = {200, 200, 400, 300}, .colour = 0x0000ff});
  drive([&] {
    const Point element{300, 350};
    const Point canvas{500, 350};
    const auto shows = [&](Colour left, Colour right) {
      return eventually(
          [&] { return testing::root_pixel(x_, element) == left && testing::root_pixel(x_, canvas) == right; });
    };
    for (const bool small_changes : {false, true}) {
      SCOPED_TRACE(small_changes ? "painting what changed" : "painting all");
      auto* overlay = open(fmt::format("overlay:display:{}", small_changes ? 2 : 1), WindowKind::overlay,
                           "clearing.html", {}, small_changes);
      on_main([&] {
        overlay->set_frame({250, 250, 300, 200});
        overlay->show_without_focus();
      });
      ASSERT_TRUE(shows(0x00ff00, 0x00ff00));
      // Its page is as it was, but the server keeps no pixels of a window that it doesn't show.
      for (int again = 0; again < 2; ++again) {
        on_main([&] { overlay->hide(); });
        ASSERT_TRUE(shows(0x0000ff, 0x0000ff)) << again;
        on_main([&] { overlay->show_without_focus(); });
        EXPECT_TRUE(shows(0x00ff00, 0x00ff00)) << again;
      }
      on_main([&] { overlay->send("clear", json::Raw{"null"}); });
      EXPECT_TRUE(shows(0x0000ff, 0x0000ff))
          << std::hex << testing::root_pixel(x_, element) << " " << testing::root_pixel(x_, canvas);
      close(overlay);
    }
    // The host's other windows share the overlay's web process, drawn another way.
    open("settings", WindowKind::managed);
  });
}

TEST_F(OverlayWindowTest, WindowsWithAWebProcessOfTheirOwnShowTheirPixelsAndItEndsWithTheLastOfThem) {
  const testing::TestWindow below({.bounds = {200, 200, 400, 300}, .colour = 0x0000ff});
  drive([&] {
    open("settings", WindowKind::managed);
    open("hud");
    const auto host = web_processes();
    auto* overlay = open("overlay:display:1", WindowKind::overlay, "clearing.html", "overlays");
    auto* grid = open("overlay-grid:display:1", WindowKind::overlay, "test.html", "overlays");
    std::vector<pid_t> theirs;
    ASSERT_TRUE(eventually([&] { return (theirs = new_in(web_processes(), host)).size() == 1; })) << theirs.size();

    on_main([&] {
      overlay->set_frame({250, 250, 300, 200});
      overlay->show_without_focus();
    });
    const Point element{300, 350};
    EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, element) == 0x00ff00; }))
        << std::hex << testing::root_pixel(x_, element);
    on_main([&] { overlay->send("clear", json::Raw{"null"}); });
    EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, element) == 0x0000ff; }))
        << std::hex << testing::root_pixel(x_, element);

    close(overlay);
    close(grid);
    EXPECT_TRUE(eventually([&] { return !web_processes().contains(theirs.at(0)); }));
    open("overlay:display:2", WindowKind::overlay, "test.html", "overlays");
    EXPECT_TRUE(eventually([&] { return new_in(web_processes(), host).size() == 1; }));
  });
}

TEST_F(OverlayWindowTest, APageComesBackWhenItsWebProcessEndsAlsoWhileItLoads) {
  drive([&] {
    open("settings", WindowKind::managed);
    const auto host = web_processes();
    const std::string label = "overlay:display:1";
    on_main([&] {
      windows_.push_back(must(shell_->open_window(
          {.kind = WindowKind::overlay, .label = label, .page = "stalling.html", .web_process = "stalling"})));
    });
    ASSERT_TRUE(eventually([&] { return has_report({label, fmt::format(R"({{"stalling":"{}"}})", label)}); }));
    std::vector<pid_t> theirs;
    ASSERT_TRUE(eventually([&] { return (theirs = new_in(web_processes(), host)).size() == 1; }));
    ::kill(theirs.at(0), SIGKILL);
    const Report loaded{label, fmt::format(R"({{"loaded":"{}"}})", label)};
    ASSERT_TRUE(eventually([&] { return has_report(loaded); }));
    // The page speaks before the host learns that its load has finished; an event is held until then.
    on_main([&] { windows_.back()->send("ping", json::Raw{"null"}); });
    ASSERT_TRUE(eventually([&] { return has_report({label, fmt::format(R"({{"answered":"{}"}})", label)}); }));

    // Once it has loaded, it comes back each time, where it was.
    ASSERT_TRUE(eventually([&] { return (theirs = new_in(web_processes(), host)).size() == 1; }));
    ::kill(theirs.at(0), SIGKILL);
    EXPECT_TRUE(eventually([&] { return std::ranges::count(*reports_.lock(), loaded) == 2; }));
    EXPECT_TRUE(has_report({label, R"({"at":"#/later"})"}));
  });
}

// Pages that share a web process all die with it, also one that has only just joined it: its load has not committed
// yet, as the host's main thread, which serves the page, is busy ending the process.
TEST_F(OverlayWindowTest, EveryPageOfAWebProcessThatEndsComesBackAlsoOneWhoseFirstLoadHadNotCommitted) {
  drive([&] {
    const auto before = web_processes();
    const std::vector<std::string> overlays{"overlay:display:1", "overlay-pointer:display:1", "overlay:display:2"};
    for (const std::string& label : overlays) open(label);
    std::vector<pid_t> shared;
    ASSERT_TRUE(eventually([&] { return (shared = new_in(web_processes(), before)).size() == 1; })) << shared.size();
    on_main([&] {
      windows_.push_back(must(shell_->open_window(
          {.kind = WindowKind::managed, .label = "settings", .title = "settings", .page = "test.html"})));
      ::kill(shared.at(0), SIGKILL);
    });
    // What the host sends meanwhile waits for the page.
    shell_->send_to("settings", "hello", json::Raw{"1"});
    const auto loaded = [&](const std::string& label) {
      return std::ranges::count(*reports_.lock(), Report{label, fmt::format(R"({{"loaded":"{}"}})", label)});
    };
    EXPECT_TRUE(eventually([&] { return loaded("settings") == 1; }));
    for (const std::string& label : overlays) EXPECT_TRUE(eventually([&] { return loaded(label) == 2; })) << label;
    EXPECT_TRUE(eventually([&] { return reports_of("settings").size() == 1; }));
    EXPECT_THAT(reports_of("settings"), ElementsAre(R"({"event":"hello","payload":1})"));
  });
}

void OverlayWindowTest::end_starts(const std::string& label, std::set<pid_t>& ended, int times) {
  for (int start = 1; start <= times; ++start) {
    ASSERT_TRUE(eventually([&] { return has_report({label, fmt::format(R"({{"started":{}}})", start)}); }))
        << start << ": " << fmt::format("{}", reports_of(label)) << ", new processes "
        << fmt::format("{}", new_in(web_processes(), ended));
    std::vector<pid_t> theirs;
    ASSERT_TRUE(eventually([&] { return (theirs = new_in(web_processes(), ended)).size() == 1; }))
        << start << ": " << fmt::format("{}", theirs);
    std::string script = label;
    std::ranges::replace(script, ':', '-');
    ++(*ended_starts_.lock())[script + ".js"];
    ::kill(theirs.at(0), SIGKILL);
    ended.insert(theirs.at(0));
  }
}

TEST_F(OverlayWindowTest, APageWhoseWebProcessEndsAgainAndAgainBeforeItHasLoadedComesBack) {
  drive([&] {
    // The page joins the web process of another, which then ends before the page's first load has committed; the
    // other goes with it, so that the page is alone in its web process after that, and ends three more times there
    // while it loads.
    const auto before = web_processes();
    PageWindow* first = open("overlay:display:1", WindowKind::overlay, "test.html", "restless");
    std::set<pid_t> ended = before;
    ASSERT_TRUE(eventually([&] { return new_in(web_processes(), ended).size() == 1; }));
    const std::string label = "overlay:display:3";
    on_main([&] {
      windows_.push_back(must(shell_->open_window(
          {.kind = WindowKind::overlay, .label = label, .page = "restless.html", .web_process = "restless"})));
      for (const pid_t pid : new_in(web_processes(), ended)) {
        ::kill(pid, SIGKILL);
        ended.insert(pid);
      }
    });
    close(first);
    shell_->send_to(label, "early", json::Raw{"1"});
    end_starts(label, ended, 3);
    ASSERT_TRUE(eventually([&] { return has_report({label, fmt::format(R"({{"loaded":"{}"}})", label)}); }));
    EXPECT_TRUE(eventually([&] { return has_report({label, R"({"event":"early"})"}); }));
  });
}

TEST_F(OverlayWindowTest, APageThatNeverLoadsIsGivenUpAfterAFewTriesAndTriedAgainWhenShown) {
  const testing::CapturedLog log;
  drive([&] {
    std::set<pid_t> ended = web_processes();
    const std::string label = "overlay:display:5";
    PageWindow* window = on_main([&] {
      windows_.push_back(must(shell_->open_window(
          {.kind = WindowKind::overlay, .label = label, .page = "restless.html", .web_process = "restless"})));
      return windows_.back().get();
    });
    end_starts(label, ended, 5);
    const std::string given_up = fmt::format("the page of \"{}\" is given up", label);
    ASSERT_TRUE(eventually([&] { return log.text().contains(given_up); })) << log.text();
    EXPECT_EQ(new_in(web_processes(), ended).size(), 0) << "loaded again";
    shell_->send_to(label, "missed", json::Raw{"1"});

    on_main([&] { window->show_without_focus(); });
    ASSERT_TRUE(eventually([&] { return has_report({label, fmt::format(R"({{"loaded":"{}"}})", label)}); }));
    EXPECT_TRUE(has_report({label, R"({"started":6})"}));
    on_main([&] { window->send("shown", json::Raw{"null"}); });
    ASSERT_TRUE(eventually([&] { return has_report({label, R"({"event":"shown"})"}); }));
    EXPECT_FALSE(has_report({label, R"({"event":"missed"})"})) << "kept for a page that was given up";
  });
}

TEST_F(OverlayWindowTest, LevelsOrderTheHostsOwnWindows) {
  drive([&] {
    auto first = open("overlay:display:1");
    auto pointer = open("overlay-pointer:display:1");
    auto second = open("overlay:display:2");
    auto grid = open("overlay-grid:display:2");
    on_main([&] {
      for (auto* window : {first, pointer, second, grid}) {
        window->set_frame({0, 0, 100, 100});
        window->set_ignores_mouse(true);
      }
      pointer->set_level(window_level::pointer);
      pointer->show_without_focus();
      first->show_without_focus();
      second->show_without_focus();
      grid->show_without_focus();
      grid->order_below(*second);
    });
    const auto number = [&](PageWindow* window) { return must_have(on_main([&] { return window->number(); })); };
    const auto ordered = [&](std::initializer_list<PageWindow*> bottom_up) {
      std::vector<std::ptrdiff_t> places;
      for (auto* window : bottom_up) places.push_back(place_of(x_, number(window)));
      return std::ranges::is_sorted(places) && std::ranges::adjacent_find(places) == places.end();
    };
    // Within a level, the one shown last is on top; the grid stays directly below its overlay.
    EXPECT_TRUE(eventually([&] { return ordered({first, grid, second, pointer}); }));

    // Changing level raises a window within its new level, and still under the pointer.
    on_main([&] {
      first->set_level(window_level::lowered);
      first->set_level(window_level::overlay);
    });
    EXPECT_TRUE(eventually([&] { return ordered({grid, second, first, pointer}); }));

    // Lowered, it goes directly below the host's window that has the keyboard.
    auto settings = open("settings", WindowKind::managed);
    on_main([&] { settings->present(); });
    Window frame = None;
    ASSERT_TRUE(eventually([&] {
      frame = frame_of(x_, number(settings));
      return frame != number(settings);
    }));
    // As a click on it would, once it is on the screen.
    ASSERT_TRUE(eventually([&] {
      XSetInputFocus(x_.display(), number(settings), RevertToPointerRoot, CurrentTime);
      Window focused = None;
      int revert = 0;
      XGetInputFocus(x_.display(), &focused, &revert);
      return focused == number(settings);
    }));
    // The lowered ones in their order directly below `top`, and the pointer, which is not lowered, above it.
    const auto lowered_below = [&](Window top) {
      const auto order = stacking(x_);
      const auto at = place_of(x_, top);
      return at >= 3 && order[at - 1] == number(grid) && order[at - 2] == number(second) &&
             order[at - 3] == number(first) && place_of(x_, number(pointer)) > at;
    };
    on_main([&] {
      for (auto* window : {first, second, grid}) window->set_level(window_level::lowered);
    });
    EXPECT_TRUE(eventually([&] { return lowered_below(frame); }));

    // With another program's window in front, they go directly below it, so that the windows brought up after it
    // cover them too.
    const auto elsewhere = must(process::Child::spawn({{"xterm", "-title", "Elsewhere"}}));
    // A search fails now and then, when a window that it reads goes away meanwhile: it is asked again.
    std::optional<Window> named;
    ASSERT_TRUE(eventually([&] {
      const auto found = process::run({{"xdotool", "search", "--name", "^Elsewhere$"}}, testing::kPatience);
      if (found) named = text::parse_number<Window>(text::trim(found->out));
      return named.has_value();
    }));
    const Window other = *named;
    must(process::run({{"xdotool", "windowactivate", "--sync", std::to_string(other)}}, testing::kPatience));
    const Window other_frame = frame_of(x_, other);
    on_main([&] {
      for (auto* window : {first, second, grid}) window->set_level(window_level::overlay);
      for (auto* window : {first, second, grid}) window->set_level(window_level::lowered);
    });
    EXPECT_TRUE(eventually([&] { return lowered_below(other_frame); }));
  });
}

void click(Point at) {
  must(process::run({{"xdotool", "mousemove", std::to_string(static_cast<int>(at.x)),
                      std::to_string(static_cast<int>(at.y)), "click", "1"}},
                    testing::kPatience));
}

TEST_F(OverlayWindowTest, ClicksGoThroughToTheApplicationBelowOnlyWhileTheMouseIsIgnored) {
  const auto factory = must(process::Child::spawn({{"gtk3-widget-factory"}}));
  const auto windows = must(open_windows());
  std::optional<WindowInfo> found;
  ASSERT_TRUE(eventually([&] {
    for (const WindowInfo& window : windows->list()) {
      if (window.pid == factory.pid() && window.on_screen && window.layer == WindowLayer::normal) found = window;
    }
    return found.has_value();
  }));
  // The first toggle button of the first page, and a point on it beside its text.
  const Point toggle{found->surface.x + 408, found->surface.y + 76};
  Colour idle = 0;
  ASSERT_TRUE(eventually([&] {
    const Colour now = testing::root_pixel(x_, toggle);
    return std::exchange(idle, now) == now && now != 0;
  }));

  drive([&] {
    auto* overlay = open("overlay:window:1");
    on_main([&] {
      overlay->set_frame(found->surface);
      overlay->show_without_focus();
      overlay->set_level(window_level::overlay);
    });
    Colour covered = 0;
    ASSERT_TRUE(eventually([&] {
      const Colour now = testing::root_pixel(x_, toggle);
      const bool reddened = (now >> 16 & 0xff) > (now >> 8 & 0xff) + 64;
      return reddened && std::exchange(covered, now) == now;
    }));

    click(toggle);
    ASSERT_TRUE(eventually([&] { return has_report({"overlay:window:1", R"({"click":true})"}); }));
    EXPECT_EQ(testing::root_pixel(x_, toggle), covered) << "the application below saw the click";

    on_main([&] { overlay->set_ignores_mouse(true); });
    click({toggle.x + 1, toggle.y});
    EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, toggle) != covered; }));
    EXPECT_EQ(reports_of("overlay:window:1").size(), 1);

    // A page's input region takes the clicks where it lies, however far beyond the screen it says it reaches.
    on_main([&] { overlay->set_input_region(std::vector<Rect>{{-1e308, -1e308, 1.7e308, 1.7e308}}); });
    click({toggle.x + 2, toggle.y});
    EXPECT_TRUE(eventually([&] { return reports_of("overlay:window:1").size() == 2; }));
  });
}

TEST_F(OverlayWindowTest, EventsReachWindowsByLabelOrPrefix) {
  drive([&] {
    open("overlay:display:1");
    auto* window = open("overlay:window:7");
    open("overlay-grid:display:1");
    shell_->send_to_prefix("overlay:", "overlay:editable", json::Raw{R"({"on":true})"});
    shell_->send_to("overlay-grid:display:1", "overlay-grid:cursor", json::Raw{"1"});
    shell_->send_to("overlay:display:9", "overlay:ops", json::Raw{"2"});
    on_main([&] { window->send("overlay:clip", json::Raw{R"({"rects":null})"}); });

    const std::string editable = R"({"event":"overlay:editable","payload":{"on":true}})";
    EXPECT_TRUE(eventually([&] {
      return reports_of("overlay:window:7").size() == 2 && !reports_of("overlay:display:1").empty() &&
             !reports_of("overlay-grid:display:1").empty();
    }));
    EXPECT_THAT(reports_of("overlay:window:7"),
                ElementsAre(editable, R"({"event":"overlay:clip","payload":{"rects":null}})"));
    EXPECT_THAT(reports_of("overlay:display:1"), ElementsAre(editable));
    EXPECT_THAT(reports_of("overlay-grid:display:1"), ElementsAre(R"({"event":"overlay-grid:cursor","payload":1})"));

    EXPECT_EQ(
        testing::error_of(on_main([&] {
          return shell_->open_window({.kind = WindowKind::overlay, .label = "overlay:display:1", .page = "test.html"});
        })),
        "a window labelled \"overlay:display:1\" is already open");
  });
}

// A page is sent only the events that it listens to, so that one which nothing waits for wakes none of its scripts;
// once it listens in a way of its own, it is sent all of them, until it is loaded again.
TEST_F(OverlayWindowTest, APageIsSentOnlyTheEventsThatItNamesUnlessItListensToAll) {
  drive([&] {
    auto* window = open("overlay:display:3", WindowKind::overlay, "naming.html");
    const auto heard = [&] { return reports_of("overlay:display:3"); };
    // Each step ends with an event that comes, after which an earlier one that was sent would have come too.
    const auto all_of = [&](const std::vector<std::string>& wanted) {
      return eventually([&] { return heard().size() >= wanted.size(); }) && heard() == wanted;
    };
    const std::string wanted = R"({"event":"wanted"})";
    const std::string other = R"({"event":"other"})";
    const std::string later = R"({"event":"later"})";

    shell_->send_to("overlay:display:3", "other", json::Raw{"1"});
    shell_->send_to_prefix("overlay:", "later", json::Raw{"1"});
    on_main([&] { window->send("other", json::Raw{"1"}); });
    shell_->emit("wanted", json::Raw{"1"});
    EXPECT_TRUE(all_of({wanted}));

    shell_->send_to("overlay:display:3", "name", json::Raw{R"("later")"});
    EXPECT_TRUE(all_of({wanted, R"({"named":"later"})"}));
    shell_->send_to("overlay:display:3", "other", json::Raw{"1"});
    shell_->send_to_prefix("overlay:", "later", json::Raw{"1"});
    shell_->emit("wanted", json::Raw{"1"});
    EXPECT_TRUE(all_of({wanted, R"({"named":"later"})", later, wanted}));

    shell_->send_to("overlay:display:3", "everything", json::Raw{"1"});
    EXPECT_TRUE(all_of({wanted, R"({"named":"later"})", later, wanted, R"({"everything":true})"}));
    shell_->send_to("overlay:display:3", "other", json::Raw{"1"});
    shell_->emit("wanted", json::Raw{"1"});
    EXPECT_TRUE(all_of({wanted, R"({"named":"later"})", later, wanted, R"({"everything":true})", other, wanted}))
        << fmt::format("{}", heard());

    // Loaded again, it names its events anew: "later" is no longer among them.
    reports_.lock()->clear();
    shell_->send_to("overlay:display:3", "reload", json::Raw{"1"});
    ASSERT_TRUE(eventually([&] { return has_report({"overlay:display:3", R"({"loaded":"overlay:display:3"})"}); }));
    shell_->send_to("overlay:display:3", "other", json::Raw{"1"});
    shell_->send_to("overlay:display:3", "later", json::Raw{"1"});
    shell_->emit("wanted", json::Raw{"1"});
    EXPECT_TRUE(all_of({wanted})) << fmt::format("{}", heard());
  });
}

TEST_F(OverlayWindowTest, TakesTheKeyboardOnlyWhileAskedAndGivesItBack) {
  const testing::TestWindow other({.bounds = {600, 100, 200, 200}});
  XSetInputFocus(x_.display(), other.number(), RevertToPointerRoot, CurrentTime);
  x_.sync();
  drive([&] {
    auto overlay = open("overlay:display:1");
    const WindowNumber number = must_have(on_main([&] {
      overlay->set_frame({600, 400, 200, 200});
      overlay->show_without_focus();
      return overlay->number();
    }));
    const auto focus = [&] {
      Window focused = None;
      int revert = 0;
      XGetInputFocus(x_.display(), &focused, &revert);
      return focused;
    };
    EXPECT_EQ(focus(), other.number()) << "shown without the keyboard";
    on_main([&] { overlay->set_takes_keys(true); });
    ASSERT_TRUE(eventually([&] { return focus() == number; }));
    must(process::run({{"xdotool", "key", "--window", std::to_string(number), "q"}}, testing::kPatience));
    EXPECT_TRUE(eventually([&] { return has_report({"overlay:display:1", R"({"key":"q"})"}); }));
    on_main([&] { overlay->set_takes_keys(false); });
    EXPECT_TRUE(eventually([&] { return focus() == other.number(); }));
  });
}

/// Whether each of red, green and blue is within a few steps of `wanted`'s.
bool near(testing::Colour colour, testing::Colour wanted) {
  for (const int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((colour >> shift) & 0xff) - static_cast<int>((wanted >> shift) & 0xff)) > 4)
      return false;
  }
  return true;
}

TEST_F(OverlayWindowTest, ATrailShowsItsLinesBelowItsPointerOnlyWhileItHasSomeAndLeavesNothingOfTheLast) {
  const testing::TestWindow below({.bounds = {200, 200, 400, 300}, .colour = 0x0000ff});
  drive([&] {
    // Half-transparent red over the left of the trail's first line.
    auto* pointer = open("overlay-pointer:display:1");
    auto trail = on_main([&] {
      pointer->set_frame({250, 300, 100, 100});
      pointer->set_ignores_mouse(true);
      pointer->set_level(window_level::pointer);
      pointer->show_without_focus();
      auto opened = must(shell_->open_trail_window());
      opened->set_frame({200, 200, 400, 300});
      opened->set_shown(true, pointer);
      return opened;
    });
    const auto number = must_have(on_main([&] { return trail->number(); }));
    const Rect area{200, 200, 400, 300};
    EXPECT_FALSE(on_main([&] { return trail->visible(); })) << "mapped with nothing to show";
    EXPECT_THAT(protected_.shown_over(area), ::testing::Not(::testing::Contains(number)));

    const std::array<std::uint8_t, 3> green{0, 255, 0};
    const std::vector<TrailSegment> first{{.from = {40, 150}, .to = {360, 150}, .width = 20, .opacity = 1}};
    on_main([&] { trail->show_segments(first, green); });
    EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, {500, 350}) == 0x00ff00; }))
        << std::hex << testing::root_pixel(x_, {500, 350});
    EXPECT_TRUE(eventually([&] { return near(testing::root_pixel(x_, {300, 350}), 0x807f00); }))
        << "below the pointer: " << std::hex << testing::root_pixel(x_, {300, 350});
    EXPECT_EQ(testing::root_pixel(x_, {500, 300}), 0x0000ff) << "beyond the line's width";
    EXPECT_THAT(protected_.shown_over(area), ::testing::Contains(number));

    // A faint line elsewhere in its place: the first goes, every pixel of it.
    const std::vector<TrailSegment> second{{.from = {40, 250}, .to = {360, 250}, .width = 20, .opacity = 0.5}};
    on_main([&] { trail->show_segments(second, green); });
    EXPECT_TRUE(eventually([&] { return near(testing::root_pixel(x_, {500, 450}), 0x007f80); }))
        << std::hex << testing::root_pixel(x_, {500, 450});
    for (const double x : {241.0, 300.0, 500.0, 559.0}) {
      for (const double y : {341.0, 350.0, 359.0}) {
        EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, {x, y}) != 0x00ff00; })) << x << "," << y;
        EXPECT_FALSE(near(testing::root_pixel(x_, {x, y}), 0x807f00)) << x << "," << y;
      }
    }
    EXPECT_EQ(testing::root_pixel(x_, {500, 350}), 0x0000ff);

    // With nothing left to show it is unmapped, and the screen is as it was.
    on_main([&] { trail->show_segments({}, green); });
    EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, {500, 450}) == 0x0000ff; }))
        << std::hex << testing::root_pixel(x_, {500, 450});
    EXPECT_FALSE(on_main([&] { return trail->visible(); }));
    EXPECT_THAT(protected_.shown_over(area), ::testing::Not(::testing::Contains(number)));
    on_main([&] { trail.reset(); });
  });
}

TEST_F(OverlayWindowTest, ProtectedWhileAskedAndUntilClosedAndCountedOnlyWhereItShows) {
  drive([&] {
    auto overlay = open("overlay-grid:display:1");
    const WindowNumber number = must_have(on_main([&] { return overlay->number(); }));
    on_main([&] { overlay->set_protected(true); });
    EXPECT_THAT(protected_.list(), ElementsAre(number));
    const Rect left{0, 0, 500, 500};
    const Rect right{600, 0, 500, 500};
    EXPECT_THAT(protected_.shown_over(left), ElementsAre()) << "not mapped yet";
    on_main([&] {
      overlay->set_frame({100, 100, 200, 200});
      overlay->show_without_focus();
    });
    EXPECT_THAT(protected_.shown_over(left), ElementsAre(number));
    EXPECT_THAT(protected_.shown_over(right), ElementsAre());
    on_main([&] { overlay->move_to({700, 100}); });
    EXPECT_THAT(protected_.shown_over(left), ElementsAre());
    EXPECT_THAT(protected_.shown_over(right), ElementsAre(number));
    on_main([&] { overlay->hide(); });
    EXPECT_THAT(protected_.shown_over(right), ElementsAre());
    on_main([&] { overlay->show_without_focus(); });
    EXPECT_THAT(protected_.shown_over(right), ElementsAre(number));
    on_main([&] { overlay->set_protected(false); });
    EXPECT_THAT(protected_.list(), ElementsAre());
    on_main([&] { overlay->set_protected(true); });
    const auto generation = protected_.generation();
    close(overlay);
    EXPECT_THAT(protected_.list(), ElementsAre());
    EXPECT_NE(protected_.generation(), generation);
  });
}

}  // namespace
}  // namespace velnor::platform
