#include "platform/linux/atspi/reader.hpp"

#include <cmath>
#include <limits>

#include "base/text.hpp"
#include "platform/linux/atspi/methods.hpp"

namespace velnor::platform::atspi {
namespace {

/// A list that makes its children on demand may claim billions.
constexpr std::size_t kMaxChildrenByIndex = 200;
constexpr std::size_t kMaxListedChildren = 10'000;
constexpr int kMaxActions = 16;

constexpr const char* kIdentityProperties[] = {"Name", "Description", "AccessibleId", "ChildCount"};
constexpr const char* kValueProperties[] = {"CurrentValue", "MinimumValue", "MaximumValue", "MinimumIncrement"};

States to_states(GVariant* reply) {
  gsize count = 0;
  const auto array = first_of(reply);
  const auto* const words =
      static_cast<const guint32*>(g_variant_get_fixed_array(array.get(), &count, sizeof(guint32)));
  return {count < 2 ? 0 : words[0] | std::uint64_t{words[1]} << 32};
}

void apply_states(Object& object, States states) {
  object.states = states;
  AxInfo& info = object.info;
  info.hidden = !states.has(ATSPI_STATE_SHOWING);
  info.enabled = states.has(ATSPI_STATE_ENABLED) || states.has(ATSPI_STATE_SENSITIVE);
  info.focused = states.has(ATSPI_STATE_FOCUSED);
  info.selected = states.has(ATSPI_STATE_SELECTED);
  info.editable = states.has(ATSPI_STATE_EDITABLE) && info.enabled;
  info.active = states.has(ATSPI_STATE_ACTIVE);
  if (states.has(ATSPI_STATE_HORIZONTAL)) info.axis = Axis::horizontal;
  if (states.has(ATSPI_STATE_VERTICAL)) info.axis = Axis::vertical;
}

std::string text_of(GVariant* dictionary, const char* key) {
  const char* text = "";
  g_variant_lookup(dictionary, key, "&s", &text);
  return text;
}

void name_role(Object& object) {
  if (object.role == ATSPI_ROLE_INVALID && object.states.bits == 0) return;  // It didn't answer.
  const RoleName name = role_name(object.role, object.states);
  object.info.role = name.role;
  object.info.subrole = name.subrole;
}

bool is_menu_item(std::uint32_t role) { return role_name(role, {}).role == "AXMenuItem" || role == ATSPI_ROLE_MENU; }

/// GTK has no object for the menu below "File": the item has the role of a menu, and an action.
bool is_item_and_menu(const Object& object) { return object.role == ATSPI_ROLE_MENU && object.implements(kAction); }

void hold_menu(Object& object, std::string_view role) {
  object.info.role = role;
  object.info.subrole.clear();
  object.info.children = {{object.element.owner, object.element.path, true}};
  object.info.child_count = 1;
}

/// Keeps nothing of the item but its children.
void become_menu(Object& object) {
  AxInfo menu;
  menu.role = "AXMenu";
  menu.hidden = true;
  menu.child_count = object.info.child_count;
  menu.children = std::move(object.info.children);
  object = {.element = std::move(object.element), .info = std::move(menu), .role = ATSPI_ROLE_MENU};
}

void apply_range(Object& object, const ValueRange& range) {
  if (!std::isfinite(range.current) || !std::isfinite(range.min) || !std::isfinite(range.max)) return;
  object.range = range;
  AxInfo& info = object.info;
  if (object.role == ATSPI_ROLE_SCROLL_BAR) {
    info.value = range.max > range.min ? (range.current - range.min) / (range.max - range.min) : 0.0;
    info.min = 0;
    info.max = 1;
  } else {
    info.value = range.current;
    info.min = range.min;
    info.max = range.max;
  }
}

/// The application's own actions, and those that `Application` carries out by other means.
void name_actions(Object& object) {
  AxInfo& info = object.info;
  info.actions = action_names(info.role, object.actions);
  const auto add = [&](std::string_view action) {
    if (!info.supports(action)) info.actions.emplace_back(action);
  };
  if (object.role == ATSPI_ROLE_PAGE_TAB) add("AXPress");
  if (object.role == ATSPI_ROLE_COMBO_BOX && info.supports("AXPress")) add("AXShowMenu");
  if (info.role == "AXMenu" || info.role == "AXMenuBar") add("AXCancel");
  if (object.range &&
      (info.role == "AXSlider" || object.role == ATSPI_ROLE_SPIN_BUTTON || object.role == ATSPI_ROLE_SCROLL_BAR)) {
    add("AXIncrement");
    add("AXDecrement");
  }
}

std::vector<Object> objects_of(std::span<const AxElement> elements) {
  std::vector<Object> objects;
  for (const AxElement& element : elements) objects.push_back({.element = element});
  return objects;
}

}  // namespace

/// Queues the calls that `ask` makes for each object, then waits for all their answers.
void Reader::round(std::vector<Object>& objects, FunctionRef<void(Object&)> ask) {
  std::ranges::for_each(objects, ask);
  exchange_.finish();
}

std::vector<Object> Reader::read_all(std::span<const AxElement> elements, AxDetail detail) {
  auto objects = objects_of(elements);
  const auto round = [&](FunctionRef<void(Object&)> ask) { this->round(objects, ask); };

  round([&](Object& object) {
    if (!object.element.its_menu) ask_place(object);
    if (detail != AxDetail::place) ask_identity(object);
  });
  if (detail == AxDetail::place) return objects;

  round([&](Object& object) {
    name_role(object);
    ask_children(object);
    if (detail != AxDetail::full || object.element.its_menu) return;
    ask_actions(object);
    ask_value(object);
  });
  round([&](Object& object) {
    ask_menu_shape(object);
    ask_open_page(object);
  });
  if (detail == AxDetail::full) std::ranges::for_each(objects, name_actions);
  return objects;
}

std::vector<Object> Reader::read_children(std::span<const AxElement> elements) {
  auto objects = objects_of(elements);
  const auto round = [&](FunctionRef<void(Object&)> ask) { this->round(objects, ask); };
  // Only what the rules of `ask_children` and `ask_menu_shape` look at: two calls fewer for each than a shape.
  round([&](Object& object) {
    if (!object.element.its_menu) ask_states(object);
    ask_role(object.element, [&](std::uint32_t role) { object.role = role; });
    exchange_.get(object.element, kAccessible, "ChildCount", "i", [&info = object.info](GVariant* value) {
      info.child_count = static_cast<std::size_t>(std::max(g_variant_get_int32(value), 0));
    });
  });
  round([&](Object& object) {
    ask_children(object);
    if (object.role == ATSPI_ROLE_MENU) ask_interfaces(object);
  });
  round([&](Object& object) {
    ask_menu_shape(object);
    ask_open_page(object);
  });
  return objects;
}

void Reader::ask_states(Object& object) {
  exchange_.call(object.element, kGetState, nullptr, [&](GVariant* reply) { apply_states(object, to_states(reply)); });
}

void Reader::ask_place(Object& object) {
  ask_states(object);
  exchange_.call(object.element, kGetExtents, g_variant_new("(u)", kOnScreen),
                 [&](GVariant* reply) { object.info.frame = to_frame(reply); });
}

std::optional<Rect> Reader::to_frame(GVariant* extents) const {
  gint32 x = 0, y = 0, width = 0, height = 0;
  g_variant_get(extents, "((iiii))", &x, &y, &width, &height);
  constexpr gint32 kNowhere = std::numeric_limits<gint32>::min() / 2;  // GTK adds offsets to its INT_MIN.
  if (x < kNowhere || y < kNowhere || width < 0 || height < 0) return std::nullopt;
  return Rect{x * scale_, y * scale_, width * scale_, height * scale_};
}

std::vector<AxFrameRead> Reader::frames(std::span<const AxElement> elements) {
  struct Pending {
    int answers = 0;
    bool gone = false;
    std::optional<Rect> frame;
  };
  std::vector<Pending> pending(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Pending& item = pending[i];
    const auto unknown = [&item] { item.gone = true; };
    exchange_.call(
        elements[i], kGetState, nullptr,
        [&item](GVariant* reply) {
          ++item.answers;
          item.gone |= to_states(reply).has(ATSPI_STATE_DEFUNCT);
        },
        unknown);
    exchange_.call(
        elements[i], kGetExtents, g_variant_new("(u)", kOnScreen),
        [this, &item](GVariant* reply) {
          ++item.answers;
          item.frame = to_frame(reply);
        },
        unknown);
  }
  exchange_.finish();
  std::vector<AxFrameRead> reads;
  reads.reserve(elements.size());
  for (const Pending& item : pending) {
    using enum AxFrameRead::Status;
    // An element that is no longer laid out has no place to follow.
    if (item.gone || (item.answers == 2 && !item.frame))
      reads.push_back({gone, {}});
    else if (item.answers == 2)
      reads.push_back({read, *item.frame});
    else
      reads.push_back({busy, {}});
  }
  return reads;
}

void Reader::ask_interfaces(Object& object) {
  exchange_.call(object.element, kGetInterfaces, nullptr, [&](GVariant* reply) {
    const auto array = first_of(reply);
    gsize count = 0;
    const Handle<const gchar*, g_free> names(g_variant_get_strv(array.get(), &count));
    object.interfaces.assign(names.get(), names.get() + count);
  });
}

void Reader::ask_identity(Object& object) {
  ask_role(object.element, [&](std::uint32_t role) { object.role = role; });
  ask_interfaces(object);
  exchange_.get_all(object.element, kAccessible, kIdentityProperties, [&info = object.info](GVariant* values) {
    info.title = text_of(values, "Name");
    info.description = text_of(values, "Description");
    info.identifier = text_of(values, "AccessibleId");
    if (text::parse_number<std::uint64_t>(info.identifier)) info.identifier.clear();  // WebKit numbers its objects.
    gint32 count = 0;
    g_variant_lookup(values, "ChildCount", "i", &count);
    info.child_count = static_cast<std::size_t>(std::max(count, 0));
  });
}

void Reader::ask_role(const AxElement& element, std::move_only_function<void(std::uint32_t)> on_role) {
  exchange_.call(element, kGetRole, nullptr, [on_role = std::move(on_role)](GVariant* reply) mutable {
    on_role(g_variant_get_uint32(first_of(reply).get()));
  });
}

void Reader::ask_children(Object& object) {
  AxInfo& info = object.info;
  if (object.role == ATSPI_ROLE_PAGE_TAB) info.child_count = 0;
  if (info.child_count == 0 || info.child_count > kMaxListedChildren) return;
  if (object.states.has(ATSPI_STATE_MANAGES_DESCENDANTS)) return ask_children_by_index(object);
  exchange_.call(object.element, kGetChildren, nullptr, [&](GVariant* reply) {
    auto children = to_elements(first_of(reply).get());
    // A child in another process, such as a web page, is only handed out by index.
    if (children.empty()) return ask_children_by_index(object);
    info.child_count = children.size();
    info.children = std::move(children);
  });
}

void Reader::ask_children_by_index(Object& object) {
  AxInfo& info = object.info;
  if (info.child_count > kMaxChildrenByIndex) return;
  // One peer answers in the order in which it was asked.
  const auto count = static_cast<gint32>(std::exchange(info.child_count, 0));
  for (gint32 i = 0; i < count; ++i) {
    exchange_.call(object.element, kGetChildAtIndex, g_variant_new("(i)", i), [&info](GVariant* reply) {
      if (auto child = to_element(first_of(reply).get())) info.children.push_back(std::move(*child));
      info.child_count = info.children.size();
    });
  }
}

void Reader::ask_menu_shape(Object& object) {
  if (object.element.its_menu) {
    become_menu(object);
    for (const AxElement& choice : object.info.children) {
      exchange_.call(choice, kGetState, nullptr,
                     [&](GVariant* reply) { object.info.hidden &= !to_states(reply).has(ATSPI_STATE_SHOWING); });
    }
  } else if (is_item_and_menu(object)) {
    hold_menu(object, "AXMenuItem");
    exchange_.get(object.element, kAccessible, "Parent", "(so)", [&](GVariant* reference) {
      const auto parent = to_element(reference);
      if (!parent) return;
      ask_role(*parent, [&](std::uint32_t role) {
        if (role == ATSPI_ROLE_MENU_BAR) object.info.role = "AXMenuBarItem";
      });
    });
  } else if (object.role == ATSPI_ROLE_TOGGLE_BUTTON && !object.info.children.empty()) {
    ask_role(object.info.children.front(), [&](std::uint32_t role) {
      if (!is_menu_item(role)) return;
      hold_menu(object, "AXMenuButton");
      object.info.value.reset();
    });
  }
}

void Reader::ask_open_page(Object& object) {
  if (object.role != ATSPI_ROLE_PAGE_TAB_LIST) return;
  for (const AxElement& tab : object.info.children) {
    exchange_.call(tab, kGetState, nullptr, [this, tab, &info = object.info](GVariant* states) {
      if (!to_states(states).has(ATSPI_STATE_SELECTED)) return;
      exchange_.call(tab, kGetChildren, nullptr, [&info](GVariant* reply) {
        std::ranges::move(to_elements(first_of(reply).get()), std::back_inserter(info.children));
        info.child_count = info.children.size();
      });
    });
  }
}

void Reader::ask_actions(Object& object) {
  if (!object.implements(kAction)) return;
  exchange_.get(object.element, kAction, "NActions", "i", [&](GVariant* value) {
    const int count = std::clamp(g_variant_get_int32(value), 0, kMaxActions);
    object.actions.resize(static_cast<std::size_t>(count));
    // GetActions would be one call, but gives the names in the user's language.
    for (int i = 0; std::string & name : object.actions) {
      exchange_.call(object.element, kGetActionName, g_variant_new("(i)", i++),
                     [&name](GVariant* reply) { name = g_variant_get_string(first_of(reply).get(), nullptr); });
    }
  });
  if (!is_menu_item(object.role)) return;
  object.info.marked = object.is_checked();
  exchange_.call(object.element, kGetKeyBinding, g_variant_new("(i)", 0), [&](GVariant* reply) {
    object.info.shortcut = parse_key_binding(g_variant_get_string(first_of(reply).get(), nullptr));
  });
}

void Reader::ask_value(Object& object) {
  AxInfo& info = object.info;
  if (object.is_password()) return;
  if (object.is_checkable()) {
    info.value = object.is_checked();
  } else if (object.implements(kValue)) {
    exchange_.get_all(object.element, kValue, kValueProperties, [&](GVariant* values) {
      ValueRange range;
      if (!g_variant_lookup(values, "CurrentValue", "d", &range.current)) return;
      g_variant_lookup(values, "MinimumValue", "d", &range.min);
      g_variant_lookup(values, "MaximumValue", "d", &range.max);
      g_variant_lookup(values, "MinimumIncrement", "d", &range.step);
      apply_range(object, range);
    });
  } else if (object.implements(kText) && (info.child_count == 0 || info.role != "AXGroup")) {
    exchange_.get(object.element, kText, "CharacterCount", "i", [&](GVariant* value) {
      info.value_chars = static_cast<std::size_t>(std::max(g_variant_get_int32(value), 0));
      if (info.value_chars == 0) return;
      const auto end = static_cast<gint32>(std::min(info.value_chars, AxInfo::kValueChars));
      exchange_.call(object.element, kGetText, g_variant_new("(ii)", 0, end), [&info](GVariant* reply) {
        info.value = std::string(g_variant_get_string(first_of(reply).get(), nullptr));
      });
    });
  }
}

}  // namespace velnor::platform::atspi
