#include <csignal>

#include "ax/desktop/fixture.hpp"
#include "ax/paths.hpp"
#include "ax/screen.hpp"
#include "ax/text.hpp"
#include "base/logging.hpp"

namespace velnor::ax {
namespace {

using ::testing::HasSubstr;

class Reading : public TwoWindows {};

std::vector<std::string> ids_in_order(const protocol::AxNode& node) {
  std::vector<std::string> ids{node.id};
  for (const auto& child : node.children) std::ranges::copy(ids_in_order(child), std::back_inserter(ids));
  return ids;
}

TEST_F(Reading, WidgetsHaveTheNamesThatClientsKnow) {
  const struct {
    const char* label;
    const char* role;
    std::optional<std::string> value;
    std::vector<std::string> actions;
  } cases[] = {
      {"Main", "AXWindow", {}, {}},
      {"File", "AXMenuBarItem", {}, {"AXPress"}},
      {"name", "AXTextField", "abc", {"AXConfirm"}},
      {"Go", "AXButton", {}, {"AXPress"}},
      {"Waiting", "AXStaticText", "Waiting", {}},
      {"Agree", "AXCheckBox", "false", {"AXPress"}},
      {"slider", "AXSlider", "0", {"AXIncrement", "AXDecrement"}},
      {"fruit", "AXPopUpButton", {}, {"AXPress", "AXShowMenu"}},
      {"More", "AXMenuButton", {}, {"AXPress"}},
      {"Table", "AXRadioButton", {}, {"AXPress"}},
  };
  const auto tree = window_walk(desktop, main);
  for (const auto& [label, role, value, actions] : cases) {
    const auto found = node_labelled(tree, label);
    EXPECT_EQ(std::tie(found.role, found.value, found.actions), std::tie(role, value, actions)) << label;
  }
  EXPECT_EQ(tree->id, "");
  EXPECT_EQ(node_labelled(tree, "Go").id, "0/3");
  EXPECT_EQ(node_labelled(tree, "slider").max, 100);
  EXPECT_FALSE(node_labelled(tree, "Locked").enabled);
  EXPECT_EQ(node_labelled(tree, "name").frame.value()[0], app.window("Main").bounds.x);
  EXPECT_EQ(find_node(*tree, "Save"), nullptr) << "its menu is closed";
  EXPECT_EQ(find_node(*tree, "table"), nullptr) << "its page doesn't show";
}

TEST_F(Reading, PasswordIsNeverSent) {
  const auto password = node("password");
  EXPECT_EQ(password.subrole, "AXSecureTextField");
  EXPECT_EQ(password.value, std::nullopt);
  EXPECT_EQ(password.value_len, std::nullopt);
  EXPECT_EQ(node_text(desktop, main, password.id), std::nullopt);
}

TEST_F(Reading, LongValueIsCutInTheTreeAndWholeOnRequest) {
  const auto editor = node("editor");
  EXPECT_EQ(editor.value_len, 1000);
  EXPECT_THAT(editor.value.value(), ::testing::EndsWith("Line 0050\nLi…"));
  EXPECT_THAT(node_text(desktop, main, editor.id).value(), ::testing::EndsWith("Line 0099\n"));
}

TEST_F(Reading, BudgetKeepsTheTopAndTheLeft) {
  const auto whole = ids_in_order(window_walk(desktop, main).value());
  for (const std::size_t limit : {1, 2, 7, 16}) {
    const auto part = window_walk(desktop, main, "", {.limit = limit}).value();
    EXPECT_EQ(ids_in_order(part), std::vector(whole.begin(), whole.begin() + limit));
    const auto& cut = limit == 1 ? part : part.children.at(0);
    EXPECT_TRUE(cut.truncated) << limit;
    EXPECT_EQ(cut.child_count, limit == 1 ? 1 : 12);
  }
}

TEST_F(Reading, LongTableGivesItsVisibleRowsUnderTheirOwnIndices) {
  ASSERT_TRUE(act("Table", AxActionKind::press));
  const auto table = node("table");
  EXPECT_TRUE(table.truncated);
  EXPECT_EQ(table.child_count, 1001);

  ASSERT_TRUE(eventually([&] {
    EXPECT_TRUE(
        activate_node(desktop, main, table.id.substr(0, table.id.size() - 1) + "2", {AxActionKind::set_value, "1"}));
    return find_node(node("table"), "Line 0999") != nullptr;
  }));
  const auto scrolled = node("table");
  EXPECT_LT(scrolled.children.size(), 30);
  EXPECT_EQ(scrolled.children.back().id, table.id + "/1000");
  EXPECT_EQ(node_text(desktop, main, table.id + "/1000"), "Line 0999");
}

TEST_F(Reading, DisplayTreeHoldsWhatShowsOfEachWindow) {
  const Rect behind = app.window("Main").frame;
  const double top = node("slider").frame.value()[1];
  windows->move(app.window("Private").number, {behind.x, top});
  ASSERT_TRUE(eventually([&] { return app.window("Private").frame.y == top; }));

  const auto screen = screen_snapshot(desktop, display()).value();
  EXPECT_EQ(screen.role, "AXScreen");
  ASSERT_EQ(screen.children.size(), 2);
  EXPECT_EQ(screen.children[0].label, "Private");
  const auto& covered = screen.children[1];
  EXPECT_EQ(covered.id, main + "#");
  EXPECT_EQ(covered.app, app.window("Main").app);
  EXPECT_EQ(find_node(covered, "More"), nullptr);

  EXPECT_TRUE(activate_node(desktop, display(), node_labelled(covered, "Go").id, {AxActionKind::press}));
  EXPECT_TRUE(app.will_report("Main: go clicked"));
}

TEST_F(Reading, IdCannotReachAWindowOutsideTheSource) {
  const std::string other = app.source("Private");
  windows->move(app.window("Private").number, {300, 100});
  ASSERT_TRUE(eventually([&] { return app.window("Private").frame.x == 300; }));

  EXPECT_EQ(window_of(desktop, main, other + "#0/3"), std::nullopt) << "although they overlap";
  EXPECT_EQ(window_of(desktop, main, main + "#0/3"), (NodePath{main, "0/3"}));
  EXPECT_EQ(window_of(desktop, display(), other + "#0/3"), (NodePath{other, "0/3"}));
  EXPECT_EQ(window_of(desktop, display(), display() + "#0"), std::nullopt);

  testing::must(process::run({{"xdotool", "windowminimize", std::to_string(app.window("Private").number)}}, 30s));
  EXPECT_TRUE(eventually([&] { return !window_of(desktop, display(), other + "#0/3"); }));
}

TEST_F(Reading, MalformedPathsLeadNowhere) {
  EXPECT_EQ(node_text(desktop, main, "+0/+1"), "abc");
  for (const char* path : {"0/1/", "/0", "0/-1", "0/+", "0/x", "0/12", "0/99999999999999999999"}) {
    EXPECT_FALSE(activate_node(desktop, main, path, {AxActionKind::focus})) << path;
  }
}

TEST_F(Reading, OnlyTheWholeValueTellsOfANodeThatIsNotThere) {
  std::mutex mutex;
  std::vector<std::string> lines;
  const auto listening = logging::listen([&](auto, std::string_view line) {
    const std::scoped_lock lock(mutex);
    if (line.contains("not found in")) lines.emplace_back(line);
  });
  EXPECT_FALSE(node_element(desktop, main, "0/12"));
  EXPECT_FALSE(node_text(desktop, main, "0/12"));
  const std::scoped_lock lock(mutex);
  EXPECT_THAT(lines, ::testing::ElementsAre(HasSubstr(fmt::format(R"(ax node "0/12" not found in {})", main))));
}

TEST_F(Reading, WindowsInOnePlaceAreToldApart) {
  const Rect place = app.window("Main").frame;
  windows->move(app.window("Private").number, {place.x, place.y});
  ASSERT_TRUE(eventually([&] { return app.window("Private").frame == place; }));
  for (const char* title : {"Main", "Private"}) EXPECT_EQ(window_walk(desktop, app.source(title)).value().label, title);
}

TEST_F(Reading, StoppedApplicationGivesNothingAndRecovers) {
  const std::string go = node("Go").id;
  app.signal(SIGSTOP);
  EXPECT_FALSE(window_walk(desktop, main));
  EXPECT_FALSE(node_element(desktop, main, go));
  app.signal(SIGCONT);
  EXPECT_TRUE(eventually([&] { return node_element(desktop, main, go).has_value(); }));
}

TEST(ScaledApplication, FramesAreInScreenPoints) {
  const testing::RealDesktop real;
  const SampleApp app(real.desktop, {{"Main", 50, 0}}, 2);
  const auto go = node_labelled(window_walk(real.desktop, app.source("Main")), "Go");
  EXPECT_EQ(go.frame.value()[2], app.window("Main").bounds.width);
}

TEST(WebPage, IsReadAcrossTheProcessBoundary) {
  const testing::RealDesktop real;
  const SampleApp app(real.desktop, {{"Web"}});
  const std::string source = app.source("Web");
  std::optional<protocol::AxNode> tree;
  const auto shows = [&](std::string_view label) {
    return eventually([&] { return (tree = window_walk(real.desktop, source)) && find_node(*tree, label) != nullptr; });
  };
  ASSERT_TRUE(shows("Buy")) << json::write(tree);
  EXPECT_THAT(json::write(tree), HasSubstr(R"("role":"AXWebArea")"));
  EXPECT_EQ(node_labelled(tree, "Buy").identifier, "buy");
  EXPECT_EQ(window_document_url(real.desktop, source), "https://shop.invalid/");

  EXPECT_TRUE(activate_at_point(real.desktop, source, centre_of(node_labelled(tree, "Buy")), {AxActionKind::press}));
  EXPECT_TRUE(shows("Bought"));
}

}  // namespace
}  // namespace velnor::ax
