#include "cloud/update/updater.hpp"

#include <sys/utsname.h>

#include "base/base64.hpp"
#include "base/process.hpp"
#include "cloud/update/installation.hpp"
#include "cloud/update/version.hpp"
#include "net/support/stand_in.hpp"
#include "support/async.hpp"
#include "support/manual_clock.hpp"

namespace velnor::cloud {
namespace {

using namespace velnor::testing;
using ::testing::HasSubstr;

TEST(Version, OrdersAsSemanticVersionsDo) {
  const char* const ascending[] = {"0.9.9",        "0.10.0",        "1.0.0-2",    "1.0.0-alpha", "1.0.0-alpha.1",
                                   "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc-1", "v1.0.0",      "1.0.1+a-b"};
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    EXPECT_LT(must(Version::parse(ascending[i - 1])), must(Version::parse(ascending[i]))) << ascending[i];
  }
  EXPECT_EQ(must(Version::parse("1.0.0+7")), must(Version::parse("1.0.0")));
  for (const char* bad : {"", "1.0", "1.0.0.0", "1.x.0", "1.0.0-", "-1.0.0"}) EXPECT_FALSE(Version::parse(bad)) << bad;
}

/// An installed version 1.0.0, and a publisher who has tar, minisign and version 2.0.0.
class Update : public ::testing::Test {
 protected:
  Update() {
    must(fsutil::write_atomic(root_.path() / "roots", certificate_.pem));
    shell(fmt::format(R"(
        mkdir -p opt/velnor new/velnor/client-dist
        for folder in opt new; do
          echo $folder >$folder/velnor/Velnor; chmod +x $folder/velnor/Velnor; touch $folder/velnor/{}
        done
        touch opt/velnor/obsolete new/velnor/client-dist/index.html
        minisign -G -W -p key.pub -s key; minisign -G -W -p other.pub -s other)",
                      Installation::kMarker));
    source_ = {.endpoint = service_.origin() + "/latest-{{target}}.json",
               .public_key = base64::encode(read("key.pub"))};
  }
  ~Update() override { runtime_.shutdown(); }

  std::string shell(const std::string& script) {
    const auto ran = must(process::run({.argv = {"sh", "-ec", script}, .cwd = root_.path()}, kPatience));
    if (!ran.status.success()) throw std::runtime_error(ran.err);
    return ran.out;
  }
  std::string read(const char* name) { return must(fsutil::read_file(root_.path() / name)); }
  std::string installed() { return shell("cd opt; find . | LC_ALL=C sort; cat velnor/Velnor"); }

  static std::string manifest_route() {
    utsname system{};
    ::uname(&system);
    return fmt::format("GET /latest-linux-{}.json", system.machine);
  }

  void offer(json::Object manifest) {
    manifest.insert({{"version", "2.0.0"}, {"url", service_.origin() + "/archive"}, {"signature", ""}});
    service_.answer(manifest_route(), 200, json::write(manifest));
  }

  /// `before` makes the archive, and `after` runs once it is signed.
  void publish(const std::string& before = "tar -C new -czf archive velnor", const std::string& after = "") {
    shell(before + "\nminisign -S -s key -m archive\n" + after);
    offer({{"signature", base64::encode(read("archive.minisig"))}});
    service_.answer("GET /archive", 200, read("archive"));
  }

  Updater& new_updater() {
    return updater_.emplace(runtime_, clock_, source_, "1.0.0", root_.path() / "opt/velnor/Velnor");
  }
  std::string check() {
    const auto found = block_on(strand_, new_updater().check());
    return found ? json::write(*found) : error_of(found);
  }
  std::string install() { return error_of(block_on(strand_, new_updater().install())); }

  const fsutil::TempDir root_ = temp_dir();
  const ScopedEnv roots_{"SSL_CERT_FILE", root_.path() / "roots"};
  const Certificate certificate_ = Certificate::issue("IP:127.0.0.1");
  StandIn service_{certificate_};
  UpdateSource source_;
  ManualClock clock_;
  Runtime runtime_;
  Strand strand_ = make_strand(runtime_);
  std::optional<Updater> updater_;
};

TEST_F(Update, ACheckOffersOnlyWhatIsNewer) {
  offer({});
  EXPECT_EQ(check(), R"({"version":"2.0.0","currentVersion":"1.0.0","notes":null,"date":null})");
  offer({{"notes", "Faster"}, {"pub_date", "2025-02-01T00:00:00Z"}});
  EXPECT_THAT(check(), HasSubstr(R"("notes":"Faster","date":"2025-02-01 0:00:00.0 +00:00:00")"));
  offer({{"pub_date", "2025-12-31T23:05:09.0250-03:30"}});
  EXPECT_THAT(check(), HasSubstr(R"("date":"2025-12-31 23:05:09.025 -03:30:00")"));
  offer({{"pub_date", "soon"}});
  EXPECT_THAT(check(), HasSubstr("bad update manifest"));

  offer({{"version", "1.0.0"}});
  EXPECT_EQ(check(), "null");
  EXPECT_EQ(install(), "no update available");
  service_.answer(manifest_route(), 503);
  EXPECT_EQ(check(), "checking for an update: the server answered 503 Service Unavailable");
  EXPECT_TRUE(service_.requests("GET /archive").empty());
}

TEST_F(Update, ASignedArchiveReplacesTheWholeFolder) {
  ASSERT_EQ(source_.public_key.size(), 152);
  for (const char* resign : {"", "minisign -S -l -s key -m archive"}) {  // Prehashed, and the legacy form.
    publish("tar -C new -czf archive velnor", resign);
    EXPECT_EQ(install(), "(succeeded)");
    EXPECT_EQ(installed(),
              ".\n./velnor\n./velnor/.velnor-installation\n./velnor/Velnor\n./velnor/client-dist\n"
              "./velnor/client-dist/index.html\nnew\n");
    EXPECT_TRUE(process::is_executable(root_.path() / "opt/velnor/Velnor"));
  }
}

TEST_F(Update, ABadArchiveChangesNothing) {
  const std::string tar = "tar -C new -cPf archive velnor ";
  const std::string rename_page = "--transform 's|velnor/client-dist/index.html|";
  const struct {
    std::string before;
    std::string after;
    const char* refusal;
  } cases[] = {
      {tar, "echo >>archive", "the signature does not match"},
      {tar, "sed -i 's/^trusted comment: /&x/' archive.minisig", "the signature does not match"},
      {tar, "minisign -S -s other -m archive", "signed with another key"},
      {tar, "echo >archive.minisig", "malformed signature"},
      {tar + rename_page + "velnor/../../escaped|'", "", "leaves the folder"},
      {tar + rename_page + (root_.path() / "opt/escaped|'").string(), "", "leaves the folder"},
      {"ln -s ../.. new/velnor/up; " + tar + "; rm new/velnor/up", "", "neither a file nor a folder"},
      {"ln new/velnor/Velnor new/velnor/twin; " + tar + "; rm new/velnor/twin", "", "neither a file nor a folder"},
      {tar + rename_page + "stray|'", "", "not an archive of one folder"},
      {"tar -C new --exclude Velnor -cf archive velnor", "", "holds no installed copy"},
      {tar + "; truncate -s 1100 archive", "", "unpacking the update"},
  };
  const std::string untouched = installed();
  for (const auto& [before, after, refusal] : cases) {
    publish(before, after);
    EXPECT_THAT(install(), HasSubstr(refusal)) << before << after;
    EXPECT_EQ(installed(), untouched) << before << after;
  }
}

TEST_F(Update, NeedsAnInstallationTlsAndAKey) {
  publish();
  fs::remove(root_.path() / "opt/velnor" / Installation::kMarker);
  EXPECT_THAT(install(), HasSubstr("is not an installed copy of Velnor"));
  source_.endpoint.erase(4, 1);
  EXPECT_EQ(install(), "the update endpoint is not an https address");
  source_.public_key = "";
  EXPECT_EQ(install(), "this build has no key to check updates with");
  EXPECT_TRUE(service_.requests("GET /archive").empty());
}

TEST_F(Update, ASecondInstallIsRefusedUntilTheFirstHasFailed) {
  publish();
  service_.stall("GET /archive");
  Updater& updater = new_updater();
  auto first = start(strand_, updater.install());
  ASSERT_TRUE(eventually([&] { return !service_.requests("GET /archive").empty(); }));
  EXPECT_EQ(error_of(block_on(strand_, updater.install())), "an update is already being installed");

  clock_.advance(1h);
  EXPECT_EQ(error_of(await(std::move(first))), "downloading the update: timed out");
  publish();
  EXPECT_EQ(error_of(block_on(strand_, updater.install())), "(succeeded)");
}

}  // namespace
}  // namespace velnor::cloud
