#include "cloud/update/minisign.hpp"

#include <openssl/evp.h>

#include "base/base64.hpp"
#include "base/bytes.hpp"
#include "base/crypto.hpp"
#include "base/text.hpp"

namespace velnor::cloud {
namespace {

constexpr std::string_view kPlain = "Ed";
constexpr std::string_view kPrehashed = "ED";
constexpr std::string_view kTrustedComment = "trusted comment: ";

/// The second line of a key or a signature file.
struct Record {
  std::string algorithm;
  std::string key_id;
  std::string value;
};

Result<Record> read_record(std::string_view line, std::size_t value_size) {
  const std::string bytes = TRY(base64::decode(line));
  if (bytes.size() != 10 + value_size) return fail("wrong length");
  return Record{bytes.substr(0, 2), bytes.substr(2, 8), bytes.substr(10)};
}

Result<std::vector<std::string>> read_lines(std::string_view encoded_file, std::size_t count) {
  const std::string file = TRY(base64::decode(text::trim(encoded_file)));
  std::vector<std::string> lines;
  for (const std::string_view line : text::split(file, '\n')) lines.emplace_back(line.substr(0, line.find('\r')));
  if (lines.size() < count) return fail("too few lines");
  return lines;
}

struct Signature {
  Record record;
  std::string comment;
  std::string comment_signature;
};

Result<Signature> read_signature(std::string_view encoded_file) {
  const auto lines = TRY(read_lines(encoded_file, 4));
  Record record = TRY(read_record(lines[1], 64));
  if (record.algorithm != kPlain && record.algorithm != kPrehashed) return fail("unknown algorithm");
  if (!lines[2].starts_with(kTrustedComment)) return fail("no trusted comment");
  std::string comment_signature = TRY(base64::decode(lines[3]));
  return Signature{std::move(record), lines[2].substr(kTrustedComment.size()), std::move(comment_signature)};
}

Result<std::string> blake2b(std::string_view content) {
  std::string digest(64, '\0');
  if (!EVP_Digest(content.data(), content.size(), unsigned_data(digest), nullptr, EVP_blake2b512(), nullptr)) {
    return fail("BLAKE2b is unavailable");
  }
  return digest;
}

}  // namespace

Result<MinisignKey> MinisignKey::parse(std::string_view encoded_file) {
  const auto lines = TRY(read_lines(encoded_file, 2));
  Record record = TRY(read_record(lines[1], 32));
  if (record.algorithm != kPlain) return fail("unknown algorithm");
  return MinisignKey(std::move(record.key_id), std::move(record.value));
}

Result<> MinisignKey::verify(std::string_view content, std::string_view encoded_signature_file) const {
  const auto [record, comment, comment_signature] = TRY(read_signature(encoded_signature_file), "malformed signature");
  if (record.key_id != id_) return fail("signed with another key");

  std::string digest;
  if (record.algorithm == kPrehashed) content = digest = TRY(blake2b(content));
  if (!crypto::verify(key_, content, record.value) ||
      !crypto::verify(key_, record.value + comment, comment_signature)) {
    return fail("the signature does not match");
  }
  return {};
}

}  // namespace velnor::cloud
