#include "filecrypt/stream.hpp"

#include <fcntl.h>

#include "base/crypto.hpp"
#include "base/unique_fd.hpp"
#include "filecrypt/support/reader.hpp"
#include "support/testing.hpp"

namespace velnor::filecrypt {
namespace {

using namespace velnor::testing;

constexpr std::uint32_t kChunk = 64;

class Stream : public ::testing::Test {
 protected:
  Result<std::string> encrypt(std::string_view content, std::size_t limit = 1 << 20) {
    const fs::path path = folder_.path() / "file";
    must(fsutil::write_atomic(path, content));
    const UniqueFd file(::open(path.c_str(), O_RDONLY));
    return encrypt_with_head(head_, file.get(), key_, kChunk, limit);
  }

  const fsutil::TempDir folder_ = temp_dir();
  const FileKey key_ = must(FileKey::generate());
  const Envelope envelope_ = Envelope::for_path("C:\\shots/ a.txt ", "text/plain");
  const std::string head_ = must(envelope_.head());
};

TEST_F(Stream, AnotherReaderDecryptsItAndItsSizeIsKnownBeforehand) {
  const std::size_t two_chunks = 2 * kChunk - head_.size();
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 75}, {two_chunks, 170}, {two_chunks + 1, 187}, {999, 1330}};
  for (const auto& [file_size, stream_size] : cases) {
    const std::string content = crypto::random_bytes(file_size);
    const std::string stream = must(encrypt(content));

    EXPECT_EQ(stream.size(), stream_size);
    EXPECT_EQ(must(upload_size(envelope_, file_size, kChunk)), stream_size);
    EXPECT_EQ(must(read_stream(stream, key_.encoded())),
              R"({"contentType":"text/plain","filename":"a.txt"})" + ("\n" + content));
  }
}

TEST_F(Stream, TheReaderNoticesAnyChange) {
  constexpr std::size_t kStride = kChunk + 16;
  const std::string stream = must(encrypt(std::string(200, 'x')));
  const auto chunk = [&](std::size_t index) { return stream.substr(10 + index * kStride, kStride); };
  std::string flipped = stream;
  flipped[100] ^= 1;
  std::string short_stream = must(encrypt(""));
  ++short_stream[9];  // A larger chunk size leaves a single chunk where it is.

  const std::pair<const char*, std::string> cases[] = {
      {"a changed byte", flipped},
      {"a changed header", short_stream},
      {"reordered", stream.substr(0, 10) + chunk(0) + chunk(2) + chunk(1) + chunk(3)},
      {"cut between chunks", stream.substr(0, 10 + 3 * kStride)},
      {"cut inside a chunk", stream.substr(0, stream.size() - 1)},
  };
  for (const auto& [name, changed] : cases) {
    EXPECT_THAT(error_of(read_stream(changed, key_.encoded())), ::testing::HasSubstr("OperationError")) << name;
  }
  EXPECT_FALSE(read_stream(stream, must(FileKey::generate()).encoded()));
}

TEST_F(Stream, HowThePlaintextIsSplitMakesNoDifference) {
  const std::string content = crypto::random_bytes(500);
  const std::string plaintext = head_ + content;
  for (const std::size_t step : {1, 63, 64, 65, 1000}) {
    auto encryptor = must(Encryptor::create(key_, kChunk));
    std::string stream;
    for (std::size_t at = 0; at < plaintext.size(); at += step)
      must(encryptor.push(plaintext.substr(at, step), stream));
    must(std::move(encryptor).finish(stream));
    EXPECT_EQ(stream, must(encrypt(content))) << step;
  }
}

TEST_F(Stream, RefusesWhatItCannotWrite) {
  EXPECT_EQ(error_of(Encryptor::create(key_, 0)), "chunk size out of range: 0");
  EXPECT_TRUE(Envelope{.filename = std::string(65520, 'a')}.head());
  EXPECT_EQ(error_of(Envelope{.filename = std::string(65521, 'a')}.head()), "file metadata is too large (65536 bytes)");
  EXPECT_EQ(error_of(encrypt_with_head(head_, -1, key_, kChunk)), "Bad file descriptor");

  EXPECT_TRUE(encrypt("", 75));
  EXPECT_EQ(error_of(encrypt("x", 75)), "File too large");
  const UniqueFd endless(::open("/dev/zero", O_RDONLY));
  EXPECT_EQ(error_of(encrypt_with_head(head_, endless.get(), key_, kChunk, 1000)), "File too large");
}

}  // namespace
}  // namespace velnor::filecrypt
