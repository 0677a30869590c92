#include "captures/clipboard.hpp"

#include "image/png.hpp"

namespace velnor::captures::clipboard {
namespace {

Result<> answer(bool accepted) {
  if (!accepted) return fail("{}", kRefused);
  return {};
}

/// Runs `job` on the main thread and waits for the value that it hands to its callback.
template <class T, class Job>
Task<T> on_main(platform::Shell& shell, Job job) {
  const Notify done;
  const auto result = std::make_shared<std::optional<T>>();
  shell.post([job = std::move(job), result, done]() mutable {
    job([result, done](T value) {
      result->emplace(std::move(value));
      done.notify();
    });
  });
  co_await done.wait();
  co_return std::move(**result);
}

}  // namespace

bool write_objects(platform::Clipboard& clipboard, const std::optional<std::string>& text,
                   std::span<const fs::path> paths) {
  return clipboard.write(text, paths);
}

Result<> copy_text(platform::Clipboard& clipboard, std::string text) {
  return answer(write_objects(clipboard, std::move(text), {}));
}

Result<> copy_files(platform::Clipboard& clipboard, std::span<const fs::path> paths) {
  return answer(write_objects(clipboard, std::nullopt, paths));
}

ClipboardContents contents_for_page(platform::ClipboardContents contents) {
  ClipboardContents page{.image = std::nullopt, .text = std::move(contents.text)};
  if (contents.png) page.image = image::png_data_url(*contents.png);
  return page;
}

Clipboard::Clipboard(platform::Shell& shell, std::shared_ptr<platform::Clipboard> desktop)
    : shell_(shell), desktop_(std::move(desktop)) {}

Task<Result<>> Clipboard::copy_text(std::string text) const {
  co_return co_await on_main<Result<>>(shell_, [desktop = desktop_, text = std::move(text)](auto reply) mutable {
    reply(clipboard::copy_text(*desktop, std::move(text)));
  });
}

Task<Result<>> Clipboard::copy_files(std::vector<fs::path> paths) const {
  co_return co_await on_main<Result<>>(shell_, [desktop = desktop_, paths = std::move(paths)](auto reply) {
    reply(clipboard::copy_files(*desktop, paths));
  });
}

Task<ClipboardContents> Clipboard::read() const {
  co_return co_await on_main<ClipboardContents>(shell_, [desktop = desktop_](auto reply) {
    desktop->read([reply = std::move(reply)](platform::ClipboardContents contents) mutable {
      reply(contents_for_page(std::move(contents)));
    });
  });
}

}  // namespace velnor::captures::clipboard
