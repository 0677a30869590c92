#pragma once

#include "ax/desktop.hpp"
#include "base/process.hpp"
#include "platform/linux/accessibility_service.hpp"
#include "platform/linux/screen_services.hpp"
#include "protocol/records.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

/// The desktop that the tests run in.
struct RealDesktop {
  std::unique_ptr<platform::Displays> displays = must(platform::open_displays());
  std::unique_ptr<platform::Windows> windows = must(platform::open_windows());
  std::unique_ptr<platform::Accessibility> accessibility = platform::open_accessibility();
  ax::Desktop desktop{*accessibility, {*displays, *windows}};

  std::string display() const;
};

/// A running GTK application with a form in each window (see `sample_app/form.ui`).
class SampleApp {
 public:
  struct Window {
    std::string title;
    int x = 100;
    int y = 100;
  };

  /// Returns once every window can be read.
  SampleApp(const ax::Desktop& desktop, std::vector<Window> windows, int scale = 1);
  ~SampleApp();

  int pid() const { return child_.pid(); }
  void signal(int number) const { child_.signal(number); }

  platform::WindowInfo window(std::string_view title) const;
  std::string source(std::string_view title) const;
  /// Returns once the application knows that the window has the keyboard.
  void activate(std::string_view title) const;
  bool is_active(std::string_view title) const;

  /// What the application has reported, such as "Main: go clicked", one line each.
  std::vector<std::string> reports() const;
  [[nodiscard]] ::testing::AssertionResult will_report(const std::string& line) const;

 private:
  std::optional<platform::WindowInfo> find_window(std::string_view title) const;

  ax::Desktop desktop_;
  fsutil::TempDir folder_ = temp_dir();
  process::Child child_;
};

/// gtk3-widget-factory, whose first page holds every kind of widget that GTK has.
class WidgetFactory {
 public:
  /// Returns once its window can be read.
  explicit WidgetFactory(const RealDesktop& real);
  ~WidgetFactory();

  int pid() const { return child_.pid(); }
  const std::string& source() const { return source_; }

 private:
  process::Child child_;
  std::string source_;
};

/// Depth first. Null when no node has the label.
const protocol::AxNode* find_node(const protocol::AxNode& tree, std::string_view label);
/// Ends the test when no node has the label.
protocol::AxNode node_labelled(const std::optional<protocol::AxNode>& tree, std::string_view label);
Point centre_of(const protocol::AxNode& node);

}  // namespace velnor::testing
