#include "filecrypt/support/reader.hpp"

#include "base/process.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

Result<std::string> read_stream(std::string_view stream, const std::string& encoded_key) {
  const auto folder = temp_dir();
  const fs::path file = folder.path() / "stream";
  must(fsutil::write_atomic(file, stream));
  auto reader = must(process::run({.argv = {"node", READER_SCRIPT, file, encoded_key}}, kPatience));
  if (!reader.status.success()) return fail("{}", reader.err);
  return std::move(reader.out);
}

}  // namespace velnor::testing
