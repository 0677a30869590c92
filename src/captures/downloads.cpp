#include "captures/downloads.hpp"

#include "base/env.hpp"
#include "captures/entries.hpp"

namespace velnor::captures {

Result<fs::path> save_capture_to_downloads(const CaptureStore& store, std::string_view id) {
  const Capture record = TRY(store.capture(id));
  if (record.status != CaptureStatus::ready) return fail("this capture is not ready yet");
  const auto downloads = env::download_dir();
  if (!downloads || !entries::is_folder(*downloads)) return fail("no Downloads folder");
  std::error_code error;
  const fs::path copy = *downloads / export_file_name(*downloads, record);
  // Without overwriting: a file that appeared under the name meanwhile is kept, and the copy fails.
  if (!fs::copy_file(record.path, copy, fs::copy_options::none, error)) {
    if (error != std::errc::file_exists) {
      std::error_code ignored;
      fs::remove(copy, ignored);
    }
    return std::unexpected(Error(error.message(), error));
  }
  return copy;
}

}  // namespace velnor::captures
