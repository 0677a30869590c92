#include "commands/permissions.hpp"

#include "base/text.hpp"
#include "commands/vocabulary.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/grants.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/permissions/views.hpp"

// A command checks its words in the order of its arguments, and answers with the view as it is after the change.
namespace velnor::commands {
namespace {

using Text = const std::string&;

template <NamedEnum E>
Result<E> word_arg(std::string_view what, Text word) {
  if (const auto parsed = parse_enum<E>(word)) return *parsed;
  return fail("unknown {} {}", what, text::quoted(word));
}

auto resource_arg(Text word) { return word_arg<protocol::Resource>("permission resource", word); }
auto role_arg(Text word) { return word_arg<hub::PermissionRole>("permission role", word); }

void add_defaults(Table& table, hub::PermissionEditor& editor, hub::PermissionViews& views) {
  using View = Result<hub::GlobalPermissions>;

  table.add("get_global_permissions", {"kind"},
            [&](Text kind) -> View { return views.global_permissions(TRY(kind_arg(kind))); });
  table.add("set_global_permission", {"kind", "resource", "setting"},
            [&](Text kind, Text resource, Text setting) -> View {
              const auto who = TRY(kind_arg(kind));
              const auto what = TRY(resource_arg(resource));
              const auto value = TRY(word_arg<hub::GlobalPermission>("global permission", setting));
              TRY(editor.set_global_permission(who, what, value));
              return views.global_permissions(who);
            });
  table.add("set_global_role", {"kind", "role"}, [&](Text kind, Text role) -> View {
    const auto who = TRY(kind_arg(kind));
    const auto preset = TRY(role_arg(role));
    TRY(editor.set_global_role(who, preset));
    return views.global_permissions(who);
  });
}

void add_own_settings(Table& table, hub::PermissionEditor& editor, hub::PermissionViews& views) {
  using View = Result<hub::PrincipalPermissions>;

  table.add("get_principal_permissions", {"kind", "id"},
            [&](Text kind, Text id) -> View { return views.principal_permissions(TRY(principal_arg(kind, id))); });
  table.add("set_principal_permission", {"kind", "id", "resource", "setting"},
            [&](Text kind, Text id, Text resource, Text setting) -> View {
              const auto who = TRY(principal_arg(kind, id));
              const auto what = TRY(resource_arg(resource));
              const auto value = TRY(word_arg<hub::PermissionSetting>("permission setting", setting));
              TRY(editor.set_permission_setting(who, what, value));
              return views.principal_permissions(who);
            });
  table.add("set_principal_role", {"kind", "id", "role"}, [&](Text kind, Text id, Text role) -> View {
    const auto who = TRY(principal_arg(kind, id));
    const auto preset = TRY(role_arg(role));
    TRY(editor.set_permission_role(who, preset));
    return views.principal_permissions(who);
  });
  table.add("end_permission_grant", {"kind", "id", "resource"}, [&](Text kind, Text id, Text resource) -> View {
    const auto who = TRY(principal_arg(kind, id));
    const auto what = TRY(resource_arg(resource));
    TRY(editor.end_permission_grant(who, what));
    return views.principal_permissions(who);
  });
}

}  // namespace

void add_permission_commands(Table& table, const hub::Hub& hub) {
  hub::PermissionEditor& editor = hub.permission_editor();
  hub::PermissionViews& views = hub.permission_views();

  add_defaults(table, editor, views);
  add_own_settings(table, editor, views);
  table.add("list_permission_exceptions", [&] { return views.permission_exceptions(); });
  table.add("list_permission_grants", [&grants = hub.grants()] { return grants.permission_grants(); });

  table.add("list_pending_permissions", [&prompts = hub.prompts()] { return prompts.list_pending_permissions(); });
  table.add("respond_permission", {"requestId", "allowed", "grant"}, [&](Text id, bool allowed, GrantArg grant) {
    return editor.respond_permission(id, allowed, or_session(grant));
  });
  table.add("deny_permission_always", {"requestId"}, [&](Text id) { return editor.deny_permission_always(id); });
}

}  // namespace velnor::commands
