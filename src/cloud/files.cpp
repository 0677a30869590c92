#include "cloud/files.hpp"

#include <fcntl.h>

#include "base/json.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"
#include "cloud/requests.hpp"
#include "cloud_client/describe.hpp"
#include "filecrypt/stream.hpp"

namespace velnor::cloud {
namespace {

using cloud_client::cloud_fail;
using cloud_client::CloudError;
using cloud_client::human_size;

constexpr std::size_t kPublicLimit = 512 << 20;
constexpr std::size_t kLinkLimit = 100 << 20;
constexpr std::uint32_t kChunkSize = 1 << 20;
constexpr Duration kRequestLimit = 120s;

class BlockingHttp final : public cloud_client::CloudHttp {
 public:
  explicit BlockingHttp(const Credentials& credentials) : credentials_(credentials) {}

  CloudResult<json::Value> get_json(std::string_view path) override {
    return json_or_error(send(get_request(url_of(path), key_header(credentials_))));
  }

  CloudResult<json::Value> post_json(std::string_view path, const json::Raw& body) override {
    return json_or_error(send(post_request(url_of(path), key_header(credentials_), body)));
  }

  CloudResult<> put_bytes(std::string url, const cloud_client::RequiredHeaders& headers, std::string body) override {
    const auto response = send({.method = "PUT",
                                .url = std::move(url),
                                .headers = {headers.begin(), headers.end()},
                                .body = std::move(body),
                                .status_suffices = true});
    if (!response) return cloud_fail("upload PUT failed ({})", response.error());
    if (!response->ok()) return refusal("upload PUT failed: ", *response);
    return {};
  }

 private:
  static Result<net::Response> send(net::ClientRequest request) {
    request.time_limit = kRequestLimit;
    return net::fetch_blocking(std::move(request));
  }

  static std::unexpected<CloudError> refusal(const std::string& prefix, const net::Response& response) {
    const std::string reason = cloud_client::describe_error_body(response.body);
    return std::unexpected(
        CloudError{prefix + (reason.empty() ? net::status_text(response.status) : reason), response.status});
  }

  std::string url_of(std::string_view path) const { return credentials_.origin + std::string(path); }

  CloudResult<json::Value> json_or_error(const Result<net::Response>& response) const {
    if (!response) return cloud_fail("can't reach {} ({})", credentials_.origin, response.error());
    if (!response->ok()) return refusal("", *response);
    auto answer = json::read<json::Value>(response->body);
    if (!answer) return cloud_fail("unexpected response from {} ({})", credentials_.origin, answer.error());
    return *std::move(answer);
  }

  const Credentials& credentials_;
};

std::string shown(const fs::path& file) { return text::to_utf8_lossy(file.native()); }

std::unexpected<CloudError> cannot_read(const fs::path& file, const Error& error) {
  return cloud_fail("can't read {} ({})", shown(file), error);
}

CloudResult<std::uint64_t> size_of(const fs::path& file) {
  std::error_code error;
  const std::uint64_t size = fs::file_size(file, error);
  if (error) return cannot_read(file, Error(error));
  return size;
}

template <class T>
CloudResult<T> encrypting(Result<T> step) {
  if (!step) return cloud_fail("couldn't encrypt the file ({})", step.error());
  return *std::move(step);
}

}  // namespace

CloudResult<cloud_client::CompleteUploadResponse> upload_path(const Credentials& credentials, const fs::path& file) {
  if (const std::uint64_t size = TRY(size_of(file)); size > kPublicLimit) {
    return cloud_fail("{} is {} — larger than the {} upload limit", shown(file), human_size(size),
                      human_size(kPublicLimit));
  }
  auto bytes = fsutil::read_file(file, kPublicLimit);  // It may have grown since.
  if (!bytes) return cannot_read(file, bytes.error());

  const auto request = cloud_client::public_upload_request(shown(file), bytes->size());
  BlockingHttp http(credentials);
  return cloud_client::upload(http, request, *std::move(bytes));
}

CloudResult<LinkShare> upload_link_path(const Credentials& credentials, const fs::path& file) {
  const std::string path = shown(file);
  const std::uint64_t size = TRY(size_of(file));
  const auto envelope = filecrypt::Envelope::for_path(path, std::string(cloud_client::content_type_for(path)));
  if (TRY(encrypting(filecrypt::upload_size(envelope, size, kChunkSize))) > kLinkLimit) {
    return cloud_fail(
        "{} is {} — larger than the {} limit for an encrypted link, because the recipient opens it in a browser tab",
        path, human_size(size), human_size(kLinkLimit));
  }

  const auto key = TRY(encrypting(filecrypt::FileKey::generate()));
  const UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!opened) return cannot_read(file, fail_errno().error());
  const std::string head = TRY(encrypting(envelope.head()));
  std::string stream = TRY(encrypting(filecrypt::encrypt_with_head(head, opened.get(), key, kChunkSize, kLinkLimit)));

  const cloud_client::CreateUploadRequest request{.size = stream.size(), .tier = cloud_client::FileTier::link};
  BlockingHttp http(credentials);
  const auto completed = TRY(cloud_client::upload(http, request, std::move(stream)));
  if (!completed.share_url) return cloud_fail("upload succeeded but the cloud returned no share URL");
  return LinkShare{.url = fmt::format("{}#key={}", *completed.share_url, key.encoded()),
                   .file_id = completed.file.file_id};
}

CloudResult<cloud_client::ListFilesResponse> list_files(const Credentials& credentials) {
  BlockingHttp http(credentials);
  return cloud_client::list_files(http);
}

}  // namespace velnor::cloud
