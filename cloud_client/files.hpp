#pragma once

#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "cloud_client/records.hpp"

/// The client of the cloud service's files API. Each call blocks as long as its transport does, and retries nothing.
namespace velnor::cloud_client {

struct CloudError {
  /// One sentence, to be shown as it is.
  std::string message;
  /// Set when the failure is an HTTP answer that is not a success.
  std::optional<int> status = std::nullopt;
};

template <class T = void>
using CloudResult = Result<T, CloudError>;

template <class... Args>
std::unexpected<CloudError> cloud_fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(CloudError{fmt::format(format, std::forward<Args>(args)...)});
}

class CloudHttp {
 public:
  virtual ~CloudHttp() = default;

  /// These two go to the API's origin, with the API key.
  virtual CloudResult<json::Value> get_json(std::string_view path) = 0;
  virtual CloudResult<json::Value> post_json(std::string_view path, const json::Raw& body) = 0;
  /// Goes to wherever the service said, without the API key.
  virtual CloudResult<> put_bytes(std::string url, const RequiredHeaders& headers, std::string body) = 0;
};

CloudResult<ListFilesResponse> list_files(CloudHttp& http);

/// Creates an upload, sends `body` to the place that the service names, and completes the upload.
CloudResult<CompleteUploadResponse> upload(CloudHttp& http, const CreateUploadRequest& request, std::string body);

CreateUploadRequest public_upload_request(std::string_view path, std::uint64_t size);

}  // namespace velnor::cloud_client
