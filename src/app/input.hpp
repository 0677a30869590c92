#pragma once

#include "app/core.hpp"
#include "cursor/registry.hpp"
#include "drawing/state.hpp"
#include "input/services.hpp"

namespace velnor::app {

/// The clients' input, and the host's pointer as they see it.
class Input {
 public:
  static Result<std::unique_ptr<Input>> start(Core& core, const ax::Desktop& desktop);

  const cursor::Registry& cursor_registry() const { return cursor_registry_; }
  platform::InputDevices& devices() { return services_.devices(); }
  cursor::Registry& cursor_registry() { return cursor_registry_; }
  platform::Cursor& cursor() { return *cursor_; }
  input::MouseWatch& mouse_watch() { return services_.mouse_watch(); }
  /// Once drawing is up: the sessions tell their clients of the host's pointer, of the kind the operator chose.
  void follow_pointer_kind(Core& core, const drawing::DrawingState& drawing);

 private:
  Input(Core& core, const ax::Desktop& desktop, std::unique_ptr<platform::Cursor> cursor);

  std::unique_ptr<platform::Cursor> cursor_;
  cursor::Registry cursor_registry_;
  input::InputServices services_;
};

}  // namespace velnor::app
