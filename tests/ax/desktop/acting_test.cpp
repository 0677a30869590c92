#include "ax/desktop/fixture.hpp"
#include "ax/focus.hpp"
#include "ax/hit_test.hpp"
#include "ax/menus.hpp"
#include "ax/paths.hpp"
#include "ax/scroll.hpp"
#include "ax/text.hpp"

namespace velnor::ax {
namespace {

using ::testing::Contains;
using ::testing::Not;
using enum protocol::AxActionKind;

class Acting : public TwoWindows {
 protected:
  void TearDown() override { EXPECT_TRUE(app.is_active("Private")) << "the window behind must stay behind"; }
};

TEST_F(Acting, EachKindOfActionReachesItsWidget) {
  const struct {
    const char* label;
    NodeAction action;
    const char* report;
  } cases[] = {
      {"Go", {press}, "go clicked"},
      {"Second row", {press}, "row=1"},
      {"slider", {set_value, "42"}, "volume=42%"},
      {"slider", {increment}, "volume=47%"},
      {"slider", {set_value, "1e9"}, "volume=100%"},
      {"slider", {decrement}, "volume=95%"},
      {"slider", {AxActionKind::perform, "AXDecrement"}, "volume=90%"},
      {"Agree", {set_value, "true"}, "agree=1"},
      {"name", {set_value, "0042"}, "name=0042"},
      {"name", {set_value, "Zoë 🙂"}, "name=Zoë 🙂"},
      {"name", {confirm}, "name activated"},
      {"password", {set_value, "swordfish"}, "password=swordfish"},
  };
  for (const auto& [label, action, report] : cases) {
    EXPECT_TRUE(act(label, action.kind, action.text)) << report;
    EXPECT_TRUE(app.will_report(std::string("Main: ") + report));
  }
}

TEST_F(Acting, WhatCannotBeDoneFailsAndChangesNothing) {
  const std::pair<const char*, NodeAction> cases[] = {
      {"Locked", {press}},
      {"name", {press}},
      {"Go", {show_menu}},
      {"Go", {increment}},
      {"Go", {AxActionKind::perform, "AXRaise"}},
      {"Go", {AxActionKind::perform, "click"}},
      {"Waiting", {set_value, "text"}},
      {"slider", {set_value, "nan"}},
  };
  const auto before = app.reports();
  for (const auto& [label, action] : cases) EXPECT_FALSE(act(label, action.kind, action.text)) << label;
  EXPECT_TRUE(act("Agree", set_value, "false")) << "it already is";
  EXPECT_EQ(node("Agree").value, "false");
  EXPECT_EQ(app.reports(), before);
}

const protocol::AxNode* spin_button(const protocol::AxNode& node) {
  if (node.role == "AXTextField" && contains(node.actions, "AXIncrement")) return &node;
  for (const auto& child : node.children) {
    if (const auto* const found = spin_button(child)) return found;
  }
  return nullptr;
}

TEST(TextValue, ReplacesTheTextOfAnElementWithASelection) {
  const testing::RealDesktop real;
  const testing::WidgetFactory factory(real);
  const auto tree = window_walk(real.desktop, factory.source());
  const auto* const spin = tree ? spin_button(*tree) : nullptr;
  ASSERT_NE(spin, nullptr);
  ASSERT_TRUE(spin->max && *spin->max < 5000);
  EXPECT_TRUE(activate_node(real.desktop, factory.source(), spin->id, {set_value, "5000"}));
  const auto window = open_window(real.desktop, factory.source());
  const auto element = replay_path(*window->app, window->element, spin->id);
  EXPECT_EQ(window->app->read_text(element.value(), {0, 100}), "5000") << "no number was written, to be clamped";
}

TEST_F(Acting, PointPressesTheWindowsOwnElementEvenUnderAnother) {
  const Point go = centre_of(node("Go"));
  EXPECT_EQ(pixel_owner_pid(desktop, go), app.pid());
  EXPECT_EQ(pixel_owner_pid(desktop, {1900, 1000}), std::nullopt);
  windows->move(app.window("Private").number, {120, 90});
  ASSERT_TRUE(eventually([&] { return app.window("Private").frame.x == 120; }));

  EXPECT_TRUE(activate_at_point(desktop, main, go, {press}));
  EXPECT_TRUE(app.will_report("Main: go clicked"));
  EXPECT_FALSE(activate_at_point(desktop, main, centre_of(node("editor")), {press})) << "a page is not its tab";
}

TEST_F(Acting, MenusAreReadAndPickedFromWithoutTakingTheKeyboard) {
  const std::string fruit = node("fruit").id;
  const auto fruits = menu_snapshot(desktop, main, fruit);
  EXPECT_EQ(node_labelled(fruits, "Plum").id, fruit + "!0/2");
  EXPECT_THAT(app.reports(), Not(Contains("Main: fruit opened")));

  const auto bar = menu_snapshot(desktop, main, "menubar");
  const auto save = node_labelled(bar, "Save");
  EXPECT_EQ(bar->id, "menubar!");
  EXPECT_EQ(save.id, "menubar!0/0/0");
  EXPECT_EQ(save.shortcut, "⇧⌘S");
  EXPECT_EQ(save.checked, std::nullopt);
  EXPECT_EQ(node_labelled(bar, "Wrap").checked, true);

  const auto about = node_labelled(menu_snapshot(desktop, main, node("More").id), "About");
  const std::pair<std::string, const char*> picks[] = {{fruit + "!0/2", "Main: fruit=2"},
                                                       {main + "#" + save.id, "Main: save activated"},
                                                       {about.id, "Main: about activated"}};
  for (const auto& [id, report] : picks) {
    EXPECT_TRUE(activate_node(desktop, main, id, {pick})) << id;
    EXPECT_TRUE(app.will_report(report));
  }
  EXPECT_FALSE(menu_snapshot(desktop, main, node("Go").id));
}

TEST_F(Acting, AskingACommandForItsMenuDoesNotCarryItOut) {
  EXPECT_FALSE(menu_snapshot(desktop, main, node("File").id + "/0/0"));
  EXPECT_THAT(app.reports(), Not(Contains("Main: save activated")));
}

TEST_F(Acting, OpenMenuShowsInTheTreeAndClosingItFreesTheKeyboard) {
  EXPECT_FALSE(close_menu(desktop, main, "menubar"));
  const struct {
    const char* opener;
    const char* choice;
    std::string id;
  } cases[] = {{"File", "Save", "menubar"}, {"fruit", "Pear", node("fruit").id}, {"More", "About", node("More").id}};
  for (const auto& [opener, choice, id] : cases) {
    ASSERT_TRUE(act(opener, press));
    ASSERT_TRUE(eventually([&] { return find_node(node(opener), choice) != nullptr; })) << opener;
    EXPECT_TRUE(eventually([&] { return close_menu(desktop, main, id); })) << opener;
    EXPECT_TRUE(eventually([&] { return find_node(node(opener), choice) == nullptr; })) << opener;
    EXPECT_TRUE(eventually([&] { return app.reports().back().ends_with("released"); })) << opener;
  }
}

TEST(WebPage, ClosingItsMenuSendsNoKeyToAnotherWindow) {
  const testing::RealDesktop real;
  const SampleApp app(real.desktop, {{"Web", 100, 100}, {"Private", 700, 100}});
  const std::string source = app.source("Web");
  std::optional<protocol::AxNode> tree;
  ASSERT_TRUE(eventually([&] { return (tree = window_walk(real.desktop, source)) && find_node(*tree, "Small"); }));
  const auto cancel = [&] {
    return activate_node(real.desktop, source, node_labelled(tree, "Small").id, {AxActionKind::perform, "AXCancel"});
  };
  app.activate("Private");
  EXPECT_FALSE(cancel());
  app.activate("Web");
  EXPECT_TRUE(cancel());
}

TEST_F(Acting, TypingGoesToTheWindowsOwnField) {
  EXPECT_FALSE(insert_text(desktop, main, ""));
  ASSERT_TRUE(act("name", set_value, "ab"));
  EXPECT_TRUE(insert_text(desktop, main, "é🙂"));
  EXPECT_TRUE(delete_backward(desktop, main));
  EXPECT_TRUE(insert_text(desktop, main, std::string_view("z\0!", 3)));
  EXPECT_TRUE(app.will_report("Main: name=abéz!"));

  ASSERT_TRUE(act("password", set_value, "secrex"));
  ASSERT_TRUE(act("name", focus));
  activate_at_point(desktop, main, centre_of(node("password")), {press});
  EXPECT_TRUE(delete_backward(desktop, main));
  EXPECT_TRUE(insert_text(desktop, main, "t"));
  EXPECT_TRUE(app.will_report("Main: password=secret"));

  ASSERT_TRUE(act("name", set_value, ""));
  EXPECT_TRUE(delete_backward(desktop, main)) << "there is nothing to delete";
  ASSERT_TRUE(act("Go", focus));
  EXPECT_FALSE(insert_text(desktop, main, "x"));
}

TEST_F(Acting, WhereTheFocusWasNeverSeenOnlyASoleFieldIsTypedInto) {
  const SampleApp search(desktop, {{"Search", 1300, 100}});
  app.activate("Private");
  const testing::RealDesktop late;
  EXPECT_FALSE(insert_text(late.desktop, main, "x"));
  EXPECT_TRUE(insert_text(late.desktop, search.source("Search"), "needle"));
  EXPECT_EQ(node_text(desktop, search.source("Search"), "0"), "needle");
}

TEST_F(Acting, TypingReplacesTheSelectionThatTheOperatorLeft) {
  EXPECT_EQ(focused_selection(desktop, app.pid()).value().text, "abc");
  EXPECT_EQ(focused_selection(desktop, app.pid()).value().window_title, "Private");
  const std::string other = app.source("Private");
  EXPECT_TRUE(insert_text(desktop, other, "x"));
  EXPECT_EQ(node_labelled(window_walk(desktop, other), "name").value, "x");
  EXPECT_FALSE(focused_selection(desktop, app.pid()));
}

TEST_F(Acting, ScrollingMovesTheBarAndStopsAtItsEnds) {
  const std::string editor = node("editor").id;
  ScrollRemainder remainder{.y = 0.3};
  scroll_at(desktop, main, {0.5, 0.9}, {0, 0.2}, remainder);
  EXPECT_TRUE(app.will_report("Main: scroll=30%"));
  EXPECT_EQ(remainder.y, 0);
  scroll_node(desktop, main, editor, {1e300, 1e300}, remainder);
  EXPECT_TRUE(app.will_report("Main: scroll=100%"));

  EXPECT_TRUE(scroll_set_value(desktop, main, editor, 0.5));
  scroll_node(desktop, main, main + "#" + editor, {0, 0.2}, remainder);
  scroll_at(desktop, main, {0.5, 0.05}, {0, 0.2}, remainder);
  scroll_node(desktop, main, editor, {0, std::nan("")}, remainder);
  const auto target = scroll_area(desktop, main, editor).value();
  // The pane's role and frame, not the text view's: the frame holds the view.
  EXPECT_EQ(target.role, "AXScrollArea");
  const Rect view = std::make_from_tuple<Rect>(*node("editor").frame);
  EXPECT_TRUE(target.frame.contains({view.x + 1, view.y + 1}));
  EXPECT_GE(target.frame.width, view.width);
  EXPECT_NEAR(target.value.value(), 0.5, 0.001);

  const auto window = open_window(desktop, main).value();
  const auto element = [&](const std::string& path) { return replay_path(*window.app, window.element, path).value(); };
  EXPECT_TRUE(enclosing_scroll_area(*window.app, element(editor)));
  EXPECT_FALSE(enclosing_scroll_area(*window.app, element(node("Go").id)));
}

TEST_F(Acting, FocusIsFollowedAndAlsoFoundByAReaderThatCameLate) {
  const std::string front = app.source("Private");
  const auto tree = window_walk(desktop, front);
  const hub::FocusInfo in_name{true, std::make_from_tuple<Rect>(*node_labelled(tree, "name").frame), app.pid()};
  EXPECT_EQ(focused_text_field(desktop), in_name);
  EXPECT_EQ(focused_text_field(testing::RealDesktop().desktop), in_name);
  EXPECT_TRUE(focused_takes_text(desktop));

  ASSERT_TRUE(activate_node(desktop, front, node_labelled(tree, "Go").id, {focus}));
  EXPECT_TRUE(eventually([&] { return node_labelled(window_walk(desktop, front), "Go").focused; }));
  EXPECT_EQ(focused_text_field(desktop), hub::FocusInfo{});
  EXPECT_FALSE(focused_takes_text(desktop));
}

}  // namespace
}  // namespace velnor::ax
