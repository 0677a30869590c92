#include "filecrypt/stream.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/bytes.hpp"

namespace velnor::filecrypt {
namespace {

constexpr std::string_view kMagicAndVersion = "VLNR\x01\x01";
constexpr std::size_t kHeaderSize = kMagicAndVersion.size() + sizeof(std::uint32_t);
constexpr std::size_t kTagSize = 16;

std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::uint64_t stream_size(std::uint64_t plaintext_size, std::uint32_t chunk_size) {
  const std::uint64_t chunks = std::max<std::uint64_t>(1, (plaintext_size + chunk_size - 1) / chunk_size);
  return kHeaderSize + plaintext_size + kTagSize * chunks;
}

/// With no `out`, the bytes are only authenticated.
bool update(EVP_CIPHER_CTX* cipher, std::string_view bytes, char* out) {
  constexpr std::size_t kMaxStep = 1 << 30;  // OpenSSL counts in ints.
  for (std::size_t done = 0; done < bytes.size(); done += kMaxStep) {
    const std::string_view step = bytes.substr(done, kMaxStep);
    auto* const target = reinterpret_cast<unsigned char*>(out ? out + done : nullptr);
    int written = 0;
    if (!EVP_EncryptUpdate(cipher, target, &written, unsigned_data(step), static_cast<int>(step.size()))) return false;
  }
  return true;
}

bool write_tag(EVP_CIPHER_CTX* cipher, char* out) {
  int written = 0;
  return EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(out), &written) &&
         EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, kTagSize, out);
}

}  // namespace

Result<Encryptor> Encryptor::create(const FileKey& key, std::uint32_t chunk_size) {
  if (chunk_size == 0) return fail("chunk size out of range: {}", chunk_size);
  Cipher cipher(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!cipher || !EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, unsigned_data(key.bytes()), nullptr)) {
    return fail("encryption failed");
  }
  return Encryptor(std::move(cipher), chunk_size);
}

Encryptor::Encryptor(Cipher cipher, std::uint32_t chunk_size)
    : cipher_(std::move(cipher)),
      chunk_size_(chunk_size),
      header_(std::string(kMagicAndVersion) + big_endian(chunk_size)) {}

Result<> Encryptor::push(std::string_view plaintext, std::string& stream) {
  write_header_once(stream);
  // A chunk is sealed only once a byte beyond it has come: until then it may be the last.
  while (pending_.size() + plaintext.size() > chunk_size_) {
    if (index_ == std::numeric_limits<std::uint32_t>::max()) return fail("file is too large for this format");
    const std::size_t missing = chunk_size_ - pending_.size();
    TRY(seal(plaintext.substr(0, missing), false, stream));
    plaintext.remove_prefix(missing);
    ++index_;
  }
  pending_ += plaintext;
  return {};
}

Result<> Encryptor::finish(std::string& stream) && {
  write_header_once(stream);
  return seal({}, true, stream);
}

void Encryptor::write_header_once(std::string& stream) {
  if (!std::exchange(header_written_, true)) stream += header_;
}

/// Encrypts what is pending and `rest` as one chunk, each from where it lies straight into the stream.
Result<> Encryptor::seal(std::string_view rest, bool last, std::string& stream) {
  const std::string nonce = std::string(8, '\0') + big_endian(index_);
  const std::string authenticated = header_ + big_endian(index_) + static_cast<char>(last);
  const std::size_t start = stream.size();
  const std::size_t end = start + pending_.size() + rest.size() + kTagSize;

  bool sealed = false;
  stream.resize_and_overwrite(end, [&](char* data, std::size_t) {
    EVP_CIPHER_CTX* const cipher = cipher_.get();
    sealed = EVP_EncryptInit_ex(cipher, nullptr, nullptr, nullptr, unsigned_data(nonce)) &&
             update(cipher, authenticated, nullptr) && update(cipher, pending_, data + start) &&
             update(cipher, rest, data + start + pending_.size()) && write_tag(cipher, data + end - kTagSize);
    return sealed ? end : start;
  });
  pending_.clear();
  if (!sealed) return fail("encryption failed");
  return {};
}

Result<std::string> encrypt_with_head(std::string_view head, int file, const FileKey& key, std::uint32_t chunk_size,
                                      std::size_t limit) {
  auto encryptor = TRY(Encryptor::create(key, chunk_size));
  std::string stream;
  if (struct stat status{}; ::fstat(file, &status) == 0) {
    stream.reserve(std::min(limit, stream_size(head.size() + static_cast<std::uint64_t>(status.st_size), chunk_size)));
  }

  TRY(encryptor.push(head, stream));
  std::string block(chunk_size, '\0');
  while (stream.size() <= limit) {
    const ssize_t count = ::read(file, block.data(), block.size());
    if (count < 0) return fail_errno();
    if (count == 0) break;
    TRY(encryptor.push({block.data(), static_cast<std::size_t>(count)}, stream));
  }
  TRY(std::move(encryptor).finish(stream));
  if (stream.size() > limit) return std::unexpected(Error(std::make_error_code(std::errc::file_too_large)));
  return stream;
}

Result<std::uint64_t> upload_size(const Envelope& envelope, std::uint64_t file_size, std::uint32_t chunk_size) {
  return stream_size(TRY(envelope.head()).size() + file_size, chunk_size);
}

}  // namespace velnor::filecrypt
