#pragma once

#include <string>

#include "base/fsutil.hpp"
#include "base/result.hpp"

namespace velnor::cli {

/// The host's endpoint and this tool's own access to it. The tool registers as an agent app of its own the first time,
/// has the operator consent through the browser, and keeps its refresh token in a file only the user can read.
class SignIn {
 public:
  /// Reads the connection file of the host's data folder.
  static Result<SignIn> open();

  const std::string& base_url() const { return base_url_; }
  /// A valid access token: refreshed, or signed in afresh through the browser. It may block for minutes.
  Result<std::string> access_token();
  /// The token was refused: the next call gets another.
  void forget_access_token() { access_token_.clear(); }

 private:
  struct Stored;

  SignIn(std::string base_url, fs::path file) : base_url_(std::move(base_url)), file_(std::move(file)) {}
  Result<> authorize(Stored& stored);
  Result<> refresh(Stored& stored);

  std::string base_url_;
  fs::path file_;
  std::string access_token_;
};

}  // namespace velnor::cli
