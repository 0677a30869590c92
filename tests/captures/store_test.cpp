#include "captures/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "base/base64.hpp"
#include "captures/ids.hpp"
#include "captures/support/library.hpp"

namespace velnor::captures {
namespace {

using testing::bundle;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Library;
using testing::must;
using ::testing::UnorderedElementsAre;
using velnor::testing::CapturedLog;
using velnor::testing::error_of;

std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  for (const auto& [key, member] : *value.get_if<json::Object>()) keys.push_back(key);
  return keys;
}

std::vector<std::string> ids_of(const std::vector<Capture>& records) {
  std::vector<std::string> ids;
  for (const Capture& record : records) ids.push_back(record.id);
  return ids;
}

std::string id_at(int second, std::string_view word) {
  return fmt::format("capture-20260801-1200{:02}-000-{}", second, word);
}

/// A folder that holds a capture as an earlier run left it.
fs::path put_image_capture(const Library& library, const std::string& id, const Manifest& manifest = {}) {
  const fs::path folder = library.root() / id;
  must(fsutil::ensure_dir(folder));
  must(write_manifest(folder, manifest));
  must(fsutil::write_atomic(folder / (id + ".png"), testing::png_of(2, 2, 0)));
  return folder;
}

TEST(CaptureStore, IdsFromOutsideAreCheckedBeforeAnyPathIsFormed) {
  Library library;
  for (const std::string_view bad : {".backup", ".pending", ".sources", "..", "a/b", "", "../etc"}) {
    EXPECT_EQ(error_of(library.store.capture_dir(bad)), fmt::format("invalid capture id: {}", bad));
    EXPECT_EQ(error_of(library.store.draft_path(bad)), fmt::format("invalid capture id: {}", bad));
    EXPECT_EQ(error_of(library.store.edit_record_path(bad)), fmt::format("invalid capture id: {}", bad));
    EXPECT_EQ(error_of(library.store.source_frame_path(bad)), fmt::format("invalid capture id: {}", bad));
    EXPECT_EQ(error_of(library.store.channel_source_path(bad, annot::AudioChannelKind::system)),
              fmt::format("invalid capture id: {}", bad));
    EXPECT_EQ(error_of(library.store.capture(bad)), fmt::format("invalid capture id: {}", bad));
  }
  const std::string missing = id_at(1, "glomun");
  EXPECT_EQ(error_of(library.store.capture_dir(missing)), "no such capture: " + missing);
  EXPECT_EQ(must(library.store.draft_path(missing)), library.root() / ".sources" / (missing + ".draft.json"));
  EXPECT_EQ(must(library.store.channel_source_path(missing, annot::AudioChannelKind::microphone)),
            library.root() / ".sources" / (missing + ".mic.wav"));
}

TEST(CaptureStore, BackedUpCapturesAreFoundOnlyWhereTheCallerAsks) {
  Library library;
  const std::string id = id_at(2, "glomun");
  must(fsutil::ensure_dir(library.root() / ".backup" / id));
  EXPECT_EQ(error_of(library.store.capture_dir(id)), "no such capture: " + id);
  EXPECT_EQ(must(library.store.any_capture_dir(id)), library.root() / ".backup" / id);
}

TEST(CaptureStore, OnlyRealFoldersOfTheRootAreCaptureFolders) {
  Library library;
  must(fsutil::ensure_dir(library.root() / "real"));
  must(fsutil::write_atomic(library.root() / "file", "x"));
  fs::create_directory_symlink(library.root() / "real", library.root() / "link");
  // A link to nothing is no folder either, and costs the listing nothing.
  fs::create_directory_symlink(library.root() / "gone", library.root() / "dangling");
  EXPECT_THAT(must(library.store.live_dir_names()), ElementsAre("real"));
  // Opening again over a library changes nothing.
  must(CaptureStore::open(library.data.path(), "2"));
  EXPECT_THAT(must(library.store.live_dir_names()), ElementsAre("real"));
}

TEST(CaptureStore, OpeningFailsWithTheRootNamed) {
  const auto data = velnor::testing::temp_dir();
  must(fsutil::write_atomic(data.path() / "captures", "not a folder"));
  EXPECT_THAT(error_of(CaptureStore::open(data.path(), "1")),
              HasSubstr(fmt::format("creating the capture root at \"{}\"", (data.path() / "captures").native())));
}

TEST(CaptureStore, MintedWordsAvoidEveryFolderOfTheRoot) {
  Library library;
  const WallTime time = *parse_rfc3339("2026-08-01T12:00:00Z");
  const std::string first = library.store.mint_capture_id(time);
  EXPECT_THAT(first, ::testing::StartsWith("capture-20260801-120000-000-"));
  must(fsutil::ensure_dir(library.root() / first));
  const std::string word = *trailing_short_id(first);
  for (int i = 0; i < 2000; ++i) ASSERT_NE(trailing_short_id(library.store.mint_capture_id(time)), word);
}

TEST(CaptureStore, ATakenIdIsNeverOverwritten) {
  Library library;
  const std::string id = id_at(3, "glomun");
  must(library.store.open_capture_dir(id, Manifest{.title = "first"}));
  const auto again = library.store.open_capture_dir(id, Manifest{.title = "second"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), std::errc::file_exists);
  EXPECT_EQ(read_manifest(library.root() / id)->title, "first");
}

TEST(CaptureStore, SavesABundleWithItsPastedImagesAndDropsFilePaths) {
  Library library;
  annot::CaptureFiles files = bundle();
  const std::string jpeg = "\xff\xd8\xff\xe0 not really";
  files.sidecar.annotations = {
      annot::Image{.id = "a1", .order = 1, .path = "data:image/png;base64," + base64::encode("first")},
      annot::Image{.id = "a2", .order = 2, .path = "/etc/passwd"},
      annot::Text{.id = "a3", .order = 3, .content = "hello"},
      annot::Image{.id = "a4", .order = 4, .path = "data:image/jpeg;base64," + base64::encode(jpeg)},
  };
  const CapturedLog log;
  const Capture record = must(library.store.save_capture(files, std::nullopt));
  const std::string short_id = *trailing_short_id(record.id);
  const fs::path folder = library.root() / record.id;

  EXPECT_THAT(keys_of(library.read_json(folder / "manifest.json")),
              UnorderedElementsAre("schema", "title", "created", "app_version", "app", "window_title"));
  EXPECT_EQ(library.read(folder / (record.id + ".png")), files.flattened_png);
  EXPECT_EQ(library.read(folder / "base" / (record.id + ".png")), files.base_png);
  EXPECT_EQ(library.read(folder / "assets" / fmt::format("stamp-{}-01.png", short_id)), "first");
  EXPECT_EQ(library.read(folder / "assets" / fmt::format("stamp-{}-03.jpg", short_id)), jpeg);
  EXPECT_THAT(log.text(),
              HasSubstr(fmt::format("capture {}: unreadable pasted-image source for a2; dropped", record.id)));

  const json::Value sidecar = library.read_json(folder / (record.id + ".annot.json"));
  EXPECT_EQ(sidecar["schema"], json::Value("velnor/annot@1"));
  const auto& annotations = *sidecar["annotations"].get_if<json::Array>();
  ASSERT_EQ(annotations.size(), 3U);
  EXPECT_EQ(annotations[0]["path"], json::Value(fmt::format("assets/stamp-{}-01.png", short_id)));
  EXPECT_EQ(annotations[1]["type"], json::Value("text"));
  EXPECT_EQ(annotations[2]["path"], json::Value(fmt::format("assets/stamp-{}-03.jpg", short_id)));

  EXPECT_EQ(record.suggested_title, "Safari — Docs");
  EXPECT_EQ(record.title, "");
  EXPECT_EQ(record.status, CaptureStatus::ready);
  EXPECT_EQ(record.revision, revision_of(folder / (record.id + ".png")));
  EXPECT_THAT(ids_of(must(library.store.list_captures())), ElementsAre(record.id));
}

TEST(CaptureStore, AnAgentsCaptureIsArchivedAtOnceAndAClientsIsLive) {
  Library library;
  const Capture by_agent = must(library.store.save_capture(bundle(), CapturedBy{CapturerKind::agent, "Claude"}));
  const Capture by_client = must(library.store.save_capture(bundle(), CapturedBy{CapturerKind::client, "iPad"}));
  EXPECT_TRUE(read_manifest(by_agent.dir)->archived);
  EXPECT_THAT(ids_of(must(library.store.list_archived())), ElementsAre(by_agent.id));
  EXPECT_THAT(ids_of(must(library.store.list_captures())), ElementsAre(by_client.id));
  EXPECT_EQ(must(library.store.capture(by_client.id)).captured_by, (CapturedBy{CapturerKind::client, "iPad"}));
}

TEST(CaptureStore, AFailedRewriteLeavesTheOldCaptureWhole) {
  Library library;
  annot::CaptureFiles files = bundle();
  const Capture record = must(library.store.save_capture(files, std::nullopt));
  const std::string sidecar = library.read(fs::path(record.dir) / (record.id + ".annot.json"));
  // A file in the place of the folder where the new capture is made.
  fs::remove_all(library.root() / CaptureStore::kPending);
  must(fsutil::write_atomic(library.root() / CaptureStore::kPending, "x"));
  files.flattened_png = testing::png_of(10, 10, 1);
  files.sidecar.annotations = {annot::Text{.id = "a1"}};
  EXPECT_FALSE(library.store.rewrite_capture(record.id, files));
  EXPECT_EQ(library.read(fs::path(record.dir) / (record.id + ".annot.json")), sidecar);
  EXPECT_EQ(library.read(record.path), bundle().flattened_png);
  EXPECT_TRUE(fs::exists(fs::path(record.dir) / "base" / (record.id + ".png")));
  EXPECT_EQ(must(library.store.capture(record.id)).id, record.id);
}

TEST(CaptureStore, ARewriteKeepsWhatItDoesntReplaceAndALinkStaysALink) {
  Library library;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  const auto elsewhere = velnor::testing::temp_dir();
  must(fsutil::write_atomic(elsewhere.path() / "private.txt", "not the library's"));
  const fs::path folder(record.dir);
  must(fsutil::ensure_dir(folder / "notes"));
  must(fsutil::write_atomic(folder / "notes" / "kept.txt", "kept"));
  fs::create_directory_symlink(elsewhere.path(), folder / "outside");

  annot::CaptureFiles files = bundle();
  files.flattened_png = testing::png_of(10, 10, 1);
  must(library.store.rewrite_capture(record.id, files));
  EXPECT_EQ(library.read(record.path), files.flattened_png);
  EXPECT_EQ(library.read(folder / "notes" / "kept.txt"), "kept");
  EXPECT_TRUE(fs::is_symlink(folder / "outside"));
  EXPECT_EQ(fs::read_symlink(folder / "outside"), elsewhere.path());
}

TEST(CaptureStore, RewritingLeavesNoStaleAssetsAndKeepsThemWhenThePictureFails) {
  Library library;
  annot::CaptureFiles files = bundle();
  const std::string url = "data:image/gif;base64," + base64::encode("gif");
  files.sidecar.annotations = {annot::Image{.id = "a1", .path = url}, annot::Image{.id = "a2", .path = url}};
  const Capture record = must(library.store.save_capture(files, std::nullopt));
  const fs::path assets = fs::path(record.dir) / "assets";
  ASSERT_EQ(std::distance(fs::directory_iterator(assets), fs::directory_iterator()), 2);

  files.sidecar.annotations.pop_back();
  must(library.store.rewrite_capture(record.id, files));
  EXPECT_EQ(std::distance(fs::directory_iterator(assets), fs::directory_iterator()), 1);

  // When the new picture can't be written, the old sidecar still names files that exist: a file stands where the
  // rewrite makes the new capture.
  fs::remove_all(library.root() / CaptureStore::kPending);
  must(fsutil::write_atomic(library.root() / CaptureStore::kPending, "x"));
  files.sidecar.annotations.clear();
  EXPECT_FALSE(library.store.rewrite_capture(record.id, files));
  EXPECT_EQ(std::distance(fs::directory_iterator(assets), fs::directory_iterator()), 1);
  const json::Value sidecar =
      velnor::testing::parse_json(library.read(fs::path(record.dir) / (record.id + ".annot.json")));
  const auto* named = sidecar["annotations"][0]["path"].get_if<std::string>();
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(fs::is_regular_file(fs::path(record.dir) / *named));
}

// What a program that was killed left in the staging folder: a rewrite's folder aside, and the picture and ink that a
// crop showed behind its selection, go at the next start; a recording being written stays for the recordings to adopt.
TEST(CaptureStore, WhatACropOrARewriteLeftAtAKillIsRemovedAtTheNextOpen) {
  Library library;
  const fs::path pending = library.root() / CaptureStore::kPending;
  const fs::path backdrop = library.store.pending_capture_path();
  fs::path ink = backdrop;
  ink.replace_extension("ink.png");
  const fs::path rewrite = pending / fmt::format("{}{}abcdefgh", id_at(1, "rewrit"), CaptureStore::kRewriteMark);
  must(fsutil::write_atomic(backdrop, testing::png_of(4, 4, 1)));
  must(fsutil::write_atomic(ink, testing::png_of(4, 4, 2)));
  must(fsutil::ensure_dir(rewrite));
  must(fsutil::write_atomic(rewrite / "x.png", "x"));
  const std::vector<std::string> kept{"recording-20260801-120000-abcde.mp4",
                                      "recording-20260801-120000-abcde.mp4.json"};
  for (const std::string& name : kept) must(fsutil::write_atomic(pending / name, "kept"));

  must(CaptureStore::open(library.data.path(), "1.2.3"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(pending)) left.push_back(entry.path().filename().string());
  EXPECT_THAT(left, UnorderedElementsAre(kept[0], kept[1]));
}

// A save that a kill cut short after it made the capture's folder, and before its picture or recording was in it,
// leaves a manifest that nothing lists: it goes at the next start. Whatever else a folder holds, it stays.
TEST(CaptureStore, AFolderThatAKillLeftWithOnlyItsManifestIsRemovedAtTheNextOpen) {
  Library library;
  const auto made = [&](int second) {
    return must(library.store.create_capture_dir(WallTime{std::chrono::seconds(1'785'000'000 + second)}, std::nullopt,
                                                 std::nullopt, std::nullopt, CaptureKind::plain, std::nullopt, false));
  };
  struct Case {
    const char* name;
    std::function<void(const CaptureStore::NewFolder&)> leave;
    bool removed;
  };
  const std::vector<Case> cases{
      {"its manifest alone", [](const auto&) {}, true},
      {"the manifest's write cut short",
       [](const auto& folder) {
         fs::rename(folder.folder / kManifestFile, folder.folder / fmt::format(".{}.tmp-abcdefgh", kManifestFile));
       },
       true},
      {"and the picture's write cut short",
       [](const auto& folder) {
         must(fsutil::write_atomic(folder.folder / fmt::format(".{}.png.tmp-abcdefgh", folder.id), ""));
       },
       true},
      {"and its picture",
       [](const auto& folder) {
         must(fsutil::write_atomic(folder.folder / (folder.id + ".png"), testing::png_of(2, 2, 1)));
       },
       false},
      {"and its recording, moved into the sources",
       [&](const auto& folder) {
         must(fsutil::write_atomic(library.root() / CaptureStore::kSources / (folder.id + ".mp4"), "video"));
       },
       false},
      {"and a file of some other kind",
       [](const auto& folder) { must(fsutil::write_atomic(folder.folder / "notes.txt", "mine")); }, false},
      {"a manifest that doesn't read",
       [](const auto& folder) { must(fsutil::write_atomic(folder.folder / kManifestFile, "{\"created\":\"2026")); },
       false},
  };
  std::vector<CaptureStore::NewFolder> folders;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    folders.push_back(made(static_cast<int>(i)));
    cases[i].leave(folders.back());
  }

  must(CaptureStore::open(library.data.path(), "1.2.3"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(fs::exists(folders[i].folder), !cases[i].removed);
  }
}

TEST(CaptureStore, CanvasesAreSavedUnderTheirOwnIdOnce) {
  Library library;
  const std::string id = id_at(4, "glomun");
  const Capture canvas = must(library.store.create_canvas_capture(id, "  Sketch  ", bundle()));
  EXPECT_EQ(canvas.title, "Sketch");
  EXPECT_TRUE(read_manifest(canvas.dir)->canvas);
  const std::string before = library.read(fs::path(canvas.dir) / "manifest.json");
  EXPECT_EQ(error_of(library.store.create_canvas_capture(id, "Other", bundle())),
            fmt::format("capture {} already exists", id));
  EXPECT_EQ(library.read(fs::path(canvas.dir) / "manifest.json"), before);
  EXPECT_EQ(error_of(library.store.create_canvas_capture("a/b", "x", bundle())), "invalid capture id: a/b");
}

TEST(CaptureStore, ListingShowsOnlyCapturesNewestFirst) {
  Library library;
  const std::string older = id_at(5, "glomun");
  const std::string newer = id_at(6, "skarun");
  put_image_capture(library, older);
  put_image_capture(library, newer);
  const std::string manifest_only = id_at(7, "trazyrk");
  must(fsutil::ensure_dir(library.root() / manifest_only));
  must(write_manifest(library.root() / manifest_only, Manifest{}));
  EXPECT_THAT(ids_of(must(library.store.list_captures())), ElementsAre(newer, older));
  EXPECT_EQ(error_of(library.store.capture(manifest_only)), "no such capture: " + manifest_only);

  // Both artifacts: an image. A broken manifest: still listed, with the folder's time.
  const fs::path both = put_image_capture(library, id_at(8, "flomun"));
  must(fsutil::write_atomic(both / (id_at(8, "flomun") + ".mp4"), "video"));
  must(fsutil::write_atomic(both / "manifest.json", R"({"schema": "s", "title": 3})"));
  const Capture read = must(library.store.capture(id_at(8, "flomun")));
  EXPECT_EQ(read.media_type, MediaType::image);
  EXPECT_EQ(read.created_at, created_at(both));
  EXPECT_FALSE(read.created_at.empty());
}

TEST(CaptureStore, AManifestThatIsAPipeIsReadAsNoManifestWithoutWaiting) {
  Library library;
  const std::string id = id_at(5, "glomun");
  const fs::path folder = put_image_capture(library, id, Manifest{.title = "kept"});
  fs::remove(folder / kManifestFile);
  ASSERT_EQ(::mkfifo((folder / kManifestFile).c_str(), 0600), 0);
  auto listed = std::async(std::launch::async, [&] { return library.store.list_captures(); });
  if (listed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let the reader go, so that the test ends.
    ::close(::open((folder / kManifestFile).c_str(), O_WRONLY));
    FAIL() << "the listing waited for a writer to the pipe";
  }
  const auto records = must(listed.get());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "");
}

TEST(CaptureStore, AVideoAwaitingItsExportIsProcessingThenFailed) {
  Library library;
  const std::string id = id_at(9, "glomun");
  const fs::path folder = library.root() / id;
  must(fsutil::ensure_dir(folder));
  must(fsutil::write_atomic(folder / (id + ".annot.json"),
                            R"({"media": {"type": "video", "duration_secs": 2.5, "width": 1920, "height": 1080.5}})"));
  Capture record = must(library.store.capture(id));
  EXPECT_EQ(record.status, CaptureStatus::processing);
  EXPECT_EQ(record.media_type, MediaType::video);
  EXPECT_EQ(record.duration_secs, 2.5);
  EXPECT_EQ(record.width, 1920U);
  EXPECT_FALSE(record.height);
  EXPECT_EQ(record.revision, 0);
  EXPECT_EQ(record.suggested_title, std::nullopt);
  library.store.mark_export_failed(id);
  EXPECT_EQ(must(library.store.capture(id)).status, CaptureStatus::failed);
  EXPECT_EQ(status_label(CaptureStatus::failed), "Failed");
}

TEST(CaptureStore, TitlesAreTheOperatorsAndSuggestionsFollowTheTemplate) {
  Library library;
  const std::string id = id_at(10, "glomun");
  put_image_capture(library, id,
                    Manifest{.created = "not a date",
                             .app = "Safari",
                             .window_title = "Docs",
                             .guessed = Insight{"e", "Quarterly plan", "A plan."}});
  must(library.store.set_title(id, "  Quarterly plan!  "));
  Capture record = must(library.store.capture(id));
  EXPECT_EQ(record.title, "Quarterly plan!");
  EXPECT_EQ(record.suggested_title, "Safari — Docs");
  EXPECT_FALSE(record.guessed);

  library.store.set_naming_template("{kind} {shortid} {date} {headline}");
  EXPECT_EQ(must(library.store.capture(id)).suggested_title, "Screenshot glomun");
  library.store.set_describing(true);
  record = must(library.store.capture(id));
  EXPECT_EQ(record.suggested_title, "Screenshot glomun Quarterly plan");
  EXPECT_TRUE(record.guessed);

  must(library.store.set_title(id, "   "));
  EXPECT_EQ(must(library.store.capture(id)).title, "");
  EXPECT_EQ(must(library.store.capture_context(id)).app, "Safari");
}

TEST(CaptureStore, ExportNamesComeFromTheTitleAndAreFree) {
  const auto target = velnor::testing::temp_dir();
  Capture record{.path = "/x/capture-1-glomun.png", .title = "  Quarterly plan!  "};
  EXPECT_EQ(export_file_name(target.path(), record), "Quarterly-plan.png");
  must(fsutil::write_atomic(target.path() / "Quarterly-plan.png", ""));
  EXPECT_EQ(export_file_name(target.path(), record), "Quarterly-plan-2.png");
  must(fsutil::write_atomic(target.path() / "Quarterly-plan-2.png", ""));
  EXPECT_EQ(export_file_name(target.path(), record), "Quarterly-plan-3.png");
  record.title = "!!!";
  EXPECT_EQ(export_file_name(target.path(), record), "capture-1-glomun.png");
  record.title = "";
  record.suggested_title = "Safari — Docs";
  EXPECT_EQ(export_file_name(target.path(), record), "Safari-Docs.png");
}

TEST(CaptureStore, ConcurrentTitlesAndDescriptionsAreNeverLost) {
  Library library;
  const std::string id = id_at(11, "glomun");
  put_image_capture(library, id);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (t % 2 == 0) {
          must(library.store.set_title(id, fmt::format("title {} {}", t, i)));
        } else {
          must(library.store.set_insight(id, Insight{"e", fmt::format("headline {} {}", t, i), "s"}));
        }
      }
    });
  }
  threads.clear();
  // Each writer's last write comes after its earlier ones, so the survivors are last writes.
  const Manifest manifest = *read_manifest(library.root() / id);
  EXPECT_THAT(manifest.title, ::testing::EndsWith(" 49"));
  ASSERT_TRUE(manifest.guessed);
  EXPECT_THAT(manifest.guessed->headline, ::testing::EndsWith(" 49"));
}

TEST(CaptureStore, RetentionFollowsAWholeCaptureAndItsFailureIsOnlyLogged) {
  Library library;
  std::vector<std::string> retained;
  library.store.set_retention(
      [&](const CaptureStore& store, std::string_view id, const annot::CaptureFiles&) -> Result<> {
        EXPECT_TRUE(store.capture(id));
        retained.emplace_back(id);
        return fail("no room");
      });
  const CapturedLog log;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  EXPECT_THAT(retained, ElementsAre(record.id));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("capture {}: not retained for editing: no room", record.id)));
}

TEST(CaptureStore, OnlyReadyCapturesAreHandedOn) {
  Library library;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  const std::string video = id_at(12, "glomun");
  must(fsutil::ensure_dir(library.root() / video));
  must(fsutil::write_atomic(library.root() / video / (video + ".annot.json"), R"({"media": {"type": "video"}})"));
  EXPECT_EQ(error_of(ready_captures(library.store, {})), "nothing selected");
  EXPECT_EQ(error_of(ready_captures(library.store, std::vector<std::string>{record.id, video})),
            "this capture is not ready yet");
  EXPECT_EQ(error_of(ready_captures(library.store, std::vector<std::string>{"a/b"})), "invalid capture id: a/b");
  EXPECT_THAT(ids_of(must(ready_captures(library.store, std::vector<std::string>{record.id}))), ElementsAre(record.id));
}

}  // namespace
}  // namespace velnor::captures
