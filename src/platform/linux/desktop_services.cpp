#include "platform/desktop_services.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "base/env.hpp"
#include "base/glib.hpp"

namespace velnor::platform {
namespace {

using KeyFile = Handle<GKeyFile, g_key_file_unref>;

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
constexpr int kFileManagerTimeoutMs = 5000;

std::string entry_name() { return fmt::format("{}.desktop", env::kAppId); }

Result<fs::path> autostart_entry() { return TRY(env::config_home()) / "autostart" / entry_name(); }

/// Quotes one argument of a desktop entry's "Exec" line, whose rules are not quite a shell's.
std::string exec_quoted(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '%') quoted += '%';
    if (std::string_view("\"`$\\").contains(c)) quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

Result<std::string> file_uri(const fs::path& path) {
  glib::ErrorSlot error;
  std::string uri = glib::take_string(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (error) return error.fail();
  return uri;
}

bool show_in_file_manager(const std::string& uri) {
  const auto bus = glib::Object<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  const char* const uris[] = {uri.c_str(), nullptr};
  const char* const service = "org.freedesktop.FileManager1";
  return static_cast<bool>(glib::Variant::adopt(g_dbus_connection_call_sync(
      bus.get(), service, "/org/freedesktop/FileManager1", service, "ShowItems", g_variant_new("(^ass)", uris, ""),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, nullptr)));
}

/// Whether the entry that the applications menu shows under the program's name starts `program`.
bool menu_starts(const fs::path& program) {
  const auto info = glib::Object<GDesktopAppInfo>::adopt(g_desktop_app_info_new(entry_name().c_str()));
  const char* const command = info ? g_app_info_get_executable(G_APP_INFO(info.get())) : nullptr;
  const std::string found = command ? glib::take_string(g_find_program_in_path(command)) : "";
  std::error_code error;
  return !found.empty() && fs::equivalent(found, program, error);
}

/// `entry` with `program` in place of the command that its "Exec" line starts with.
Result<std::string> entry_for(const fs::path& program, std::string_view entry) {
  const KeyFile file(g_key_file_new());
  glib::ErrorSlot error;
  if (!g_key_file_load_from_data(file.get(), entry.data(), entry.size(), G_KEY_FILE_KEEP_TRANSLATIONS, error.out())) {
    return error.fail();
  }
  const std::string exec =
      glib::take_string(g_key_file_get_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
  const std::size_t arguments = std::min(exec.find(' '), exec.size());
  const std::string command = exec_quoted(program.string()) + exec.substr(arguments);
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, command.c_str());
  return glib::take_string(g_key_file_to_data(file.get(), nullptr, nullptr));
}

}  // namespace

Result<> offer_in_applications_menu(const fs::path& program, std::string_view entry, std::string_view icon_png) {
  if (menu_starts(program)) return {};
  const fs::path share = TRY(env::data_home());
  const fs::path icon = share / "icons/hicolor/128x128/apps" / fmt::format("{}.png", env::kAppId);
  TRY(fsutil::ensure_dir(icon.parent_path()));
  TRY(fsutil::write_atomic(icon, icon_png));
  const fs::path file = share / "applications" / entry_name();
  TRY(fsutil::ensure_dir(file.parent_path()));
  return fsutil::write_atomic(file, TRY(entry_for(program, entry)));
}

Result<bool> launches_at_login() {
  const fs::path file = TRY(autostart_entry());
  const KeyFile entry(g_key_file_new());
  if (!g_key_file_load_from_file(entry.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  // A desktop's own settings switch an entry off by hiding it.
  return !g_key_file_get_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
}

Result<> enable_launch_at_login(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& argument : argv) command += (command.empty() ? "" : " ") + exec_quoted(argument);

  const KeyFile entry(g_key_file_new());
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, "Velnor");
  g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, command.c_str());

  const fs::path file = TRY(autostart_entry());
  TRY(fsutil::ensure_dir(file.parent_path()));
  return fsutil::write_atomic(file, glib::take_string(g_key_file_to_data(entry.get(), nullptr, nullptr)));
}

Result<> disable_launch_at_login() {
  const fs::path file = TRY(autostart_entry());
  std::error_code error;
  fs::remove(file, error);
  if (error) return std::unexpected(Error(error).context("removing {}", file));
  return {};
}

Result<> reveal(const fs::path& path) {
  if (show_in_file_manager(TRY(file_uri(path)))) return {};
  const std::string folder = TRY(file_uri(path.parent_path()));
  TRY(open_url(folder), "no file manager could show {}", path);
  return {};
}

Result<> open_url(const std::string& url) {
  glib::ErrorSlot error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) return error.fail();
  return {};
}

}  // namespace velnor::platform
