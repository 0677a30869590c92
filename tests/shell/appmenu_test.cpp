#include "shell/appmenu.hpp"

#include "support/testing.hpp"

namespace velnor::shell::appmenu {
namespace {

using capture_window::EditorMenuState;
using platform::MenuItem;

/// Runs posted jobs at once, and keeps what the bar became.
class MenuShell final : public platform::Shell {
 public:
  void run(Handlers) override {}
  void quit() override { ++quits; }
  void post(std::move_only_function<void()> job) override { job(); }
  void emit(std::string_view, const json::Raw&) override {}
  void send_to(std::string_view, std::string_view, const json::Raw&) override {}
  void send_to_prefix(std::string_view, std::string_view, const json::Raw&) override {}
  Result<std::unique_ptr<platform::PageWindow>> open_window(platform::WindowSpec) override {
    return std::unexpected(Error("no windows"));
  }
  Result<std::unique_ptr<platform::Tray>> open_tray(platform::TraySpec) override {
    return std::unexpected(Error("no tray"));
  }
  void set_menu_bar(platform::MenuBar built) override {
    ++builds;
    bar = std::move(built);
    states.clear();
  }
  void set_menu_item(std::string_view id, platform::MenuItemState state) override { states[std::string(id)] = state; }
  void set_dock_visible(bool) override {}
  void set_dark_appearance(bool) override {}
  std::optional<Point> pointer_position() const override { return std::nullopt; }
  void serve_media(std::filesystem::path) override {}

  /// The ids and standard items of one menu, as text.
  std::vector<std::string> entries(std::string_view title) const {
    std::vector<std::string> found;
    for (const auto& menu : bar.menus) {
      if (menu.title != title) continue;
      for (const auto& entry : menu.entries) {
        if (const auto* item = std::get_if<MenuItem>(&entry)) found.push_back(item->id);
        if (const auto* standard = std::get_if<platform::StandardItem>(&entry)) {
          found.push_back(fmt::format("standard {}", std::to_underlying(*standard)));
        }
        if (std::holds_alternative<platform::Separator>(entry)) found.push_back("-");
      }
    }
    return found;
  }

  platform::MenuBar bar;
  std::map<std::string, platform::MenuItemState> states;
  int builds = 0;
  int quits = 0;
};

std::string standard(platform::StandardItem item) { return fmt::format("standard {}", std::to_underlying(item)); }

TEST(AppMenu, StartsPlainAndTakesTheEditorsShapeOncePerChange) {
  using enum platform::StandardItem;
  MenuShell shell;
  AppMenu menu(shell);
  EXPECT_EQ(shell.builds, 1);
  EXPECT_EQ(shell.entries("File"), std::vector{standard(close_window)});
  EXPECT_EQ(shell.entries("Edit"), (std::vector<std::string>{standard(undo), standard(redo), "-", standard(cut),
                                                             standard(copy), standard(paste), standard(select_all)}));
  EXPECT_EQ(shell.entries("View"), std::vector{standard(full_screen)});
  const auto& quit = std::get<MenuItem>(shell.bar.menus[0].entries.back());
  EXPECT_EQ(quit.label, "Quit Velnor");
  EXPECT_EQ(quit.accelerator, "CmdOrCtrl+Q");

  menu.set_editor(true);
  menu.set_editor(true);
  EXPECT_EQ(shell.builds, 2);
  EXPECT_EQ(shell.entries("File"), (std::vector<std::string>{"editor.save", "editor.copy", "editor.download", "-",
                                                             "editor.draft", "-", standard(close_window)}));
  EXPECT_EQ(shell.entries("Edit").front(), "edit.undo");
  EXPECT_EQ(shell.entries("Edit").back(), "edit.clear");
  EXPECT_EQ(shell.entries("View").size(), 14U);
  menu.set_editor(false);
  EXPECT_EQ(shell.builds, 3);
  EXPECT_EQ(shell.entries("File"), std::vector{standard(close_window)});
}

TEST(AppMenu, ThePagesReportEnablesAndChecksOnlyTheEditorsItems) {
  MenuShell shell;
  AppMenu menu(shell);
  const EditorMenuState state{.can_undo = true, .drawings = true, .areas = true, .has_areas = false, .at_fit = true};
  menu.sync(state);
  EXPECT_TRUE(shell.states.empty()) << "the plain bar has no editor items";

  menu.set_editor(true);
  menu.sync(state);
  struct Case {
    std::string id;
    bool enabled;
    std::optional<bool> checked;
  };
  const Case cases[] = {
      {"editor.draft", false, {}},       {"edit.undo", true, {}},           {"edit.redo", false, {}},
      {"edit.clear", false, {}},         {"editor.zoomIn", true, {}},       {"editor.zoomOut", false, {}},
      {"editor.fitWhole", false, {}},    {"editor.drawings", true, true},   {"editor.areas", false, true},
      {"editor.readText", false, false}, {"editor.elements", false, false},
  };
  for (const auto& [id, enabled, checked] : cases) {
    ASSERT_TRUE(shell.states.contains(id)) << id;
    EXPECT_EQ(shell.states[id].enabled, enabled) << id;
    EXPECT_EQ(shell.states[id].checked, checked) << id;
  }
  EXPECT_EQ(shell.states.size(), std::size(cases)) << "Save, Copy, Download, Zoom to Crop and Actual Size keep theirs";
  menu.sync({.at_fit = true, .at_max = true});
  EXPECT_FALSE(shell.states["editor.zoomIn"].enabled);
}

TEST(AppMenu, EditorItemsGoToTheCaptureWindowAndQuitMayBeTakenByIt) {
  MenuShell shell;
  AppMenu menu(shell);
  std::vector<std::string> sent;
  bool takes_quit = true;
  menu.set_hooks({.take_quit_chord = [&] { return takes_quit; },
                  .send_editor_action = [&](const std::string& id) { sent.push_back(id); }});
  for (const char* id : {"editor.zoomToCrop", "edit.undo", "tray-quit", "settings"}) menu.on_event(id);
  EXPECT_EQ(sent, (std::vector<std::string>{"editor.zoomToCrop", "edit.undo"}));
  menu.on_event("app-quit");
  EXPECT_EQ(shell.quits, 0);
  takes_quit = false;
  menu.on_event("app-quit");
  EXPECT_EQ(shell.quits, 1);
}

TEST(AppMenu, CarriesTheTraysItemsAfterAboutWhileTheyAreGivenAndHandsThemTheirClicks) {
  using enum platform::StandardItem;
  MenuShell shell;
  AppMenu menu(shell);
  const std::vector<std::string> plain = shell.entries("Velnor");
  std::vector<platform::MenuEntry> items{MenuItem{"capture-begin", "Capture\u2026"}, platform::Separator{},
                                         MenuItem{.id = "draw-toggle", .label = "Draw", .checked = true}};
  std::vector<std::string> clicked;
  menu.set_tray([&] { return items; }, [&](const std::string& id) { clicked.push_back(id); });
  EXPECT_EQ(
      shell.entries("Velnor"),
      (std::vector<std::string>{standard(about), "-", "capture-begin", "-", "draw-toggle", "-", standard(services), "-",
                                standard(hide), standard(hide_others), "-", "app-quit"}));
  const auto& draw = std::get<MenuItem>(shell.bar.menus[0].entries[4]);
  EXPECT_EQ(draw.checked, true);

  // In the editor's shape too; the page's reports leave the tray's marks alone.
  menu.set_editor(true);
  EXPECT_EQ(shell.entries("Velnor")[2], "capture-begin");
  menu.sync({});
  EXPECT_FALSE(shell.states.contains("draw-toggle"));

  for (const char* id : {"capture-begin", "editor.save", "draw-toggle", "app-quit"}) menu.on_event(id);
  EXPECT_EQ(clicked, (std::vector<std::string>{"capture-begin", "draw-toggle"}));
  EXPECT_EQ(shell.quits, 1);

  // A panel came: the bar is as it was.
  items.clear();
  menu.rebuild();
  EXPECT_EQ(shell.entries("Velnor"), plain);
}

}  // namespace
}  // namespace velnor::shell::appmenu
