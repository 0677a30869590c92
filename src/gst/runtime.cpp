#include "gst/runtime.hpp"

#include <gst/gst.h>

#include <cstdlib>
#include <initializer_list>

#include "base/env.hpp"
#include "base/glib.hpp"
#include "base/logging.hpp"

namespace velnor::gst {
namespace {

constexpr logging::Logger kLog{"velnor::gst_runtime"};

constexpr auto kPlugins = "lib/gstreamer-1.0";

void set_variables(std::initializer_list<const char*> names, const fs::path& value) {
  for (const char* name : names) ::setenv(name, value.c_str(), /*overwrite=*/1);
}

std::optional<fs::path> bundled_runtime() {
  const auto program = env::executable();
  if (!program) return std::nullopt;
  fs::path runtime = program->parent_path().parent_path() / "Resources/gstreamer";
  if (std::error_code error; !fs::is_directory(runtime / kPlugins, error)) return std::nullopt;
  return runtime;
}

Result<> start() {
  if (const auto runtime = bundled_runtime()) kLog.info("using bundled GStreamer runtime at {}", runtime->string());
  glib::ErrorSlot error;
  if (gst_init_check(nullptr, nullptr, error.out())) return {};
  return fail("GStreamer init failed: {}. Is the GStreamer runtime installed? (apt install gstreamer1.0-plugins-base)",
              error.message());
}

}  // namespace

void use_bundled_runtime() {
  const auto runtime = bundled_runtime();
  if (!runtime) return;

  std::error_code error;
  set_variables({"GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0"},
                *runtime / kPlugins);
  if (const fs::path scanner = *runtime / "libexec/gstreamer-1.0/gst-plugin-scanner";
      fs::is_regular_file(scanner, error)) {
    set_variables({"GST_PLUGIN_SCANNER", "GST_PLUGIN_SCANNER_1_0"}, scanner);
  }
  // A registry of its own, so that it never describes the system's plugins.
  const fs::path cache = fs::path(g_get_user_cache_dir()) / env::kAppId;
  fs::create_directories(cache, error);
  if (!error) set_variables({"GST_REGISTRY"}, cache / "gstreamer-registry.bin");
}

Result<> init() {
  static const Result<> kOutcome = start();
  return kOutcome;
}

}  // namespace velnor::gst
