// velnor-text-reader [TRAINED DATA FOLDER]: reads printed text off the pictures that Velnor sends on its standard
// input, one after another, and answers each with its lines on its standard output, which are the same socket. It
// ends when Velnor closes the socket. Reading lives in a process of its own so that the engines' memory, tens of
// megabytes each and scattered through the heap by every read, goes back whole when reading has been quiet for a while,
// and so that a picture that breaks the engine costs one read rather than the program.

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "engines.hpp"
#include "platform/linux/text/wire.hpp"

int main(int argc, char** argv) {
  using namespace velnor;
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 2) {
    std::fputs("usage: velnor-text-reader [TRAINED DATA FOLDER]\n", stderr);
    return 2;
  }
  const auto engines = text_reader::open_engines(argc == 2 ? std::optional<fs::path>(argv[1]) : std::nullopt);
  while (true) {
    const auto request = platform::text_wire::receive_request(STDIN_FILENO);
    if (!request) {
      std::fprintf(stderr, "velnor-text-reader: %s\n", request.error().text().c_str());
      return 1;
    }
    if (!*request) return 0;
    const auto answer = engines->recognize((*request)->picture(), (*request)->min_height);
    if (const auto sent = platform::text_wire::send_answer(STDOUT_FILENO, answer); !sent) {
      std::fprintf(stderr, "velnor-text-reader: %s\n", sent.error().text().c_str());
      return 1;
    }
  }
}
