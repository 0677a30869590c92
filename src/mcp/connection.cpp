#include "mcp/connection.hpp"

#include "base/json.hpp"

namespace velnor::mcp {
namespace {

struct ConnectionFile {
  std::string url;
  JSON_FIELDS(url)
};

}  // namespace

fs::path connection_path(const fs::path& data_dir) { return data_dir / "mcp" / "connection.json"; }

Result<> write_connection(const fs::path& file, const std::string& url) {
  TRY(fsutil::ensure_dir(file.parent_path()), "creating {}", file.parent_path());
  return fsutil::write_atomic(file, json::write(ConnectionFile{url}) + "\n");
}

std::optional<std::string> read_connection_url(const fs::path& file) {
  if (file.empty()) return std::nullopt;
  const auto text = fsutil::read_file(file, 64 << 10);
  if (!text) return std::nullopt;
  const auto connection = json::read<ConnectionFile>(*text);
  if (!connection || connection->url.empty()) return std::nullopt;
  return connection->url;
}

}  // namespace velnor::mcp
