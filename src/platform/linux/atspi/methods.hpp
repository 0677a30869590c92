#pragma once

#include "platform/linux/atspi/bus.hpp"

/// The D-Bus interfaces and methods that Velnor calls, with the signatures of their replies.
namespace velnor::platform::atspi {

inline constexpr auto kAccessible = "org.a11y.atspi.Accessible";
inline constexpr auto kAction = "org.a11y.atspi.Action";
inline constexpr auto kComponent = "org.a11y.atspi.Component";
inline constexpr auto kEditableText = "org.a11y.atspi.EditableText";
inline constexpr auto kObjectEvents = "org.a11y.atspi.Event.Object";
inline constexpr auto kSelection = "org.a11y.atspi.Selection";
inline constexpr auto kText = "org.a11y.atspi.Text";
inline constexpr auto kValue = "org.a11y.atspi.Value";

inline constexpr Method kGet{"org.freedesktop.DBus.Properties", "Get", "v"};
inline constexpr Method kGetAll{"org.freedesktop.DBus.Properties", "GetAll", "a{sv}"};
inline constexpr Method kSet{"org.freedesktop.DBus.Properties", "Set", ""};
inline constexpr Method kAddMatch{"org.freedesktop.DBus", "AddMatch", ""};
inline constexpr Method kGetProcessId{"org.freedesktop.DBus", "GetConnectionUnixProcessID", "u"};

inline constexpr Method kGetAddress{"org.a11y.Bus", "GetAddress", "s"};
inline constexpr Method kRegisterEvent{"org.a11y.atspi.Registry", "RegisterEvent", ""};
inline constexpr Method kGenerateKey{"org.a11y.atspi.DeviceEventController", "GenerateKeyboardEvent", ""};

inline constexpr Method kGetAttributes{kAccessible, "GetAttributes", "a{ss}"};
inline constexpr Method kGetChildAtIndex{kAccessible, "GetChildAtIndex", "(so)"};
inline constexpr Method kGetChildren{kAccessible, "GetChildren", "a(so)"};
inline constexpr Method kGetIndexInParent{kAccessible, "GetIndexInParent", "i"};
inline constexpr Method kGetInterfaces{kAccessible, "GetInterfaces", "as"};
inline constexpr Method kGetRole{kAccessible, "GetRole", "u"};
inline constexpr Method kGetState{kAccessible, "GetState", "au"};

inline constexpr Method kDoAction{kAction, "DoAction", "b"};
inline constexpr Method kGetActionName{kAction, "GetName", "s"};
inline constexpr Method kGetKeyBinding{kAction, "GetKeyBinding", "s"};

inline constexpr Method kGetAccessibleAtPoint{kComponent, "GetAccessibleAtPoint", "(so)"};
inline constexpr Method kGetExtents{kComponent, "GetExtents", "(iiii)"};
inline constexpr Method kGrabFocus{kComponent, "GrabFocus", "b"};
/// The argument that asks for coordinates relative to the screen.
inline constexpr guint32 kOnScreen = 0;

inline constexpr Method kGetDocumentAttribute{"org.a11y.atspi.Document", "GetAttributeValue", "s"};
inline constexpr Method kSelectChild{kSelection, "SelectChild", "b"};

inline constexpr Method kGetSelection{kText, "GetSelection", "ii"};
inline constexpr Method kGetText{kText, "GetText", "s"};
inline constexpr Method kSetCaretOffset{kText, "SetCaretOffset", "b"};
inline constexpr Method kDeleteText{kEditableText, "DeleteText", "b"};
inline constexpr Method kInsertText{kEditableText, "InsertText", "b"};

}  // namespace velnor::platform::atspi
