#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "filecrypt/envelope.hpp"
#include "filecrypt/file_key.hpp"

struct evp_cipher_ctx_st;

/// A file as one encrypted stream, which a server can keep without learning what it holds. Integers are big-endian.
///
///     header     "VLNR" 01 01, then the chunk size in four bytes
///     chunks     the plaintext cut at the chunk size, each piece under AES-256-GCM and followed by its 16-byte tag
///     plaintext  the envelope's head, then the file
///
/// A chunk's nonce is eight zero bytes and its index. Its authenticated data is the header, its index and a byte that
/// is 1 for the last chunk only, so a reader notices a stream that was changed, reordered or cut.
namespace velnor::filecrypt {

/// Writes one stream. After an error, what it has written is worthless.
class Encryptor {
 public:
  static Result<Encryptor> create(const FileKey& key, std::uint32_t chunk_size);

  /// Appends to `stream` all that `plaintext` makes ready. How the plaintext is split over calls makes no difference.
  Result<> push(std::string_view plaintext, std::string& stream);
  Result<> finish(std::string& stream) &&;

 private:
  using Cipher = std::unique_ptr<evp_cipher_ctx_st, void (*)(evp_cipher_ctx_st*)>;

  Encryptor(Cipher cipher, std::uint32_t chunk_size);

  void write_header_once(std::string& stream);
  Result<> seal(std::string_view rest, bool last, std::string& stream);

  Cipher cipher_;
  std::uint32_t chunk_size_;
  std::string header_;
  bool header_written_ = false;
  std::uint32_t index_ = 0;
  std::string pending_;  // The start of the next chunk, which may turn out to be the last.
};

/// The whole stream for `head` and what is left to read of `file`. Fails with `std::errc::file_too_large` once the
/// stream passes `limit`.
Result<std::string> encrypt_with_head(std::string_view head, int file, const FileKey& key, std::uint32_t chunk_size,
                                      std::size_t limit = std::numeric_limits<std::size_t>::max());

/// The exact length of the stream for a file of this size. `chunk_size` must not be zero.
Result<std::uint64_t> upload_size(const Envelope& envelope, std::uint64_t file_size, std::uint32_t chunk_size);

}  // namespace velnor::filecrypt
