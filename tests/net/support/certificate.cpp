#include "net/support/certificate.hpp"

#include "base/process.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

Certificate Certificate::issue(const std::string& names) {
  const auto folder = temp_dir();
  const auto made =
      must(process::run({.argv = {"openssl", "req", "-x509", "-newkey", "ed25519", "-noenc", "-subj", "/O=Stand-in",
                                  "-addext", "subjectAltName=" + names, "-out", "certificate", "-keyout", "key"},
                         .cwd = folder.path()},
                        kPatience));
  if (!made.status.success()) throw std::runtime_error(made.err);
  return {must(fsutil::read_file(folder.path() / "certificate")), must(fsutil::read_file(folder.path() / "key"))};
}

}  // namespace velnor::testing
