// The part of `Application` that changes things.

#include <cmath>
#include <limits>

#include "base/text.hpp"
#include "platform/linux/atspi/application.hpp"
#include "platform/linux/atspi/methods.hpp"

namespace velnor::platform::atspi {
namespace {

constexpr gint32 kEscapeKeysym = 0xff1b;
/// For a control that names no step of its own.
constexpr double kStepsInRange = 20;

gint32 to_offset(std::size_t offset) {
  return static_cast<gint32>(std::min<std::size_t>(offset, std::numeric_limits<gint32>::max()));
}

TextRange clamp(TextRange range, std::size_t length) {
  const std::size_t location = std::min(range.location, length);
  return {location, std::min(range.length, length - location)};
}

}  // namespace

Result<> Application::command(const AxElement& element, const Method& method, GVariant* arguments) {
  const auto reply = exchange_.ask(element, method, arguments);
  if (!reply) return fail("{} was not answered", method.name);
  if (!g_variant_get_boolean(first_of(reply.get()).get())) return fail("{} was refused", method.name);
  return {};
}

Result<> Application::perform(const AxElement& element, std::string_view action) {
  const Object object = reader_.read(element, AxDetail::full);
  if (!object.info.supports(action)) return fail("the action is not supported");
  // An application answers DoAction before it acts, and so reports success for a disabled element too.
  if (!object.info.enabled) return fail("the element is disabled");

  if (const auto index = find_action(action, object.info.role, object.actions)) {
    return command(element, kDoAction, g_variant_new("(i)", *index));
  }
  if (action == "AXPress") return set_selected(element);
  if (action == "AXShowMenu") return perform(element, "AXPress");
  if (action == "AXCancel") return cancel_menu(object);

  const ValueRange& range = object.range.value();
  const double step = range.step > 0 ? range.step : (range.max - range.min) / kStepsInRange;
  return write_number(object, range.current + (action == "AXIncrement" ? step : -step));
}

// No action closes a menu, and deselecting hides it but leaves the keyboard and the pointer grabbed. An open menu holds
// the keyboard, though, so an Escape reaches it and nothing else.
Result<> Application::cancel_menu(const Object& menu) {
  const auto any = [this](std::span<const AxElement> elements, bool AxInfo::* flag) {
    return std::ranges::any_of(inspect_all(elements, AxDetail::place), flag);
  };
  const bool open = menu.role == ATSPI_ROLE_MENU_BAR ? any(menu.info.children, &AxInfo::selected) : !menu.info.hidden;
  if (!open) return fail("the menu is not open");
  // That is certain of GTK's own menus. One in a web page only has the keyboard while its window has.
  const bool has_keyboard = is_in_web_page(menu.element) ? is_in_active_window(menu.element)
                                                         : menu.element.its_menu || any(windows(), &AxInfo::active);
  if (!has_keyboard) return fail("the menu doesn't have the keyboard");
  const AxElement controller{"org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller"};
  if (!exchange_.ask(controller, kGenerateKey, g_variant_new("(isu)", kEscapeKeysym, "", guint32{ATSPI_KEY_SYM}))) {
    return fail("the registry sent no key");
  }
  return {};
}

Result<> Application::write_number(const Object& object, double value) {
  const ValueRange& range = object.range.value();
  if (!std::isfinite(value) || !(range.min < range.max)) return fail("the value is out of range");
  GVariant* const number = g_variant_new_double(std::clamp(value, range.min, range.max));
  if (!exchange_.ask(object.element, kSet, g_variant_new("(ssv)", kValue, "CurrentValue", number))) {
    return fail("the value was refused");
  }
  return {};
}

Result<> Application::set_value(const AxElement& element, const AxValue& value) {
  const Object object = reader_.read(element, AxDetail::full);
  if (!object.info.enabled) return fail("the element is disabled");

  if (const auto* const on = std::get_if<bool>(&value); on != nullptr && object.is_checkable()) {
    return *on == object.is_checked() ? Result<>() : perform(element, "AXPress");
  }
  if (const auto* const number = std::get_if<double>(&value); number != nullptr && object.range) {
    if (object.role == ATSPI_ROLE_SCROLL_BAR) {
      return write_number(object, std::lerp(object.range->min, object.range->max, *number));
    }
    if (object.info.supports("AXIncrement")) return write_number(object, *number);
  }
  if (const auto* const text = std::get_if<std::string>(&value)) {
    return replace_text(element, {0, std::numeric_limits<std::size_t>::max()}, *text);
  }
  return fail("the element takes no such value");
}

Result<> Application::set_expanded(const AxElement& element, bool expanded) {
  const States states = reader_.read(element, AxDetail::place).states;
  if (!states.has(ATSPI_STATE_EXPANDABLE)) return fail("the element doesn't expand");
  return states.has(ATSPI_STATE_EXPANDED) == expanded ? Result<>() : perform(element, "AXPress");
}

Result<> Application::set_selected(const AxElement& element) {
  const Object object = reader_.read(element, AxDetail::place);
  if (!object.states.has(ATSPI_STATE_SELECTABLE) || !object.info.enabled) return fail("the element can't be selected");
  const auto parent = reader_.own_parent(element);
  const auto index = exchange_.ask(element, kGetIndexInParent);
  if (!parent || !index) return fail("the element has no parent");
  return command(*parent, kSelectChild, index.get());
}

Result<> Application::set_focused(const AxElement& element) {
  const Object object = reader_.read(element, AxDetail::place);
  if (!object.states.has(ATSPI_STATE_FOCUSABLE) || !object.info.enabled) return fail("the element takes no focus");
  const auto window = window_of(element);
  if (!window) return fail("the element is in no window");
  // Grabbing the focus would raise a window that is behind. There it is enough to know where typing goes.
  if (reader_.read(*window, AxDetail::place).info.active) TRY(command(element, kGrabFocus));
  directory_->note_focus({element, window});
  return {};
}

std::optional<std::size_t> Application::text_property(const AxElement& element, const char* name) {
  gint32 number = -1;
  exchange_.get(element, kText, name, "i", [&](GVariant* value) { number = g_variant_get_int32(value); });
  exchange_.finish();
  return number >= 0 ? std::optional(static_cast<std::size_t>(number)) : std::nullopt;
}

std::optional<TextRange> Application::selected_range(const AxElement& element) {
  if (!reader_.read(element, AxDetail::shape).implements(kText)) return std::nullopt;
  if (const auto reply = exchange_.ask(element, kGetSelection, g_variant_new("(i)", 0))) {
    gint32 start = 0, end = 0;
    g_variant_get(reply.get(), "(ii)", &start, &end);
    if (0 <= start && start < end) return TextRange{std::size_t(start), std::size_t(end - start)};
  }
  const auto caret = text_property(element, "CaretOffset");
  return caret ? std::optional(TextRange{*caret, 0}) : std::nullopt;
}

std::optional<std::string> Application::read_text(const AxElement& element, TextRange range) {
  const Object object = reader_.read(element, AxDetail::shape);
  if (object.is_password() || !object.implements(kText)) return std::nullopt;
  range = clamp(range, text_property(element, "CharacterCount").value_or(0));
  const auto reply = exchange_.ask(
      element, kGetText, g_variant_new("(ii)", to_offset(range.location), to_offset(range.location + range.length)));
  if (!reply) return std::nullopt;
  return g_variant_get_string(first_of(reply.get()).get(), nullptr);
}

Result<> Application::replace_text(const AxElement& element, TextRange range, std::string_view text) {
  const Object object = reader_.read(element, AxDetail::shape);
  if (!object.info.editable || !object.implements(kEditableText)) return fail("the text can't be edited");
  const auto length = text_property(element, "CharacterCount");
  if (!length) return fail("the text can't be read");
  range = clamp(range, *length);

  std::string sendable = text::to_utf8_lossy(text);  // D-Bus carries neither malformed text nor NUL.
  std::erase(sendable, '\0');
  const gint32 start = to_offset(range.location);
  if (range.length > 0) {
    TRY(command(element, kDeleteText, g_variant_new("(ii)", start, to_offset(range.location + range.length))));
  }
  if (!sendable.empty()) {
    TRY(command(element, kInsertText, g_variant_new("(isi)", start, sendable.c_str(), to_offset(sendable.size()))));
  }
  exchange_.ask(element, kSetCaretOffset,
                g_variant_new("(i)", to_offset(range.location + text::count_chars(sendable))));
  return {};
}

}  // namespace velnor::platform::atspi
