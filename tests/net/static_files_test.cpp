#include "net/server/static_files.hpp"

#include "support/testing.hpp"

namespace velnor::net {
namespace {

using namespace testing;

class StaticFilesTest : public ::testing::Test {
 protected:
  StaticFilesTest() {
    fs::create_directories(root_ / "docs");
    fs::create_directories(dir_.path() / "site-private");
    must(fsutil::write_atomic(root_ / "index.html", "top"));
    must(fsutil::write_atomic(root_ / "docs/index.html", "docs"));
    must(fsutil::write_atomic(root_ / "my app.js", "0123456789"));
    must(fsutil::write_atomic(dir_.path() / "site-private/secret", "secret"));
    fs::create_directory_symlink(dir_.path() / "site-private", root_ / "link");
  }

  Response get(std::string path, Headers headers = {}) const {
    return serve_static(root_, {.method = "GET", .path = std::move(path), .headers = std::move(headers)});
  }

  const fsutil::TempDir dir_ = temp_dir();
  const fs::path root_ = dir_.path() / "site";
};

TEST_F(StaticFilesTest, ServesFilesAndTheIndexOfAFolder) {
  EXPECT_EQ(get("/").body, "top");
  EXPECT_EQ(get("/docs").body, "docs");
  const Response script = get("/my%20app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(find_header(script.headers, "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(serve_static(root_, {.method = "POST", .path = "/"}).status, 405);
}

TEST_F(StaticFilesTest, WhatIsMissingOrOutsideGetsTheTopIndexAsNotFound) {
  const std::string absolute = (dir_.path() / "site-private/secret").string();
  for (const std::string& path : std::initializer_list<std::string>{
           "/missing", "/../site-private/secret", "/%2e%2e/site-private/secret",
           "/docs/..%2f..%2Fsite-private%2fsecret", "/%252e%252e/site-private/secret", "/link/secret", "/" + absolute,
           "/index.html%00.png", "/../site/index.html", "/" + std::string(5000, 'a')}) {
    const Response response = get(path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.body, "top") << path;
  }
  EXPECT_EQ(serve_static(root_ / "nowhere", {.method = "GET", .path = "/"}).status, 404);
}

TEST_F(StaticFilesTest, HonoursOneByteRange) {
  const struct {
    std::string range;
    int status;
    std::string body, content_range;
  } cases[] = {
      {"bytes=2-4", 206, "234", "bytes 2-4/10"}, {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-2", 206, "89", "bytes 8-9/10"},   {"bytes=8-18446744073709551615", 206, "89", "bytes 8-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},      {"bytes=4-2", 200, "0123456789", ""},
      {"bytes=0-1,4-5", 200, "0123456789", ""},
  };
  for (const auto& [range, status, body, content_range] : cases) {
    const Response response = get("/my%20app.js", {{"Range", range}});
    EXPECT_EQ(response.status, status) << range;
    EXPECT_EQ(response.body, body) << range;
    EXPECT_EQ(find_header(response.headers, "Content-Range").value_or(""), content_range) << range;
  }
}

TEST_F(StaticFilesTest, HonoursConditionsOnTheTimeOfModification) {
  const std::string modified(find_header(get("/").headers, "Last-Modified").value());
  const std::string earlier = "Sun, 06 Nov 1994 08:49:37 GMT";
  EXPECT_EQ(get("/", {{"If-Modified-Since", modified}}).status, 304);
  EXPECT_EQ(get("/", {{"If-Modified-Since", earlier}}).status, 200);
  EXPECT_EQ(get("/", {{"If-Unmodified-Since", earlier}}).status, 412);
  EXPECT_EQ(get("/", {{"Range", "bytes=1-"}, {"If-Range", modified}}).body, "op");
  EXPECT_EQ(get("/", {{"Range", "bytes=1-"}, {"If-Range", earlier}}).body, "top");
}

}  // namespace
}  // namespace velnor::net
