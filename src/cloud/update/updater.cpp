#include "cloud/update/updater.hpp"

#include <sys/utsname.h>

#include <boost/algorithm/string/replace.hpp>

#include "base/json.hpp"
#include "base/time_text.hpp"
#include "cloud/update/installation.hpp"
#include "cloud/update/minisign.hpp"
#include "cloud/update/version.hpp"
#include "net/client.hpp"
#include "net/url.hpp"

namespace velnor::cloud {
namespace {

constexpr Duration kDownloadLimit = 30min;
constexpr std::size_t kMaxArchiveBytes = 512 << 20;
constexpr int kNoContent = 204;

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  JSON_FIELDS_SNAKE(version, notes, pub_date, url, signature)
};

Result<MinisignKey> key_of(const UpdateSource& source) {
  if (source.public_key.empty()) return fail("this build has no key to check updates with");
  return TRY(MinisignKey::parse(source.public_key), "this build's update key is malformed");
}

Result<std::string> manifest_url(const UpdateSource& source) {
  utsname system{};
  ::uname(&system);
  std::string url = boost::replace_all_copy(source.endpoint, "{{target}}", fmt::format("linux-{}", system.machine));
  if (TRY(net::Url::parse(url), "bad update endpoint").scheme != "https") {
    return fail("the update endpoint is not an https address");
  }
  return url;
}

/// Keeps the publisher's own offset.
Result<std::string> format_date(std::string_view rfc3339) {
  if (!parse_rfc3339(rfc3339)) return fail("pub_date is not an RFC 3339 time");
  const bool is_utc = rfc3339.ends_with('Z') || rfc3339.ends_with('z');
  const std::string_view offset = is_utc ? "+00:00" : rfc3339.substr(rfc3339.size() - 6);
  const std::string_view time = rfc3339.substr(11, rfc3339.size() - 11 - (is_utc ? 1 : offset.size()));

  std::string_view fraction = time.size() > 8 ? time.substr(9, 9) : "0";
  while (fraction.size() > 1 && fraction.ends_with('0')) fraction.remove_suffix(1);
  const std::string_view whole = time.starts_with('0') ? time.substr(1, 7) : time.substr(0, 8);
  return fmt::format("{} {}.{} {}:00", rfc3339.substr(0, 10), whole, fraction, offset);
}

Task<Result<net::Response>> download(Clock& clock, net::ClientRequest request) {
  request.follow_redirects = true;
  net::Response response = CO_TRY(co_await net::fetch(clock, std::move(request)));
  if (!response.ok()) co_return fail("the server answered {}", net::status_text(response.status));
  co_return response;
}

}  // namespace

struct Updater::Offer {
  Manifest manifest;
  std::optional<std::string> date;
  MinisignKey key;
};

Updater::Updater(Runtime& runtime, Clock& clock, UpdateSource source, std::string current_version, fs::path program)
    : runtime_(runtime),
      clock_(clock),
      source_(std::move(source)),
      current_version_(std::move(current_version)),
      program_(std::move(program)) {}

Task<Result<std::optional<UpdateInfo>>> Updater::check() const {
  const auto offer = CO_TRY(co_await fetch_offer());
  if (!offer) co_return std::nullopt;
  co_return UpdateInfo{offer->manifest.version, current_version_, offer->manifest.notes, offer->date};
}

Task<Result<>> Updater::install() {
  if (installing_.test_and_set()) co_return fail("an update is already being installed");
  const auto installed = co_await download_and_install();
  if (!installed) installing_.clear();
  co_return installed;
}

Task<Result<std::optional<Updater::Offer>>> Updater::fetch_offer() const {
  const MinisignKey key = CO_TRY(key_of(source_));
  const std::string url = CO_TRY(manifest_url(source_));
  const auto response = CO_TRY(co_await download(clock_, {.url = url}), "checking for an update");
  if (response.status == kNoContent) co_return std::nullopt;

  Offer offer{.manifest = CO_TRY(json::read<Manifest>(response.body), "bad update manifest"), .key = key};
  const Version offered = CO_TRY(Version::parse(offer.manifest.version), "bad update manifest");
  const Version running = CO_TRY(Version::parse(current_version_));
  if (offered <= running) co_return std::nullopt;
  if (const auto& published = offer.manifest.pub_date)
    offer.date = CO_TRY(format_date(*published), "bad update manifest");
  co_return offer;
}

Task<Result<>> Updater::download_and_install() const {
  const auto offer = CO_TRY(co_await fetch_offer());
  if (!offer) co_return fail("no update available");
  const auto installation = CO_TRY(Installation::of(program_));

  const net::ClientRequest request{
      .url = offer->manifest.url, .time_limit = kDownloadLimit, .max_response_bytes = kMaxArchiveBytes};
  auto response = CO_TRY(co_await download(clock_, request), "downloading the update");
  co_return co_await run_blocking(runtime_, [installation, offer, archive = std::move(response.body)]() -> Result<> {
    TRY(offer->key.verify(archive, offer->manifest.signature), "the update was refused");
    return installation.replace_with(archive);
  });
}

}  // namespace velnor::cloud
