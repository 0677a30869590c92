// Text is read by child processes (text-reader/), each serving one read at a time over a socket that is its standard
// input and output. They are kept for the reads of a burst (a capture's text, a crop page's boxes, one capture after
// another) and ended once reading has been quiet, which hands all that their engines held back to the system.

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>

#include "base/env.hpp"
#include "base/process.hpp"
#include "base/thread.hpp"
#include "platform/linux/text/wire.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::platform {
namespace {

RecognitionError failed(std::string message) { return {RecognitionError::Kind::failed, std::move(message)}; }

struct Reader {
  process::Child process;
  UniqueFd socket;
};

class TextReaders final : public TextRecognizer {
 public:
  TextReaders(std::optional<fs::path> data_folder, std::chrono::milliseconds keep_idle)
      : data_folder_(std::move(data_folder)), keep_idle_(keep_idle) {}

  ~TextReaders() override {
    std::jthread releaser;
    {
      const std::lock_guard lock(mutex_);
      releaser = std::move(releaser_);
    }
    releaser.request_stop();
  }

  Result<std::vector<RecognizedLine>, RecognitionError> recognize(const GreyPicture& picture,
                                                                  std::uint32_t min_height) override {
    if (picture.width == 0 || picture.height == 0 ||
        picture.bytes.size() != std::size_t{picture.width} * picture.height) {
      return std::unexpected(failed("the picture has no pixels to read"));
    }
    if (std::uint64_t{picture.width} * picture.height > text_wire::kMostPixels) {
      return std::unexpected(failed("the picture is too large to read"));
    }
    auto reader = take();
    if (!reader) return std::unexpected(std::move(reader.error()));
    auto answer = exchange(*reader, picture, min_height);
    if (!answer) {
      // A reader that broke off is not used again: it is ended on the way out.
      forget_one();
      return std::unexpected(failed(fmt::format("the text reader stopped: {}", answer.error())));
    }
    give_back(std::move(*reader));
    return std::move(*answer);
  }

 private:
  static Result<text_wire::Answer> exchange(const Reader& reader, const GreyPicture& picture,
                                            std::uint32_t min_height) {
    TRY(text_wire::send_request(reader.socket.get(), picture, min_height));
    return text_wire::receive_answer(reader.socket.get());
  }

  Result<Reader, RecognitionError> take() {
    {
      const std::lock_guard lock(mutex_);
      ++in_use_;
      if (!idle_.empty()) {
        Reader reader = std::move(idle_.back());
        idle_.pop_back();
        return reader;
      }
    }
    auto reader = start_reader();
    if (!reader) forget_one();
    return reader;
  }

  void give_back(Reader reader) {
    const std::lock_guard lock(mutex_);
    --in_use_;
    idle_.push_back(std::move(reader));
    last_read_ = std::chrono::steady_clock::now();
    if (!releaser_.joinable()) {
      try {
        releaser_ = start_thread("text-readers", [this](std::stop_token stop) { release_when_quiet(stop); });
      } catch (const std::system_error&) {
        // Without the thread the readers are kept until the program ends.
      }
    }
    wake_.notify_one();
  }

  void forget_one() {
    const std::lock_guard lock(mutex_);
    --in_use_;
    wake_.notify_one();
  }

  void release_when_quiet(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      const bool quiet = in_use_ == 0 && !idle_.empty() && std::chrono::steady_clock::now() >= last_read_ + keep_idle_;
      if (!quiet) {
        if (in_use_ > 0 || idle_.empty()) {
          wake_.wait(lock, stop, [&] { return in_use_ == 0 && !idle_.empty(); });
        } else {
          const auto due = last_read_ + keep_idle_;
          wake_.wait_until(lock, stop, due, [&] { return last_read_ + keep_idle_ != due; });
        }
        continue;
      }
      std::vector<Reader> quiet_readers = std::move(idle_);
      idle_.clear();
      lock.unlock();
      quiet_readers.clear();
      lock.lock();
    }
  }

  Result<Reader, RecognitionError> start_reader() const {
    const auto program = env::executable();
    if (!program) return std::unexpected(failed(program.error().text()));
    const fs::path reader = program->parent_path() / kTextReaderProgram;
    if (!process::is_executable(reader)) {
      return std::unexpected(
          RecognitionError{RecognitionError::Kind::unavailable, fmt::format("the text reader {} is missing", reader)});
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      return std::unexpected(failed(fail_errno("connecting to a text reader").error().text()));
    }
    UniqueFd ours(ends[0]);
    const UniqueFd theirs(ends[1]);
    std::vector<std::string> argv{reader.string()};
    if (data_folder_) argv.push_back(data_folder_->string());
    auto child = process::Child::spawn({std::move(argv)}, {.in = theirs.get(), .out = theirs.get(), .err = 2});
    if (!child) return std::unexpected(failed(child.error().text()));
    return Reader{std::move(*child), std::move(ours)};
  }

  const std::optional<fs::path> data_folder_;
  const std::chrono::milliseconds keep_idle_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Reader> idle_;
  /// Readers taken by readings that have not ended.
  std::size_t in_use_ = 0;
  std::chrono::steady_clock::time_point last_read_;
  std::jthread releaser_;
};

}  // namespace

std::unique_ptr<TextRecognizer> open_text_recognizer(std::optional<fs::path> data_folder,
                                                     std::chrono::milliseconds keep_idle) {
  return std::make_unique<TextReaders>(std::move(data_folder), keep_idle);
}

}  // namespace velnor::platform
