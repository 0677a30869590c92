#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/enum_names.hpp"
#include "base/json/fields.hpp"

/// What travels on the cloud service's files API.
namespace velnor::cloud_client {

/// A sign-in. The key is a secret: it goes to `origin`, which issued it, and nowhere else.
struct Credentials {
  std::string origin;
  std::string api_key_id;
  std::string api_key;
  std::string email;  // Empty when the service didn't say.
  JSON_FIELDS(origin, api_key_id, api_key, (email, defaulted))
};

/// A public file is stored as it is, a link's as an encrypted stream.
enum class FileTier { public_file, link };
ENUM_NAMES(FileTier, "public", "link")

struct FileMetadata {
  std::string file_id;
  FileTier tier{};
  std::uint64_t size = 0;
  std::string created_at;
  std::optional<std::string> content_type;
  std::optional<std::string> filename;
  std::optional<std::string> public_url;
  JSON_FIELDS(file_id, tier, size, created_at, content_type, filename, public_url)
};

struct StorageUsage {
  std::uint64_t used_bytes = 0;
  std::uint64_t quota_bytes = 0;
  JSON_FIELDS(used_bytes, quota_bytes)
};

struct ListFilesResponse {
  std::vector<FileMetadata> files;
  StorageUsage usage;
  JSON_FIELDS(files, usage)
};

/// For a link, only the size is told: the type and the name are inside the stream.
struct CreateUploadRequest {
  std::optional<std::string> content_type;
  std::optional<std::string> filename;
  std::uint64_t size = 0;
  FileTier tier{};
  JSON_FIELDS(content_type, filename, size, tier)
};

using RequiredHeaders = std::map<std::string, std::string>;

struct CreateUploadResponse {
  std::string file_id;
  std::string upload_url;
  RequiredHeaders required_headers;
  std::string expires_at;
  JSON_FIELDS(file_id, upload_url, required_headers, expires_at)
};

struct CompleteUploadResponse {
  FileMetadata file;
  std::optional<std::string> share_url;
  JSON_FIELDS(file, share_url)
};

}  // namespace velnor::cloud_client
