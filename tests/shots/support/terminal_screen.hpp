#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/process.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

/// A terminal (xterm) in the test's desktop, showing what a terminal often shows: a folder's long listing, the shell's
/// processes and two messages. What it printed is kept beside it, word for word.
class TerminalScreen {
 public:
  enum class Colours { light_on_dark, dark_on_light };

  /// Returns once the terminal has printed everything and its window shows it.
  explicit TerminalScreen(Colours colours);
  ~TerminalScreen();

  const std::string& printed() const { return printed_; }
  /// The display as a capture keeps it, taken through the path that every capture takes.
  std::string capture() const;

 private:
  struct Grabbing;

  fsutil::TempDir folder_ = temp_dir();
  std::string printed_;
  std::unique_ptr<process::Child> child_;
  std::unique_ptr<Grabbing> grabbing_;
};

/// How many of the words that `printed` holds are among the words of `read`, each word read counting once.
std::size_t words_found(std::string_view printed, std::span<const std::string> read);
std::size_t words_in(std::string_view printed);

}  // namespace velnor::testing
