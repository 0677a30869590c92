#include "platform/linux/atspi/application.hpp"

#include "platform/linux/atspi/methods.hpp"

namespace velnor::platform::atspi {
namespace {

/// Also ends a chain of parents that runs in a circle.
constexpr int kMaxDepth = 128;

}  // namespace

std::vector<AxElement> Application::windows() {
  std::vector<AxElement> windows;
  for (const AxElement& root : roots_) {
    exchange_.call(root, kGetChildren, nullptr, [&](GVariant* reply) {
      std::ranges::move(to_elements(first_of(reply).get()), std::back_inserter(windows));
    });
  }
  exchange_.finish();
  return windows;
}

std::vector<AxInfo> Application::inspect_all(std::span<const AxElement> elements, AxDetail detail) {
  std::vector<AxInfo> infos;
  for (Object& object : reader_.read_all(elements, detail)) {
    for (const AxElement& child : object.info.children) {
      if (child.owner != object.element.owner) directory_->note_guest(child.owner, roots_.front().owner);
    }
    infos.push_back(std::move(object.info));
  }
  return infos;
}

std::vector<std::string> Application::dom_identifiers(std::span<const AxElement> elements) {
  std::vector<std::string> identifiers(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    exchange_.call(elements[i], kGetAttributes, nullptr, [&identifier = identifiers[i]](GVariant* reply) {
      const auto attributes = first_of(reply);
      const char* id = nullptr;
      if (g_variant_lookup(attributes.get(), "id", "&s", &id)) identifier = id;
    });
  }
  exchange_.finish();
  return identifiers;
}

std::optional<AxElement> Application::child_at(const AxElement& element, std::size_t index) {
  return reader_.child_at(element, index);
}

std::vector<AxChild> Application::visible_children(const AxElement& element) {
  return reader_.visible_children(element);
}

std::optional<AxElement> Application::window_of(AxElement element) {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    auto parent = reader_.own_parent(element);
    if (!parent) return std::nullopt;
    if (parent->path == roots_.front().path) return element;  // Every application's root has the same path.
    element = std::move(*parent);
  }
  return std::nullopt;
}

bool Application::is_in_web_page(AxElement element) {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    auto parent = reader_.own_parent(element);
    if (!parent) return false;
    if (reader_.read(*parent, AxDetail::shape).info.role == "AXWebArea") return true;
    element = std::move(*parent);
  }
  return false;
}

bool Application::is_in_active_window(const AxElement& element) {
  const auto window = window_of(element);
  return window && reader_.read(*window, AxDetail::place).info.active;
}

// AT-SPI has no query for the focus, and no element claims it while its window is behind another.
std::optional<AxElement> Application::focused_element(const AxElement& window) {
  for (auto& [element, its_window] : directory_->focus_history(roots_)) {
    if (its_window && *its_window != window) continue;
    if (element == window) return std::nullopt;
    // Menus announce the focus too, but only borrow it. An element that is gone has no states.
    if (!reader_.read(element, AxDetail::place).states.has(ATSPI_STATE_FOCUSABLE)) {
      if (!exchange_.timed_out()) directory_->forget_focus(element);
      continue;
    }
    if (!its_window) its_window = window_of(element);
    if (its_window) directory_->note_window(element, *its_window);
    if (its_window == window) return element;
  }

  // The focus was there before Velnor listened. Noting the window itself records that a search found nothing.
  auto found = search_for_focus(window);
  if (exchange_.timed_out()) return std::nullopt;
  directory_->note_earlier_focus({found.value_or(window), window});
  return found;
}

/// When no element claims the focus, typing can still only be meant for a window's sole field.
std::optional<AxElement> Application::search_for_focus(const AxElement& window) {
  std::vector<AxElement> fields;
  auto focused = reader_.find(window, [&](const Object& object) {
    if (object.info.editable) fields.push_back(object.element);
    return object.info.focused && object.element != window;
  });
  return !focused && fields.size() == 1 ? fields.front() : focused;
}

std::optional<AxElement> Application::menu_bar(const AxElement& window) {
  return reader_.find(window, [](const Object& object) { return object.role == ATSPI_ROLE_MENU_BAR; });
}

std::optional<std::string> Application::document_url(const AxElement& window) {
  const auto document =
      reader_.find(window, [](const Object& object) { return object.implements(kGetDocumentAttribute.interface); });
  if (!document) return std::nullopt;
  for (const char* const name : {"DocURL", "URI"}) {
    const auto reply = exchange_.ask(*document, kGetDocumentAttribute, g_variant_new("(s)", name));
    if (!reply) continue;
    if (std::string url = g_variant_get_string(first_of(reply.get()).get(), nullptr); !url.empty()) return url;
  }
  return std::nullopt;
}

}  // namespace velnor::platform::atspi
