#pragma once

#include <string>

namespace velnor::testing {

/// A fresh self-signed certificate and its key, both PEM. To trust it, name a file that holds it in `SSL_CERT_FILE`.
struct Certificate {
  /// `names` as in "DNS:localhost,IP:127.0.0.1".
  static Certificate issue(const std::string& names);

  std::string pem;
  std::string key;
};

}  // namespace velnor::testing
