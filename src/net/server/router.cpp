#include "net/server/router.hpp"

namespace velnor::net {

Task<Answer> Router::answer(Request request) const {
  const std::string method = request.method == "HEAD" ? "GET" : request.method;
  std::string allowed;
  for (const Route& route : routes_) {
    if (route.path != request.path) continue;
    if (route.method == method) co_return co_await route.handler(std::move(request));
    if (!allowed.empty()) allowed += ", ";
    allowed += route.method == "GET" ? "GET, HEAD" : route.method;
  }
  if (!allowed.empty()) co_return Response{405, {{"Allow", allowed}}};
  if (fallback_) co_return co_await fallback_(std::move(request));
  co_return Response{404};
}

Router::Handler blocking(Runtime& runtime, std::function<Response(const Request&)> handler) {
  return [&runtime, handler = std::move(handler)](Request request) {
    return run_blocking(runtime, [handler, request = std::move(request)]() -> Answer { return handler(request); });
  };
}

}  // namespace velnor::net
