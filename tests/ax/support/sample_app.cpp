#include "ax/support/sample_app.hpp"

#include <fcntl.h>

#include <csignal>

#include "ax/walk.hpp"
#include "base/text.hpp"
#include "capture/source_id.hpp"

namespace velnor::testing {
namespace {

process::Child launch(const std::vector<SampleApp::Window>& windows, int scale, const fs::path& reports) {
  process::Command command{{SAMPLE_APP}, {{"GDK_SCALE", std::to_string(scale)}}};
  for (const auto& [title, x, y] : windows) command.argv.push_back(fmt::format("{},{},{}", title, x, y));
  const UniqueFd out(open(reports.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  return must(process::Child::spawn(command, {.out = out.get()}));
}

void await(std::string_view what, FunctionRef<bool()> condition) {
  if (!eventually(condition)) throw std::runtime_error(fmt::format("the sample application {}", what));
}

}  // namespace

std::string RealDesktop::display() const { return capture::display_source(displays->list().at(0).number); }

SampleApp::SampleApp(const ax::Desktop& desktop, std::vector<Window> windows, int scale)
    : desktop_(desktop), child_(launch(windows, scale, folder_.path() / "reports")) {
  for (const Window& wanted : windows) {
    await("showed no window", [&] {
      const auto window = find_window(wanted.title);
      return window && window->on_screen && ax::open_window(desktop_, source(wanted.title));
    });
  }
  activate(windows.back().title);
}

SampleApp::~SampleApp() {
  const int own_pid = pid();
  child_.signal(SIGKILL);
  child_.wait();
  EXPECT_TRUE(
      eventually([&] { return !contains(desktop_.geometry.windows().list(), own_pid, &platform::WindowInfo::pid); }));
}

std::optional<platform::WindowInfo> SampleApp::find_window(std::string_view title) const {
  for (auto& window : desktop_.geometry.windows().list()) {
    if (window.pid == pid() && window.title == title) return window;
  }
  return std::nullopt;
}

platform::WindowInfo SampleApp::window(std::string_view title) const { return find_window(title).value(); }

std::string SampleApp::source(std::string_view title) const { return capture::window_source(window(title).number); }

void SampleApp::activate(std::string_view title) const {
  desktop_.geometry.windows().activate(window(title).number);
  await("never became active", [&] {
    const auto found = ax::open_window(desktop_, source(title));
    return is_active(title) && found && found->app->inspect(found->element, ax::AxDetail::place).active;
  });
}

bool SampleApp::is_active(std::string_view title) const {
  return desktop_.geometry.windows().active() == window(title).number;
}

std::vector<std::string> SampleApp::reports() const {
  const std::string all = must(fsutil::read_file(folder_.path() / "reports"));
  const auto lines = text::split(all, '\n');
  return {lines.begin(), lines.end() - 1};
}

::testing::AssertionResult SampleApp::will_report(const std::string& line) const {
  if (eventually([&] { return contains(reports(), line); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << line << "\" in " << ::testing::PrintToString(reports());
}

WidgetFactory::WidgetFactory(const RealDesktop& real) : child_(must(process::Child::spawn({{"gtk3-widget-factory"}}))) {
  const bool readable = eventually([&] {
    source_ = capture::window_source(real.windows->active().value_or(0));
    return real.desktop.geometry.window_pid(source_) == pid() && ax::window_walk(real.desktop, source_);
  });
  if (!readable) throw std::runtime_error("gtk3-widget-factory can't be read");
}

WidgetFactory::~WidgetFactory() {
  child_.signal(SIGKILL);
  child_.wait();
}

const protocol::AxNode* find_node(const protocol::AxNode& tree, std::string_view label) {
  if (tree.label == label) return &tree;
  for (const auto& child : tree.children) {
    if (const auto* const found = find_node(child, label)) return found;
  }
  return nullptr;
}

protocol::AxNode node_labelled(const std::optional<protocol::AxNode>& tree, std::string_view label) {
  const auto* const found = tree ? find_node(*tree, label) : nullptr;
  if (found == nullptr) throw std::runtime_error(fmt::format("no node \"{}\" in {}", label, json::write(tree)));
  return *found;
}

Point centre_of(const protocol::AxNode& node) { return std::make_from_tuple<Rect>(node.frame.value()).center(); }

}  // namespace velnor::testing
