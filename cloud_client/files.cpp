#include "cloud_client/files.hpp"

#include "base/file_name.hpp"
#include "base/json.hpp"
#include "cloud_client/describe.hpp"
#include "net/url.hpp"

namespace velnor::cloud_client {
namespace {

constexpr std::string_view kFilesPath = "/v1/files";

template <class Record>
CloudResult<Record> read_answer(const CloudResult<json::Value>& answer, std::string_view record_name) {
  if (!answer) return std::unexpected(answer.error());
  auto record = json::from_value<Record>(*answer);
  if (!record) return cloud_fail("unexpected response from the cloud (struct {}: {})", record_name, record.error());
  return *std::move(record);
}

CloudResult<std::string> complete_upload_path(std::string_view file_id) {
  // No encoding makes an ordinary segment of these.
  if (file_id.empty() || file_id == "." || file_id == "..") {
    return cloud_fail("unexpected response from the cloud (invalid file id \"{}\")", file_id);
  }
  return fmt::format("{}/{}/complete", kFilesPath, net::encode_segment(file_id));
}

}  // namespace

CloudResult<ListFilesResponse> list_files(CloudHttp& http) {
  return read_answer<ListFilesResponse>(http.get_json(kFilesPath), "ListFilesResponse");
}

CloudResult<CompleteUploadResponse> upload(CloudHttp& http, const CreateUploadRequest& request, std::string body) {
  const auto created =
      TRY(read_answer<CreateUploadResponse>(http.post_json(kFilesPath, json::to_raw(request)), "CreateUploadResponse"));
  const std::string complete_path = TRY(complete_upload_path(created.file_id));
  TRY(http.put_bytes(created.upload_url, created.required_headers, std::move(body)));
  return read_answer<CompleteUploadResponse>(http.post_json(complete_path, {"{}"}), "CompleteUploadResponse");
}

CreateUploadRequest public_upload_request(std::string_view path, std::uint64_t size) {
  return {.content_type = std::string(content_type_for(path)),
          .filename = file_name_of(path),
          .size = size,
          .tier = FileTier::public_file};
}

}  // namespace velnor::cloud_client
