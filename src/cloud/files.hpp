#pragma once

#include <string>

#include "base/fsutil.hpp"
#include "cloud/account/credentials.hpp"
#include "cloud_client/files.hpp"

/// Sharing local files through the account's storage. Each call blocks, for up to two minutes a request, and holds the
/// whole file in memory.
namespace velnor::cloud {

using cloud_client::CloudResult;

struct LinkShare {
  /// Carries the key in its fragment, which browsers never send. The key exists nowhere else.
  std::string url;
  std::string file_id;
};

/// Stores the file as it is, for anyone to read.
CloudResult<cloud_client::CompleteUploadResponse> upload_path(const Credentials& credentials, const fs::path& file);

/// Stores the file, its name and its type encrypted under a fresh key.
CloudResult<LinkShare> upload_link_path(const Credentials& credentials, const fs::path& file);

CloudResult<cloud_client::ListFilesResponse> list_files(const Credentials& credentials);

}  // namespace velnor::cloud
