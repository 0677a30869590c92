// Encrypting a file for a link, beside OpenSSL's AES-256-GCM over the same bytes with no format around them.
#include <fcntl.h>
#include <openssl/evp.h>

#include "base/bytes.hpp"
#include "base/crypto.hpp"
#include "base/unique_fd.hpp"
#include "base/utility.hpp"
#include "bench/support/report.hpp"
#include "filecrypt/stream.hpp"
#include "support/testing.hpp"

namespace velnor {
namespace {

using testing::must;

constexpr std::uint32_t kChunk = 1 << 20;
constexpr std::size_t kFileSize = 96 << 20;
constexpr int kRounds = 15;

void encrypt_bare(const filecrypt::FileKey& key, std::string_view plaintext, std::string& out) {
  const Handle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> cipher(EVP_CIPHER_CTX_new());
  const unsigned char nonce[12] = {};
  int written = 0;
  EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, unsigned_data(key.bytes()), nonce);
  EVP_EncryptUpdate(cipher.get(), unsigned_data(out), &written, unsigned_data(plaintext),
                    static_cast<int>(plaintext.size()));
  EVP_EncryptFinal_ex(cipher.get(), unsigned_data(out), &written);
}

void encrypt_stream(const filecrypt::FileKey& key, std::string_view head, std::string_view content, std::string& out) {
  auto encryptor = must(filecrypt::Encryptor::create(key, kChunk));
  out.clear();
  must(encryptor.push(head, out));
  for (std::size_t at = 0; at < content.size(); at += kChunk) must(encryptor.push(content.substr(at, kChunk), out));
  must(std::move(encryptor).finish(out));
}

double megabytes_a_second(std::vector<double> times_ms) { return kFileSize / 1e3 / bench::median(std::move(times_ms)); }

void run() {
  const auto key = must(filecrypt::FileKey::generate());
  const std::string head = must(filecrypt::Envelope::for_path("recording.mp4", "video/mp4").head());
  const std::string content = crypto::random_bytes(kFileSize);
  const auto folder = testing::temp_dir();
  const fs::path path = folder.path() / "recording.mp4";
  must(fsutil::write_atomic(path, content));

  std::string out(kFileSize + kChunk, '\0');
  std::vector<double> bare, stream, bare_from_file, from_file;
  for (int round = 0; round < kRounds; ++round) {
    bare.push_back(bench::time_ms([&] { encrypt_bare(key, content, out); }));
    stream.push_back(bench::time_ms([&] { encrypt_stream(key, head, content, out); }));
    bare_from_file.push_back(bench::time_ms([&] {
      std::string in_place = must(fsutil::read_file(path));
      encrypt_bare(key, in_place, in_place);
    }));
    const UniqueFd file(::open(path.c_str(), O_RDONLY));
    from_file.push_back(bench::time_ms([&] { must(filecrypt::encrypt_with_head(head, file.get(), key, kChunk)); }));
  }

  bench::heading("Encrypting 96 MiB for a link");
  bench::figure("bare OpenSSL AES-256-GCM", megabytes_a_second(bare), "MB/s");
  bench::figure("the encrypted stream", megabytes_a_second(stream), "MB/s");
  bench::at_least("the stream's share of bare", 100 * megabytes_a_second(stream) / megabytes_a_second(bare), 70, "%");
  bench::figure("bare, from a file into fresh memory", megabytes_a_second(bare_from_file), "MB/s");
  bench::figure("the stream, from a file into fresh memory", megabytes_a_second(from_file), "MB/s");
}

}  // namespace
}  // namespace velnor

int main() { velnor::run(); }
