#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "captures/cleanup.hpp"
#include "captures/support/library.hpp"

namespace velnor::captures {
namespace {

using testing::bundle;
using ::testing::HasSubstr;
using testing::Library;
using testing::must;
using velnor::testing::CapturedLog;
using velnor::testing::error_of;

std::string stamp_ago(std::chrono::seconds age) { return to_rfc3339(std::chrono::system_clock::now() - age); }

constexpr std::chrono::seconds kFourteenDays{1'209'600};
constexpr std::chrono::seconds kThirtyDays{2'592'000};

TEST(Archive, AgeIsMeasuredInWholeSecondsAndTheFutureIsYoung) {
  const WallTime now = *parse_rfc3339("2026-08-15T12:00:00Z");
  const std::vector<std::pair<std::optional<std::string>, Age>> cases = {
      {std::nullopt, Age::unparsable},          {"not a date", Age::unparsable},
      {"2026-08-01T12:00:00Z", Age::aged},      {"2026-08-01T12:00:00.5Z", Age::young},
      {"2026-08-01T11:59:59Z", Age::aged},      {"2026-08-20T12:00:00Z", Age::young},
      {"2026-08-01T14:00:00+02:00", Age::aged},
  };
  for (const auto& [stamp, age] : cases) EXPECT_EQ(aged_past(stamp, now, kFourteenDays), age) << stamp.value_or("-");
}

TEST(Archive, ArchivingMarksTheManifestOnceAndUnarchivingClearsIt) {
  Library library;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  must(library.store.archive_capture(record.id));
  const std::string archived = library.read(fs::path(record.dir) / "manifest.json");
  EXPECT_TRUE(must(library.store.list_captures()).empty());
  EXPECT_EQ(must(library.store.list_archived()).size(), 1U);
  EXPECT_EQ(must(library.store.archive_capture(record.id)), fs::path(record.dir));
  EXPECT_EQ(library.read(fs::path(record.dir) / "manifest.json"), archived);
  must(library.store.unarchive_capture(record.id));
  EXPECT_EQ(must(library.store.list_captures()).size(), 1U);
  EXPECT_EQ(error_of(library.store.archive_capture("capture-1-glomun")), "no such capture: capture-1-glomun");
}

TEST(Archive, TheSweepBacksUpWhatAgedAndRestampsWhatItCantRead) {
  Library library;
  const Capture old = must(library.store.save_capture(bundle(), std::nullopt));
  const Capture recent = must(library.store.save_capture(bundle(), std::nullopt));
  const Capture garbled = must(library.store.save_capture(bundle(), std::nullopt));
  const auto stamp = [&](const Capture& record, std::string archived) {
    Manifest manifest = *read_manifest(record.dir);
    manifest.archived = std::move(archived);
    must(write_manifest(record.dir, manifest));
  };
  stamp(old, stamp_ago(kFourteenDays + std::chrono::seconds(1)));
  stamp(recent, stamp_ago(std::chrono::days(13)));
  stamp(garbled, "not a date");
  must(fsutil::write_atomic(library.root() / ".sources" / (old.id + ".png"), "source"));
  must(fsutil::write_atomic(library.root() / ".sources" / (old.id + ".edit.json"), "{}"));
  must(fsutil::write_atomic(library.root() / ".sources" / (recent.id + ".png"), "source"));

  const CapturedLog log;
  const SweepCounts counts = library.store.sweep();
  EXPECT_EQ(counts.backed_up, 1U);
  EXPECT_EQ(counts.deleted, 0U);
  EXPECT_THAT(log.text(), HasSubstr("captures: swept the archive — 1 backed up, 0 deleted"));

  const fs::path backed_up = library.root() / ".backup" / old.id;
  EXPECT_TRUE(read_manifest(backed_up)->backed_up);
  EXPECT_FALSE(fs::exists(library.root() / ".sources" / (old.id + ".png")));
  EXPECT_FALSE(fs::exists(library.root() / ".sources" / (old.id + ".edit.json")));
  EXPECT_TRUE(fs::exists(library.root() / ".sources" / (recent.id + ".png")));
  EXPECT_EQ(must(library.store.any_capture_dir(old.id)), backed_up);
  EXPECT_TRUE(parse_rfc3339(*read_manifest(garbled.dir)->archived));
  EXPECT_TRUE(fs::exists(recent.dir));

  const CapturedLog idle;
  const SweepCounts again = library.store.sweep();
  EXPECT_EQ(again.backed_up + again.deleted, 0U);
  EXPECT_EQ(idle.text(), "");
}

TEST(Archive, BackupsAreStampedThenDeletedThirtyDaysLater) {
  Library library;
  const std::string unstamped = "capture-20260801-120000-000-glomun";
  const std::string aged = "capture-20260801-120001-000-skarun";
  must(fsutil::ensure_dir(library.root() / ".backup" / unstamped));
  must(fsutil::ensure_dir(library.root() / ".backup" / aged));
  must(write_manifest(library.root() / ".backup" / aged, Manifest{.backed_up = stamp_ago(kThirtyDays)}));
  must(fsutil::write_atomic(library.root() / ".sources" / (aged + ".mp4"), "raw"));
  const CapturedLog log;
  EXPECT_EQ(library.store.sweep().deleted, 1U);
  EXPECT_FALSE(fs::exists(library.root() / ".backup" / aged));
  EXPECT_FALSE(fs::exists(library.root() / ".sources" / (aged + ".mp4")));
  EXPECT_TRUE(read_manifest(library.root() / ".backup" / unstamped)->backed_up);
  EXPECT_THAT(log.text(), HasSubstr("captures: swept the archive — 0 backed up, 1 deleted"));
}

TEST(Archive, ARecordingBackedUpBeforeItsVideoCameReadsAsFailed) {
  Library library;
  const std::string id = "capture-20260801-120000-000-glomun";
  const fs::path folder = library.root() / id;
  must(fsutil::ensure_dir(folder));
  must(write_manifest(folder, Manifest{.archived = stamp_ago(kFourteenDays * 2)}));
  must(fsutil::write_atomic(folder / (id + ".annot.json"), R"({"media": {"type": "video"}})"));
  must(fsutil::write_atomic(library.root() / ".sources" / (id + ".mp4"), "raw"));
  EXPECT_EQ(library.store.sweep().backed_up, 1U);
  must(library.store.unarchive_capture(id));
  EXPECT_EQ(must(library.store.capture(id)).status, CaptureStatus::failed);
}

TEST(Archive, ATakenNameStopsOnlyThatCapture) {
  Library library;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  must(library.store.archive_capture(record.id));
  must(fsutil::write_atomic(library.root() / ".backup" / record.id, "in the way"));
  Manifest manifest = *read_manifest(record.dir);
  manifest.archived = stamp_ago(kFourteenDays * 2);
  must(write_manifest(record.dir, manifest));
  const CapturedLog log;
  EXPECT_EQ(library.store.sweep().backed_up, 0U);
  EXPECT_THAT(log.text(),
              HasSubstr(fmt::format("captures: could not back up {}: {} is already in .backup", record.id, record.id)));
  EXPECT_TRUE(fs::exists(record.dir));

  // Restoring over an entry of the root's.
  fs::remove(library.root() / ".backup" / record.id);
  fs::rename(record.dir, library.root() / ".backup" / record.id);
  must(fsutil::write_atomic(library.root() / record.id, "in the way"));
  EXPECT_EQ(error_of(library.store.unarchive_capture(record.id)), record.id + " is already in the capture root");
  EXPECT_TRUE(fs::exists(library.root() / ".backup" / record.id));
}

TEST(Archive, DeletingTakesTheSourcesAlongAndDeletingAllTakesEveryArchivedOne) {
  Library library;
  const Capture live = must(library.store.save_capture(bundle(), std::nullopt));
  const Capture by_agent = must(library.store.save_capture(bundle(), CapturedBy{CapturerKind::agent, "Claude"}));
  must(fsutil::write_atomic(library.root() / ".sources" / (live.id + ".png"), "source"));
  must(fsutil::ensure_dir(library.root() / ".sources" / "assets"));
  must(library.store.delete_all_archived());
  EXPECT_FALSE(fs::exists(by_agent.dir));
  EXPECT_TRUE(fs::exists(live.dir));
  must(library.store.delete_capture(live.id));
  EXPECT_FALSE(fs::exists(live.dir));
  EXPECT_FALSE(fs::exists(library.root() / ".sources" / (live.id + ".png")));
  EXPECT_TRUE(fs::exists(library.root() / ".sources" / "assets"));
  EXPECT_EQ(error_of(library.store.delete_capture(live.id)), "no such capture: " + live.id);
}

TEST(Archive, TheCleanupThreadSweepsAtOnceAndStopsWhenAsked) {
  Library library;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  Manifest manifest = *read_manifest(record.dir);
  manifest.archived = stamp_ago(kFourteenDays * 2);
  must(write_manifest(record.dir, manifest));
  {
    const Cleanup cleanup(library.store);
    ASSERT_TRUE(velnor::testing::eventually([&] { return fs::exists(library.root() / ".backup" / record.id); }));
  }
}

TEST(Archive, SavesKilledAtAnyMomentLeaveOnlyWholeCaptures) {
  Library library;
  std::mt19937 random(7);
  for (int kill = 0; kill < 50; ++kill) {
    // The child tells when its first save is whole, so that a slow machine still leaves captures to check; the kill
    // then lands at a random moment of the saves that follow.
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(saved[0]);
      for (int i = 0;; ++i) {
        annot::CaptureFiles files = bundle("App", fmt::format("{}-{}", kill, i));
        files.captured_at = *parse_rfc3339("2026-08-01T12:00:00Z");
        files.flattened_png = fmt::format("{}-{}", kill, i);
        (void)library.store.save_capture(files, std::nullopt);
        if (i == 0) (void)!::write(saved[1], "s", 1);
      }
    }
    ::close(saved[1]);
    char first = 0;
    const bool began = ::read(saved[0], &first, 1) == 1;
    ::close(saved[0]);
    if (began)
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(1000, 15000)(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(began) << "the saving child ended before its first save";
  }
  const std::vector<Capture> listed = must(library.store.list_captures());
  EXPECT_FALSE(listed.empty());
  for (const Capture& record : listed) {
    const auto manifest = read_manifest(record.dir);
    ASSERT_TRUE(manifest) << record.id;
    // Every picture is the one that its own save wrote.
    EXPECT_EQ(library.read(record.path), manifest->window_title.value_or("")) << record.id;
    EXPECT_EQ(must(library.store.capture(record.id)).id, record.id);
  }
}

}  // namespace
}  // namespace velnor::captures
