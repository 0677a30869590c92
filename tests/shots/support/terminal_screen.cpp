#include "shots/support/terminal_screen.hpp"

#include <chrono>
#include <csignal>
#include <map>
#include <set>

#include "ax/support/sample_app.hpp"
#include "base/text.hpp"
#include "capture/screen_services.hpp"
#include "cursor/registry.hpp"
#include "hub/support/test_hub.hpp"
#include "platform/linux/screen_services.hpp"
#include "shots/draft.hpp"
#include "support/manual_clock.hpp"

namespace velnor::testing {
namespace {

constexpr std::string_view kTitle = "velnor-test-terminal";
/// How long the display stays as it is once the terminal has drawn what it printed.
constexpr std::chrono::milliseconds kStill{500};
/// The last line that the terminal prints.
constexpr std::string_view kLastMessage = "Next: copy the report to the shared folder";

/// The pointer stands away from the terminal, as it does while a person reads.
class AwayCursor final : public platform::Cursor {
 public:
  std::optional<Point> location() override { return std::nullopt; }
  std::optional<std::uint32_t> seed() override { return std::nullopt; }
  std::optional<platform::NativeShape> read_shape() override { return std::nullopt; }
  std::optional<image::RgbaImage> standard_shape(std::string_view) override { return std::nullopt; }
};

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

struct TerminalScreen::Grabbing {
  RealDesktop real;
  ManualClock clock;
  TestHub hub{clock};
  capture::ScreenServices screen{hub, must(platform::open_screen_system())};
  fsutil::TempDir data = temp_dir();
  cursor::Registry cursors{data.path(), cursor::NameTable({})};
  AwayCursor away;
};

TerminalScreen::TerminalScreen(Colours colours) : grabbing_(std::make_unique<Grabbing>()) {
  const fs::path work = folder_.path() / "project";
  fs::create_directories(work / "src");
  const std::map<std::string, std::size_t> files{{"build.log", 1777}, {"main.cpp", 71}, {"notes.txt", 2570},
                                                 {"report.pdf", 478}, {"Makefile", 9},  {"setup.sh", 352},
                                                 {"README.md", 6041}};
  for (const auto& [name, size] : files) must(fsutil::write_atomic(work / name, std::string(size, 'x')));
  const fs::path out = folder_.path() / "printed.txt";
  const std::string script = fmt::format(
      "cd '{}' && {{ ls -l; ps; echo 'The build finished without errors.'; echo '{}'; }} | tee '{}.part' && mv "
      "'{}.part' "
      "'{}'; exec sleep 600",
      work.string(), kLastMessage, out.string(), out.string(), out.string());
  const bool dark = colours == Colours::light_on_dark;
  child_ = std::make_unique<process::Child>(must(process::Child::spawn(
      {{"xterm", "-geometry", "100x30+100+100", "-bg", dark ? "black" : "white", "-fg", dark ? "#cccccc" : "black",
        "-fa", "DejaVu Sans Mono", "-fs", "11", "-T", std::string(kTitle), "-e", "sh", "-c", script}})));
  if (!eventually([&] { return fs::exists(out); })) throw std::runtime_error("the terminal printed nothing");
  printed_ = must(fsutil::read_file(out));
  const auto shown = [&] {
    for (const auto& window : grabbing_->real.windows->list()) {
      if (window.title == kTitle && window.on_screen) return true;
    }
    return false;
  };
  if (!eventually(shown)) throw std::runtime_error("the terminal's window did not show");
  // Drawn once the display has stayed as it is for a while: a busy machine may leave the terminal drawing in steps.
  std::string last;
  auto since = std::chrono::steady_clock::now();
  const auto settled = [&] {
    std::string now = capture();
    if (now != last) {
      last = std::move(now);
      since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - since >= kStill;
  };
  if (!eventually(settled)) {
    throw std::runtime_error("the terminal's window did not settle");
  }
}

TerminalScreen::~TerminalScreen() {
  if (!child_) return;
  child_->signal(SIGKILL);
  (void)child_->wait();
}

std::string TerminalScreen::capture() const {
  Grabbing& g = *grabbing_;
  const shots::Shutter shutter{.backend = g.screen.backend(),
                               .sources = g.screen.sources(),
                               .geometry = g.screen.geometry(),
                               .cursor = g.away,
                               .cursors = g.cursors,
                               .hub = g.hub};
  const shots::CaptureDraft draft = must(shots::grab(shutter, g.real.display()));
  return must(shots::finish(draft, std::nullopt, g.cursors)).flattened_png;
}

std::size_t words_in(std::string_view printed) { return words_of(printed).size(); }

std::size_t words_found(std::string_view printed, std::span<const std::string> read) {
  std::multiset<std::string> seen;
  for (const std::string& line : read) {
    for (auto& word : words_of(line)) seen.insert(std::move(word));
  }
  std::size_t found = 0;
  for (const std::string& word : words_of(printed)) {
    if (const auto at = seen.find(word); at != seen.end()) {
      seen.erase(at);
      ++found;
    }
  }
  return found;
}

}  // namespace velnor::testing
