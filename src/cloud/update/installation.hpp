#pragma once

#include <string_view>

#include "base/fsutil.hpp"

namespace velnor::cloud {

/// The folder that holds the program and its files, and nothing else.
class Installation {
 public:
  /// `cmake --install` leaves this file in a folder that it had to itself. Without it the folder may be anyone's, such
  /// as ~/bin, and is never replaced.
  static constexpr std::string_view kMarker = ".velnor-installation";

  static Result<Installation> of(const fs::path& program);

  /// `archive` is a tar file, plain or gzipped, of one folder with only files and folders in it. It is unpacked beside
  /// the installation and swapped in with one rename, so a failure or a crash leaves the old version or the new.
  Result<> replace_with(std::string_view archive) const;

 private:
  explicit Installation(fs::path program) : program_(std::move(program)) {}

  fs::path program_;
};

}  // namespace velnor::cloud
