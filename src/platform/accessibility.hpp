#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/ranges.hpp"
#include "base/rect.hpp"
#include "base/result.hpp"
#include "base/subscription.hpp"

/// The interfaces of other applications. Roles, actions and notifications have the "AX…" names that clients see.
namespace velnor::platform {

/// Names an element without keeping it alive. Only the platform looks inside.
struct AxElement {
  std::string owner;
  std::string path;
  /// Where a toolkit has one object for a menu and the item that opens it, this picks the menu.
  bool its_menu = false;

  bool operator==(const AxElement&) const = default;
};

/// An element and its position among all of its parent's children.
struct AxChild {
  std::size_t index = 0;
  AxElement element;
};

using AxValue = std::variant<bool, double, std::string>;

enum class Axis { horizontal, vertical };

/// In characters.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
};

struct AxShortcut {
  std::string key;
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;

  bool operator==(const AxShortcut&) const = default;
};

/// How much of an `AxInfo` to read. Each includes those before it, and costs more calls.
enum class AxDetail { place, shape, full };

/// Where an element is now. `busy` when its application let the time-out pass; `gone` when it no longer knows the
/// element, or has destroyed it.
struct AxFrameRead {
  enum class Status { read, busy, gone };
  Status status = Status::busy;
  /// Set when `read`.
  Rect frame;
};

/// An element's attributes. What could not be read keeps its default.
struct AxInfo {
  /// A text value holds at most this many characters.
  static constexpr std::size_t kValueChars = 512;

  // AxDetail::place
  std::optional<Rect> frame;
  /// Closed, scrolled away, or on a page that is not shown.
  bool hidden = false;
  bool enabled = true;
  bool focused = false;
  bool selected = false;
  /// Its text can be written.
  bool editable = false;
  /// A window that has the keyboard.
  bool active = false;
  std::optional<Axis> axis;

  // AxDetail::shape
  std::string role;
  std::string subrole;
  std::string identifier;
  std::string title;
  std::string description;
  std::size_t child_count = 0;
  /// Empty when there are too many to list; `visible_children` and `child_at` reach those.
  std::vector<AxElement> children;

  // AxDetail::full
  /// Never read from a password field. A scroll bar's is its position, from 0 to 1.
  std::optional<AxValue> value;
  /// The whole length of a text value.
  std::size_t value_chars = 0;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<AxShortcut> shortcut;
  /// A menu item with a tick.
  bool marked = false;
  std::vector<std::string> actions;

  /// Nothing inside it shows. Being hidden is not enough: the wrappers around a web page never claim to show.
  bool out_of_sight() const { return hidden && (!frame || frame->empty()); }
  bool supports(std::string_view action) const { return contains(actions, action); }
};

/// A conversation with one application, on one thread. Every method blocks. Once the application has let the time-out
/// pass, all later calls fail at once, so a whole operation waits for a hung application only once.
class AxApplication {
 public:
  virtual ~AxApplication() = default;

  virtual void set_timeout(Duration timeout) = 0;
  /// How many points on screen make one of the application's own units. Frames are read with it from then on.
  virtual void set_scale(double scale) = 0;

  virtual std::vector<AxElement> windows() = 0;
  /// Reads all the elements together, which is much faster than one by one.
  virtual std::vector<AxInfo> inspect_all(std::span<const AxElement> elements, AxDetail detail) = 0;
  AxInfo inspect(const AxElement& element, AxDetail detail) { return inspect_all({&element, 1}, detail).front(); }
  /// Only where the elements are, all together: the cheapest read there is.
  virtual std::vector<AxFrameRead> frames(std::span<const AxElement> elements) = 0;
  /// The `id` attributes of a web page's elements; empty for one that has none.
  virtual std::vector<std::string> dom_identifiers(std::span<const AxElement> elements) = 0;

  /// A window has none.
  virtual std::optional<AxElement> parent(const AxElement& element) = 0;
  virtual std::optional<AxElement> child_at(const AxElement& element, std::size_t index) = 0;
  /// The same for many elements at once, which is much faster than one by one.
  virtual std::vector<std::optional<AxElement>> children_at(std::span<const AxChild> wanted) {
    std::vector<std::optional<AxElement>> found;
    for (const AxChild& child : wanted) found.push_back(child_at(child.element, child.index));
    return found;
  }
  /// What shows of a list with too many children to enumerate.
  virtual std::vector<AxChild> visible_children(const AxElement& element) = 0;

  /// Where typing goes in this window, also while another window is in front.
  virtual std::optional<AxElement> focused_element(const AxElement& window) = 0;
  virtual std::optional<AxElement> menu_bar(const AxElement& window) = 0;
  virtual std::optional<std::string> document_url(const AxElement& window) = 0;

  virtual Result<> perform(const AxElement& element, std::string_view action) = 0;
  /// These fail where the attribute can't be written, or not with a value of that type.
  virtual Result<> set_value(const AxElement& element, const AxValue& value) = 0;
  virtual Result<> set_expanded(const AxElement& element, bool expanded) = 0;
  virtual Result<> set_selected(const AxElement& element) = 0;
  /// Never raises the element's window.
  virtual Result<> set_focused(const AxElement& element) = 0;

  /// The selection, or the caret as an empty range. Only text elements have one.
  virtual std::optional<TextRange> selected_range(const AxElement& element) = 0;
  /// Clamped to the text. A password field gives nothing.
  virtual std::optional<std::string> read_text(const AxElement& element, TextRange range) = 0;
  /// Leaves the caret behind the new text.
  virtual Result<> replace_text(const AxElement& element, TextRange range, std::string_view text) = 0;
};

/// A change that an application announced.
struct AxNotice {
  std::string_view name;
  /// The element that announced it, for the length of the call.
  const AxElement* element = nullptr;
  /// The first state that the application reported for the element. It need not be a change: toolkits also report the
  /// states of elements that they make only as somebody reads them.
  bool first_report = false;
};

/// Safe on any thread.
class Accessibility {
 public:
  virtual ~Accessibility() = default;

  /// Whether the desktop's accessibility service answers.
  virtual bool is_reachable() = 0;

  /// Asks the applications that expose their interface only on demand to do so. The first call may pause for them.
  virtual void enable() = 0;

  /// Null when the process exposes no interface. `timeout` bounds the wait for each answer.
  virtual std::unique_ptr<AxApplication> open(int pid, Duration timeout) = 0;

  /// Calls `handler` whenever the process's interface changes. A state reported again, unchanged, is no change. It runs
  /// on a thread of the platform's and must not block; what it throws is logged and stops there. The subscription is
  /// empty when the process exposes no interface.
  virtual Subscription observe(int pid, std::function<void(const AxNotice& notice)> handler) = 0;
};

}  // namespace velnor::platform
