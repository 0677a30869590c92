#include "platform/linux/atspi/vocabulary.hpp"

#include "base/text.hpp"

namespace velnor::platform::atspi {
namespace {

struct RoleRow {
  AtspiRole from;
  RoleName to;
  std::optional<AtspiStateType> when = {};
};

// The first row that fits holds; a role without a row is a group. An item that opens a menu is named by the reader,
// which knows its neighbours.
constexpr RoleRow kRoles[] = {
    {ATSPI_ROLE_APPLICATION, {"AXApplication"}},
    {ATSPI_ROLE_FRAME, {"AXWindow", "AXStandardWindow"}},
    {ATSPI_ROLE_WINDOW, {"AXWindow"}},
    {ATSPI_ROLE_DIALOG, {"AXWindow", "AXDialog"}},
    {ATSPI_ROLE_ALERT, {"AXWindow", "AXDialog"}, ATSPI_STATE_MODAL},
    {ATSPI_ROLE_FILE_CHOOSER, {"AXWindow", "AXDialog"}},
    {ATSPI_ROLE_TOOL_TIP, {"AXHelpTag"}},

    {ATSPI_ROLE_PUSH_BUTTON, {"AXButton"}},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, {"AXMenuButton"}},
    {ATSPI_ROLE_TOGGLE_BUTTON, {"AXCheckBox", "AXToggle"}},
    {ATSPI_ROLE_CHECK_BOX, {"AXCheckBox"}},
    {ATSPI_ROLE_RADIO_BUTTON, {"AXRadioButton"}},
    {ATSPI_ROLE_COMBO_BOX, {"AXComboBox"}, ATSPI_STATE_EDITABLE},
    {ATSPI_ROLE_COMBO_BOX, {"AXPopUpButton"}},
    {ATSPI_ROLE_LINK, {"AXLink"}},
    {ATSPI_ROLE_SLIDER, {"AXSlider"}},
    {ATSPI_ROLE_DIAL, {"AXSlider"}},
    {ATSPI_ROLE_SPIN_BUTTON, {"AXTextField"}, ATSPI_STATE_EDITABLE},
    {ATSPI_ROLE_SPIN_BUTTON, {"AXIncrementor"}},
    {ATSPI_ROLE_PROGRESS_BAR, {"AXProgressIndicator"}},
    {ATSPI_ROLE_LEVEL_BAR, {"AXLevelIndicator"}},
    {ATSPI_ROLE_ANIMATION, {"AXBusyIndicator"}},

    {ATSPI_ROLE_PASSWORD_TEXT, {"AXTextField", "AXSecureTextField"}},
    {ATSPI_ROLE_ENTRY, {"AXTextArea"}, ATSPI_STATE_MULTI_LINE},
    {ATSPI_ROLE_ENTRY, {"AXTextField"}},
    {ATSPI_ROLE_TEXT, {"AXTextArea"}, ATSPI_STATE_MULTI_LINE},
    {ATSPI_ROLE_TEXT, {"AXTextField"}, ATSPI_STATE_FOCUSABLE},
    {ATSPI_ROLE_TEXT, {"AXTextField"}, ATSPI_STATE_EDITABLE},
    {ATSPI_ROLE_TEXT, {"AXStaticText"}},
    {ATSPI_ROLE_TERMINAL, {"AXTextArea"}},
    {ATSPI_ROLE_DOCUMENT_TEXT, {"AXTextArea"}},
    {ATSPI_ROLE_PARAGRAPH, {"AXTextArea"}, ATSPI_STATE_EDITABLE},
    {ATSPI_ROLE_LABEL, {"AXStaticText"}},
    {ATSPI_ROLE_STATIC, {"AXStaticText"}},
    {ATSPI_ROLE_CAPTION, {"AXStaticText"}},
    {ATSPI_ROLE_HEADING, {"AXHeading"}},
    {ATSPI_ROLE_ICON, {"AXImage"}},
    {ATSPI_ROLE_IMAGE, {"AXImage"}},

    {ATSPI_ROLE_MENU_BAR, {"AXMenuBar"}},
    {ATSPI_ROLE_MENU, {"AXMenu"}},
    {ATSPI_ROLE_POPUP_MENU, {"AXMenu"}},
    {ATSPI_ROLE_MENU_ITEM, {"AXMenuItem"}},
    {ATSPI_ROLE_CHECK_MENU_ITEM, {"AXMenuItem"}},
    {ATSPI_ROLE_RADIO_MENU_ITEM, {"AXMenuItem"}},

    {ATSPI_ROLE_LIST, {"AXList"}},
    {ATSPI_ROLE_LIST_BOX, {"AXList"}},
    {ATSPI_ROLE_TABLE, {"AXTable"}},
    {ATSPI_ROLE_TREE, {"AXOutline"}},
    {ATSPI_ROLE_TREE_TABLE, {"AXOutline"}},
    {ATSPI_ROLE_LIST_ITEM, {"AXRow"}},
    {ATSPI_ROLE_TABLE_ROW, {"AXRow", "AXTableRow"}},
    {ATSPI_ROLE_TREE_ITEM, {"AXRow", "AXOutlineRow"}},
    {ATSPI_ROLE_TABLE_CELL, {"AXCell"}},
    {ATSPI_ROLE_COLUMN_HEADER, {"AXCell"}},
    {ATSPI_ROLE_ROW_HEADER, {"AXCell"}},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, {"AXButton", "AXSortButton"}},

    {ATSPI_ROLE_PAGE_TAB_LIST, {"AXTabGroup"}},
    {ATSPI_ROLE_PAGE_TAB, {"AXRadioButton", "AXTabButton"}},
    {ATSPI_ROLE_SCROLL_PANE, {"AXScrollArea"}},
    {ATSPI_ROLE_SCROLL_BAR, {"AXScrollBar"}},
    {ATSPI_ROLE_SPLIT_PANE, {"AXSplitGroup"}},
    {ATSPI_ROLE_SEPARATOR, {"AXSplitter"}},
    {ATSPI_ROLE_TOOL_BAR, {"AXToolbar"}},
    {ATSPI_ROLE_DOCUMENT_WEB, {"AXWebArea"}},
    {ATSPI_ROLE_DOCUMENT_FRAME, {"AXWebArea"}},
    {ATSPI_ROLE_INVALID, {"AXUnknown"}},
    {ATSPI_ROLE_UNKNOWN, {"AXUnknown"}},
};

struct ActionRow {
  std::string_view from;  // In lower case.
  std::string_view to;
  std::string_view role = {};
};

// An action counts under the first row that names it; of several that do the same, the earliest row is taken.
constexpr ActionRow kActions[] = {
    // A text field's "activate" is its Enter key. As a press, every tap on a field would submit its form.
    {"activate", "AXConfirm", "AXTextField"},
    {"click", "AXPress"},
    {"press", "AXPress"},
    {"toggle", "AXPress"},
    {"activate", "AXPress"},
    {"jump", "AXPress"},
    {"check", "AXPress"},
    {"uncheck", "AXPress"},
    {"select", "AXPress"},
    {"open", "AXPress"},
    {"showmenu", "AXShowMenu"},
    {"showcontextmenu", "AXShowMenu"},
    {"menu", "AXShowMenu"},
};

constexpr EventName kEvents[] = {
    {"ChildrenChanged", "", "AXLayoutChanged"},
    {"VisibleDataChanged", "", "AXLayoutChanged"},
    {"StateChanged", "showing", "AXLayoutChanged"},
    {"StateChanged", "expanded", "AXLayoutChanged"},
    {"StateChanged", "focused", "AXFocusedUIElementChanged"},
    {"StateChanged", "selected", "AXSelectedChildrenChanged"},
    {"StateChanged", "checked", "AXValueChanged"},
    {"StateChanged", "sensitive", "AXValueChanged"},
    {"StateChanged", "defunct", "AXUIElementDestroyed"},
    {"SelectionChanged", "", "AXSelectedChildrenChanged"},
    {"PropertyChange", "", "AXValueChanged"},
    {"TextChanged", "", "AXValueChanged"},
};

const ActionRow* row_of(const std::string& own, std::string_view role) {
  const std::string name = text::to_lower_ascii(own);
  const auto* const row = std::ranges::find_if(
      kActions, [&](const ActionRow& r) { return r.from == name && (r.role.empty() || r.role == role); });
  return row != std::end(kActions) ? row : nullptr;
}

}  // namespace

RoleName role_name(std::uint32_t role, States states) {
  for (const RoleRow& row : kRoles) {
    if (row.from == role && (!row.when || states.has(*row.when))) return row.to;
  }
  return {"AXGroup"};
}

std::optional<int> find_action(std::string_view action, std::string_view role, std::span<const std::string> own) {
  const ActionRow* best = nullptr;
  std::optional<int> found;
  for (std::size_t i = 0; i < own.size(); ++i) {
    const ActionRow* const row = row_of(own[i], role);
    if (row == nullptr || row->to != action || (best != nullptr && best <= row)) continue;
    best = row;
    found = static_cast<int>(i);
  }
  return found;
}

std::vector<std::string> action_names(std::string_view role, std::span<const std::string> own) {
  std::vector<std::string> names;
  for (const std::string& action : own) {
    const ActionRow* const row = row_of(action, role);
    if (row != nullptr && !contains(names, row->to)) names.emplace_back(row->to);
  }
  return names;
}

std::span<const EventName> content_events() { return kEvents; }

std::optional<AxShortcut> parse_key_binding(std::string_view binding) {
  const auto fields = text::split(binding, ';');
  if (fields.size() < 3) return std::nullopt;
  AxShortcut shortcut;
  std::string_view rest = fields[2];
  for (std::size_t end; rest.starts_with('<') && (end = rest.find('>')) != rest.npos; rest.remove_prefix(end + 1)) {
    // Control does the work of a client's Command key, which leaves Super for the remaining glyph.
    const std::string_view modifier = rest.substr(1, end - 1);
    shortcut.command |= modifier == "Primary" || modifier == "Control";
    shortcut.control |= modifier == "Super" || modifier == "Meta";
    shortcut.option |= modifier == "Alt" || modifier == "Mod1";
    shortcut.shift |= modifier == "Shift";
  }
  if (rest.empty()) return std::nullopt;
  shortcut.key = rest.size() == 1 ? text::to_upper_ascii(rest) : std::string(rest);
  return shortcut;
}

}  // namespace velnor::platform::atspi
