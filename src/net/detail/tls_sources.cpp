// Asio's non-template TLS code, compiled once.
#include <boost/asio/ssl/impl/src.hpp>
