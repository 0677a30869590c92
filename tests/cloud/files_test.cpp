#include "cloud/files.hpp"

#include "base/crypto.hpp"
#include "filecrypt/support/reader.hpp"
#include "net/support/stand_in.hpp"
#include "support/testing.hpp"

namespace velnor::cloud {
namespace {

using namespace velnor::testing;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr auto kCreate = "POST /v1/files";
constexpr auto kPut = "PUT /bucket";
constexpr auto kComplete = "POST /v1/files/..%2Fa%3Fb/complete";
constexpr auto kStoredFile = R"({"fileId":"f1","tier":"link","size":1,"createdAt":"today"})";

class Files : public ::testing::Test {
 protected:
  Files() { accept_uploads(); }

  void accept_uploads(std::string_view file_id = "../a?b") {
    service_.answer(kCreate, 200,
                    json::write(json::Object{{"fileId", file_id},
                                             {"uploadUrl", storage_.origin() + "/bucket?signature=a%2Bb"},
                                             {"requiredHeaders", json::Object{{"x-checksum", "42"}}},
                                             {"expiresAt", "soon"}}));
    storage_.answer(kPut, 204);
    service_.answer(kComplete, 200, fmt::format(R"({{"file":{},"shareUrl":"https://share.invalid/f1"}})", kStoredFile));
  }

  fs::path make_file(const std::string& name, std::string_view content) {
    must(fsutil::write_atomic(folder_.path() / name, content));
    return folder_.path() / name;
  }

  template <class T>
  static std::string message_of(const CloudResult<T>& result) {
    return result ? "(succeeded)" : result.error().message;
  }

  const fsutil::TempDir folder_ = temp_dir();
  StandIn service_;
  StandIn storage_;
  const Credentials credentials_{.origin = service_.origin(), .api_key = "the-key"};
};

TEST_F(Files, APublicUploadSendsTheBytesToStorageAndTheKeyOnlyToTheService) {
  const auto completed = upload_path(credentials_, make_file("Shot.PNG", "pixels"));

  ASSERT_EQ(message_of(completed), "(succeeded)");
  EXPECT_EQ(completed->share_url, "https://share.invalid/f1");
  const auto create = service_.requests(kCreate).at(0);
  EXPECT_EQ(create.body, R"({"contentType":"image/png","filename":"Shot.PNG","size":6,"tier":"public"})");
  EXPECT_EQ(create.header("x-api-key"), "the-key");
  EXPECT_EQ(create.header("content-type"), "application/json");
  const auto put = storage_.requests().at(0);
  EXPECT_EQ(put.query, "signature=a%2Bb");
  EXPECT_EQ(put.body, "pixels");
  EXPECT_EQ(put.header("x-checksum"), "42");
  EXPECT_EQ(put.header("x-api-key"), "");
  EXPECT_EQ(service_.requests(kComplete).at(0).body, "{}");
}

TEST_F(Files, OnlyTheLinkOpensAnEncryptedUpload) {
  const std::string content = crypto::random_bytes((2 << 20) + 7);
  const auto link = upload_link_path(credentials_, make_file("clip.mp4", content));

  ASSERT_EQ(message_of(link), "(succeeded)");
  ASSERT_THAT(link->url, ::testing::MatchesRegex("https://share.invalid/f1#key=[-_A-Za-z0-9]{43}"));
  EXPECT_EQ(link->file_id, "f1");
  const std::string key = link->url.substr(link->url.find('=') + 1);
  const std::string stream = storage_.requests().at(0).body;
  EXPECT_TRUE(must(read_stream(stream, key)) ==
              R"({"contentType":"video/mp4","filename":"clip.mp4"})" + ("\n" + content));
  EXPECT_EQ(service_.requests(kCreate).at(0).body, fmt::format(R"({{"size":{},"tier":"link"}})", stream.size()));

  EXPECT_NE(upload_link_path(credentials_, make_file("clip.mp4", "")).value().url, link->url);
}

TEST_F(Files, AFileThatIsMissingOrTooLargeIsRefusedBeforeAnyRequest) {
  const fs::path file = make_file("big", "");
  fs::resize_file(file, (512 << 20) + 1);
  EXPECT_EQ(message_of(upload_path(credentials_, file)),
            file.string() + " is 512.0 MB — larger than the 512.0 MB upload limit");
  fs::resize_file(file, (100 << 20) - 1);  // It is the stream that counts.
  EXPECT_THAT(message_of(upload_link_path(credentials_, file)),
              StartsWith(file.string() + " is 100.0 MB — larger than the 100.0 MB limit for an encrypted link"));
  EXPECT_EQ(message_of(upload_path(credentials_, "/missing")), "can't read /missing (No such file or directory)");
  EXPECT_THAT(message_of(upload_link_path(credentials_, "/dev/zero")), StartsWith("can't read /dev/zero"));
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(Files, EachFailureIsOneSentence) {
  const struct {
    StandIn& server;
    const char* route;
    net::Response response;
    std::string message;
    std::optional<int> status = {};
  } cases[] = {
      {service_, kCreate, {.status = 413, .body = R"({"error":{"message":"over quota"}})"}, "over quota", 413},
      {service_, kCreate, {.status = 502}, "502 Bad Gateway", 502},
      {service_, kCreate, {.status = 307, .headers = {{"Location", storage_.origin()}}}, "307 Temporary Redirect", 307},
      {service_, kCreate, {.body = "<html>"}, "unexpected response from " + service_.origin()},
      {service_, kCreate, {.body = "{}"}, "unexpected response from the cloud (struct CreateUploadResponse: "},
      {storage_, kPut, {.status = 403, .body = " expired\n"}, "upload PUT failed: expired", 403},
      {storage_, kPut, {.status = 500}, "upload PUT failed: 500 Internal Server Error", 500},
      {service_,
       kComplete,
       {.body = fmt::format(R"({{"file":{}}})", kStoredFile)},
       "upload succeeded but the cloud returned no share URL"},
  };
  const fs::path file = make_file("a", "a");
  for (const auto& [server, route, response, message, status] : cases) {
    accept_uploads();
    server.answer(route, response);
    const auto link = upload_link_path(credentials_, file);
    ASSERT_THAT(message_of(link), StartsWith(message));
    EXPECT_EQ(link.error().status, status) << message;
  }

  accept_uploads("..");
  EXPECT_THAT(message_of(upload_path(credentials_, file)), HasSubstr("invalid file id"));
  const auto unsendable = list_files({.origin = service_.origin(), .api_key = "the-key\n"});
  EXPECT_THAT(message_of(unsendable), ::testing::AllOf(StartsWith("can't reach"), Not(HasSubstr("the-key"))));
}

TEST_F(Files, TheListSkipsUnknownKeysAndTakesTheLastOfARepeatedOne) {
  service_.answer("GET /v1/files", 200, R"({"new":1,"usage":{"usedBytes":5,"quotaBytes":9},"files":[
      {"fileId":"old","fileId":"f1","tier":"public","size":5,"createdAt":"today","filename":null,"new":1}]})");
  const auto listed = list_files(credentials_);
  ASSERT_EQ(message_of(listed), "(succeeded)");
  EXPECT_EQ(json::write(*listed), R"({"files":[{"fileId":"f1","tier":"public","size":5,"createdAt":"today"}],)"
                                  R"("usage":{"usedBytes":5,"quotaBytes":9}})");
}

}  // namespace
}  // namespace velnor::cloud
