#pragma once

#include "base/function_ref.hpp"
#include "platform/linux/atspi/bus.hpp"
#include "platform/linux/atspi/vocabulary.hpp"

namespace velnor::platform::atspi {

struct ValueRange {
  double current = 0;
  double min = 0;
  double max = 0;
  double step = 0;
};

/// An element as clients see it, with what acting on it needs besides.
struct Object {
  AxElement element;
  AxInfo info;
  std::uint32_t role = ATSPI_ROLE_INVALID;
  States states;
  std::vector<std::string> interfaces;
  /// The application's own names, in its order.
  std::vector<std::string> actions;
  std::optional<ValueRange> range;

  bool implements(std::string_view interface) const { return contains(interfaces, interface); }
  bool is_password() const { return role == ATSPI_ROLE_PASSWORD_TEXT; }
  bool is_checkable() const { return info.role == "AXCheckBox" || role == ATSPI_ROLE_RADIO_BUTTON; }
  bool is_checked() const { return states.has(ATSPI_STATE_CHECKED) || states.has(ATSPI_STATE_PRESSED); }
};

/// Reads elements, and presents two things differently from the toolkits:
/// - An item that opens a menu holds one `AXMenu`, which holds the choices.
/// - A tab group holds its tabs and then the page that shows; a tab holds nothing.
class Reader {
 public:
  explicit Reader(Exchange& exchange) : exchange_(exchange) {}

  void set_scale(double scale) { scale_ = scale; }

  std::vector<Object> read_all(std::span<const AxElement> elements, AxDetail detail);
  /// Each element's children as `read_all` gives them, with nothing else worth having.
  std::vector<Object> read_children(std::span<const AxElement> elements);
  std::vector<AxFrameRead> frames(std::span<const AxElement> elements);
  Object read(const AxElement& element, AxDetail detail) { return std::move(read_all({&element, 1}, detail).front()); }

  std::optional<AxElement> parent(const AxElement& element);
  std::optional<AxElement> child_at(const AxElement& element, std::size_t index);
  /// Each `AxChild` names a parent and the index of the child wanted in it.
  std::vector<std::optional<AxElement>> children_at(std::span<const AxChild> wanted);
  std::vector<AxChild> visible_children(const AxElement& element);

  /// The topmost of the elements that show below `root` and satisfy `wanted`, which sees their shape.
  std::optional<AxElement> find(const AxElement& root, FunctionRef<bool(const Object&)> wanted);

  /// The parent as the application has it.
  std::optional<AxElement> own_parent(const AxElement& element);

 private:
  void round(std::vector<Object>& objects, FunctionRef<void(Object&)> ask);
  // Each of these only queues its calls.
  void ask_states(Object& object);
  void ask_place(Object& object);
  void ask_interfaces(Object& object);
  std::optional<Rect> to_frame(GVariant* extents) const;
  void ask_identity(Object& object);
  void ask_children(Object& object);
  void ask_children_by_index(Object& object);
  void ask_menu_shape(Object& object);
  void ask_open_page(Object& object);
  void ask_actions(Object& object);
  void ask_value(Object& object);
  void ask_role(const AxElement& element, std::move_only_function<void(std::uint32_t)> on_role);

  std::vector<std::size_t> indices_under_probes(const AxElement& element, const Rect& frame);

  Exchange& exchange_;
  double scale_ = 1;
};

}  // namespace velnor::platform::atspi
