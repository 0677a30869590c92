#include "drawing/drawings.hpp"

#include <functional>
#include <thread>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "drawing/state.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::drawings {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::must;
using testing::parse_json;
using ::testing::StartsWith;

json::Value doc_with(std::string_view shapes) {
  return parse_json(fmt::format(R"({{"format":"velnor/scene@1","shapes":{}}})", shapes));
}
constexpr std::string_view kTwoShapes =
    R"([{"id":"a:2","fields":{"type":"pen","geometry":{}}},{"id":"a:1","fields":{"type":"rect","geometry":{}}}])";

std::string image_shape(std::string_view id, std::string_view src) {
  return fmt::format(R"({{"id":"{}","fields":{{"type":"image","geometry":{{"src":"{}"}}}}}})", id, src);
}

TEST(SceneRules, FileSafeFormsAndLiveShapes) {
  EXPECT_EQ(file_safe("display:1"), "display-1");
  EXPECT_EQ(file_safe("window:42"), "window-42");
  EXPECT_EQ(file_safe("my drawing!"), "my-drawing-");
  EXPECT_EQ(file_safe("é/x"), "---x");

  struct Case {
    std::string_view shapes;
    std::size_t count;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {kTwoShapes, 2, {"a:1", "a:2"}},
      {R"([{"id":"a","fields":{"type":"pen"}}])", 0, {}},
      {R"([{"id":"a","fields":{"type":"pen","geometry":1,"deleted":true}}])", 0, {}},
      {R"([{"id":"a","fields":{"type":"pen","geometry":1,"deleted":"yes"}}])", 1, {"a"}},
      {R"([{"id":3,"fields":{"type":"pen","geometry":1}},{"id":"b","fields":{"type":"pen","geometry":1}}])", 2, {"b"}},
      {R"("not shapes")", 0, {}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(shape_count(doc_with(test.shapes)), test.count) << test.shapes;
    EXPECT_EQ(shape_ids(doc_with(test.shapes)), test.ids) << test.shapes;
  }
}

class DrawingsTest : public ::testing::Test {
 protected:
  fs::path saved() { return must(store_.saved_dir()); }
  fs::path assets() { return must(store_.assets_dir()); }
  void write(const fs::path& file, std::string_view text) { must(fsutil::write_atomic(file, text)); }

  fsutil::TempDir data_ = testing::temp_dir();
  testing::ManualClock clock_;
  drawing::DrawingState state_;
  drawing::DrawLogs logs_{clock_, state_};
  /// The overlay pages: each source here answers a request at once, from another thread.
  Guarded<std::map<std::string, json::Value>> pages_;
  DocumentRequests requests_{
      [this](const std::string& source, const json::Raw& payload) {
        auto page = pages_.lock();
        const auto found = page->find(source);
        if (found == page->end()) return false;
        const std::string nonce = *parse_json(payload.text)["nonce"].get_if<std::string>();
        answers_.emplace_back([this, nonce, source, doc = found->second] { requests_.resolve(nonce, source, doc); });
        return true;
      },
      std::chrono::milliseconds(300)};
  Drawings store_{data_.path(), clock_, logs_, requests_};
  std::vector<std::jthread> answers_;  // Joined before the rest goes.
};

TEST_F(DrawingsTest, SavingNeverReplacesADrawingAndRefusesAnEmptyOne) {
  const SavedDrawing first = must(store_.save_document(" Sketch ", doc_with(kTwoShapes)));
  const SavedDrawing second = must(store_.save_document("Sketch", doc_with(kTwoShapes)));
  EXPECT_EQ(first.id, "Sketch");
  EXPECT_EQ(second.id, "Sketch-2");
  EXPECT_EQ(second.label, "Sketch 2");
  EXPECT_EQ(second.shapes, 2u);
  EXPECT_TRUE(second.deletable);
  EXPECT_EQ(must(store_.save_document(" - -", doc_with(kTwoShapes))).id, "drawing");

  const auto refused = store_.save_document("x", doc_with(R"([{"id":"a","fields":{"type":"pen"}}])"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "nothing to save");

  // Saves of one name at once each get a name of their own.
  std::vector<std::jthread> savers;
  Guarded<std::vector<std::string>> ids;
  for (int i = 0; i < 8; ++i) {
    savers.emplace_back([&] { ids.lock()->push_back(must(store_.save_document("Race", doc_with(kTwoShapes))).id); });
  }
  savers.clear();
  std::vector<std::string> names = ids.copy();
  std::ranges::sort(names);
  EXPECT_EQ(std::ranges::unique(names).begin(), names.end());
  EXPECT_EQ(names.size(), 8u);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(saved())) files += entry.path().string().ends_with(".velnor.json");
  EXPECT_EQ(files, 11u);
}

TEST_F(DrawingsTest, ListsPreviousThenAutosaveThenSavedNewestFirstAndReadsEachBack) {
  write(saved() / "old.velnor.json", R"({"format":"velnor/scene@1","savedAt":"2026-01-01T00:00:00Z","shapes":[]})");
  write(saved() / "new.velnor.json", R"({"format":"velnor/scene@1","savedAt":"2026-02-01T00:00:00Z","shapes":[]})");
  write(saved() / "foreign.velnor.json", R"({"format":"other","shapes":[]})");
  write(saved() / "broken.velnor.json", "{");
  write(saved() / "notes.json", R"({"format":"velnor/scene@1"})");
  write(saved() / ".velnor.json", R"({"format":"velnor/scene@1","savedAt":"2026-03-01T00:00:00Z","shapes":[]})");

  const auto ids = [&] {
    std::vector<std::string> out;
    for (const SavedDrawing& row : store_.list_drawings("display:1")) out.push_back(row.id);
    return out;
  };
  EXPECT_THAT(ids(), ElementsAre("new", "old"));
  EXPECT_EQ(store_.read_drawing("display:1", "previous").error().text(), "that drawing is gone");
  EXPECT_EQ(store_.read_drawing("display:1", "foreign").error().text(), "that drawing can't be read");
  EXPECT_EQ(store_.read_drawing("display:1", "autosave").error().text(), "that drawing can't be read");

  write(must(store_.last_autosave_path("display:1")), json::write(doc_with(kTwoShapes)));
  store_.stash_previous("display:1", doc_with(R"([{"id":"z","fields":{"type":"pen","geometry":{}}}])"));
  EXPECT_THAT(ids(), ElementsAre("previous", "autosave", "new", "old"));
  const auto rows = store_.list_drawings("display:1");
  EXPECT_EQ(rows[0].label, "Previous scene");
  EXPECT_EQ(rows[1].label, "Last session autosave");
  EXPECT_TRUE(rows[1].autosave);
  EXPECT_FALSE(rows[1].deletable);
  EXPECT_THAT(ids(), ElementsAre("previous", "autosave", "new", "old"));
  EXPECT_EQ(shape_count(must(store_.read_drawing("display:1", "previous"))), 1u);
  EXPECT_THAT(store_.list_drawings("display:2"), ::testing::SizeIs(2));

  // Deleting is idempotent, and an id names its file-safe form.
  must(store_.delete_saved("new"));
  must(store_.delete_saved("new"));
  EXPECT_THAT(ids(), ElementsAre("previous", "autosave", "old"));
  must(store_.discard_autosave("display:1"));
  must(store_.discard_autosave("display:1"));
  EXPECT_THAT(ids(), ElementsAre("previous", "old"));
}

TEST_F(DrawingsTest, APreviousSceneIsKeptOnlyWhenItIsNewAndNotEmpty) {
  const json::Value saved_doc = doc_with(kTwoShapes);
  must(store_.save_document("Kept", saved_doc));
  // The same shapes in another order, with one deleted more, are the saved drawing.
  store_.stash_previous("display:1", doc_with(R"([{"id":"a:1","fields":{"type":"rect","geometry":{}}},)"
                                              R"({"id":"a:2","fields":{"type":"pen","geometry":{}}},)"
                                              R"({"id":"a:3","fields":{"type":"pen","geometry":{},"deleted":true}}])"));
  store_.stash_previous("display:1", doc_with("[]"));
  EXPECT_FALSE(store_.previous_scene("display:1"));

  store_.stash_previous("display:1", doc_with(R"([{"id":"n","fields":{"type":"pen","geometry":{}}}])"));
  const auto kept = store_.previous_scene("display:1");
  ASSERT_TRUE(kept);
  EXPECT_THAT((*kept)["savedAt"].get_if<std::string>(), ::testing::NotNull());
}

TEST_F(DrawingsTest, ImagesMoveToOneFilePerPictureAndComeBack) {
  const std::string png = fmt::format("data:image/png;base64,{}", base64::encode("picture bytes"));
  const std::string untyped = fmt::format("data:;base64,{}", base64::encode("other"));
  const std::string name = crypto::sha256_hex("picture bytes");
  json::Value doc = doc_with(fmt::format("[{},{},{},{},{}]", image_shape("a", png), image_shape("b", png),
                                         image_shape("c", "data:image/png;base64,*not*"), image_shape("d", untyped),
                                         image_shape("e", "asset:../../outside")));
  must(externalize_assets(doc, assets()));

  const auto src = [&](std::size_t i) { return *doc["shapes"][i]["fields"]["geometry"]["src"].get_if<std::string>(); };
  EXPECT_EQ(src(0), "asset:" + name);
  EXPECT_EQ(src(1), "asset:" + name);
  EXPECT_EQ(src(2), "data:image/png;base64,*not*");
  EXPECT_EQ(src(4), "asset:../../outside");
  EXPECT_EQ(doc["assets"][name], parse_json(R"({"bytes":13,"mime":"image/png"})"));
  EXPECT_EQ(doc["assets"][crypto::sha256_hex("other")]["mime"], json::Value(""));
  EXPECT_TRUE(fs::exists(assets() / (crypto::sha256_hex("other") + ".png")));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(assets())) ++files;
  EXPECT_EQ(files, 2u);

  // A reference out of the folder is left alone even when "assets" names it.
  doc.get_if<json::Object>()->at("assets").get_if<json::Object>()->emplace("../../outside",
                                                                           parse_json(R"({"mime":"image/png"})"));
  write(data_.path() / "outside.png", "secret");
  inline_assets(doc, assets());
  EXPECT_EQ(src(0), png);
  EXPECT_EQ(src(1), png);
  EXPECT_EQ(src(3), untyped);
  EXPECT_EQ(src(4), "asset:../../outside");

  // A missing file leaves its reference.
  json::Value missing = doc_with(fmt::format("[{}]", image_shape("a", "asset:" + std::string(64, 'f'))));
  missing.get_if<json::Object>()->emplace(
      "assets", parse_json(fmt::format(R"({{"{}":{{"mime":"image/gif"}}}})", std::string(64, 'f'))));
  inline_assets(missing, assets());
  EXPECT_EQ(*missing["shapes"][0]["fields"]["geometry"]["src"].get_if<std::string>(), "asset:" + std::string(64, 'f'));
}

TEST_F(DrawingsTest, ImageFilesBecomeDataUrlsByTheirExtension) {
  write(data_.path() / "photo.JPG", "jpeg");
  write(data_.path() / "scan.tiff", "tiff");
  write(data_.path() / ".png", "hidden");
  EXPECT_EQ(image_file_to_data_url(data_.path() / "photo.JPG"), "data:image/jpeg;base64," + base64::encode("jpeg"));
  EXPECT_EQ(image_file_to_data_url(data_.path() / "scan.tiff"), std::nullopt);
  EXPECT_EQ(image_file_to_data_url(data_.path() / ".png"), std::nullopt);
  EXPECT_EQ(image_file_to_data_url(data_.path() / "gone.png"), std::nullopt);

  const fs::path big = data_.path() / "big.png";
  must(fsutil::write_atomic(big, ""));
  fs::resize_file(big, 64ull << 20);
  EXPECT_THAT(image_file_to_data_url(big), ::testing::Optional(StartsWith("data:image/png;base64,")));
  fs::resize_file(big, (64ull << 20) + 1);
  EXPECT_EQ(image_file_to_data_url(big), std::nullopt);
}

TEST_F(DrawingsTest, OpLogsArePersistedAndRestoredAndBadFilesSkipped) {
  logs_.commit_draw_ops("display:1", parse_json(R"([{"kind":"set","id":"a:1"},{"kind":"set","id":"a:2"}])"));
  const auto [outcome, stamp] = store_.persist_draw_log("display:1");
  EXPECT_EQ(outcome, Persisted::written);
  const auto epoch = logs_.draw_log_stamp("display:1")->epoch;
  EXPECT_EQ(stamp, (drawing::DrawLogStamp{epoch, 2}));
  const fs::path file = must(store_.log_dir()) / "display-1.json";
  EXPECT_EQ(must(fsutil::read_file(file)),
            fmt::format(R"({{"epoch":{},"format":"velnor/drawlog@1","ops":[{{"id":"a:1","kind":"set"}},)"
                        R"({{"id":"a:2","kind":"set"}}],"source":"display:1"}})",
                        epoch));
  EXPECT_EQ(store_.persist_draw_log("display:9").first, Persisted::no_log);

  for (std::string_view bad : {R"({"epoch":-1,"format":"velnor/drawlog@1","ops":[],"source":"s"})",
                               R"({"epoch":1.5,"format":"velnor/drawlog@1","ops":[],"source":"s"})",
                               R"({"epoch":1,"format":"velnor/drawlog@1","source":"s"})",
                               R"({"epoch":1,"format":"other","ops":[],"source":"s"})", "nonsense"}) {
    write(must(store_.log_dir()) / fmt::format("bad-{}.json", crypto::random_alphanumeric(6)), bad);
  }
  drawing::DrawingState state;
  drawing::DrawLogs restored{clock_, state};
  Drawings next{data_.path(), clock_, restored, requests_};
  next.restore_draw_logs();
  EXPECT_EQ(restored.draw_log_stamp("display:1"), (drawing::DrawLogStamp{epoch, 2}));
  EXPECT_EQ(restored.draw_sync_for("display:1", std::nullopt, 0).ops, logs_.draw_log_for("display:1"));
  EXPECT_FALSE(restored.draw_log_stamp("s"));

  // An emptied log takes its file away.
  logs_.forget_all_ink();
  EXPECT_EQ(store_.persist_draw_log("display:1").second->count, 0u);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(DrawingsTest, AnOpLogIsWrittenAsTheWholeLogWouldBeEncoded) {
  // The file joins the text kept for each batch; it must read exactly as the log encoded whole in one go.
  using Build = std::function<void(drawing::DrawLogs&, const std::string& source)>;
  const auto commit = [](std::string_view batch) {
    return [batch](drawing::DrawLogs& logs, const std::string& source) {
      logs.commit_draw_ops(source, parse_json(batch));
    };
  };
  struct Case {
    std::string source;
    std::vector<Build> steps;
  };
  const Case cases[] = {
      {"display:1", {commit(R"([{"kind":"set","id":"a:1"}])")}},
      {"display:1",
       {commit(R"([{"id":"a","seq":1},{"id":"b","seq":2}])"), commit("[]"), commit(R"([{"id":"c"}])"), commit("[]"),
        commit(R"([7,"x",null,[],{}])")}},
      {"window:\"7\" é\n",
       {commit(R"([{"z":-0.5,"y":1e300,"x":18446744073709551615,"w":-9223372036854775808,"v":1.0,"u":0.1}])"),
        commit(R"([{"text":"tab\t quote\" slash\\ nul\u0000 é 😀 \u2028","fields":{"b":{},"a":[[],[1,2]]}}])")}},
      {"display:2",
       {[](drawing::DrawLogs& logs, const std::string& source) {
          logs.restore_draw_log(source, 42,
                                *parse_json(R"([{"id":"r","n":1},{"id":"r","n":2}])").get_if<json::Array>());
        },
        commit(R"([{"id":"after-restore"}])")}},
      {"display:3",
       {commit(R"([{"id":"before"}])"), [](drawing::DrawLogs& logs, const std::string&) { logs.forget_all_ink(); },
        commit(R"([{"id":"after"},{"id":"forget"}])")}},
      {"display:4", {[](drawing::DrawLogs& logs, const std::string& source) {
         logs.commit_draw_ops(source, json::Array{json::Object{{"bad", std::string("\xff\xfe ok")}}});
       }}},
  };
  for (const Case& test : cases) {
    drawing::DrawingState state;
    drawing::DrawLogs logs{clock_, state};
    const Drawings store{data_.path(), clock_, logs, requests_};
    for (const Build& step : test.steps) step(logs, test.source);
    const drawing::DrawLogStamp stamp = *logs.draw_log_stamp(test.source);
    const json::Array ops = logs.draw_log_for(test.source);
    EXPECT_EQ(store.persist_draw_log(test.source), std::pair(Persisted::written, std::optional(stamp)));
    EXPECT_EQ(stamp.count, ops.size());
    const json::Object whole{
        {"epoch", stamp.epoch}, {"format", "velnor/drawlog@1"}, {"ops", ops}, {"source", test.source}};
    EXPECT_EQ(must(fsutil::read_file(must(store.log_dir()) / (file_safe(test.source) + ".json"))),
              json::write(json::Value(whole)))
        << test.source;
  }
}

TEST_F(DrawingsTest, AutosavesRotateAtStartAndFollowTheDirtySources) {
  const fs::path folder = must(store_.autosave_dir());
  write(folder / "display-1.session.json", "new");
  write(folder / "display-1.json", "old");
  write(folder / ".session.json", "bare");
  store_.rotate_autosaves();
  EXPECT_EQ(must(fsutil::read_file(folder / "display-1.json")), "new");
  EXPECT_EQ(must(fsutil::read_file(folder / ".json")), "bare");
  EXPECT_FALSE(fs::exists(folder / "display-1.session.json"));

  // A source whose overlay gives nothing stays dirty; its log is written once while its stamp stays.
  std::map<std::string, drawing::DrawLogStamp> written;
  logs_.commit_draw_ops("display:1", parse_json(R"([{"kind":"set","id":"a:1"}])"));
  store_.autosave_round(written);
  ASSERT_EQ(written.size(), 1u);
  const fs::path log = must(store_.log_dir()) / "display-1.json";
  EXPECT_THAT(logs_.take_dirty_drawings(), ElementsAre("display:1"));
  fs::remove(log);
  logs_.mark_drawing_dirty("display:1");
  store_.autosave_round(written);
  EXPECT_FALSE(fs::exists(log));

  // Once the overlay answers, its document is written with its images moved out; an empty one keeps it.
  const std::string png = fmt::format("data:image/png;base64,{}", base64::encode("pixels"));
  pages_.lock()->emplace("display:1", doc_with(fmt::format("[{}]", image_shape("a:1", png))));
  store_.autosave_round(written);
  const fs::path session = folder / "display-1.session.json";
  const json::Value saved = parse_json(must(fsutil::read_file(session)));
  EXPECT_EQ(saved["shapes"][0]["fields"]["geometry"]["src"], json::Value("asset:" + crypto::sha256_hex("pixels")));
  EXPECT_THAT(saved["savedAt"].get_if<std::string>(), ::testing::NotNull());
  EXPECT_THAT(logs_.take_dirty_drawings(), IsEmpty());

  pages_.lock()->at("display:1") = doc_with("[]");
  logs_.mark_drawing_dirty("display:1");
  store_.autosave_round(written);
  EXPECT_EQ(parse_json(must(fsutil::read_file(session))), saved);
}

TEST_F(DrawingsTest, AtExitTheOpsSinceTheLastRoundAreWrittenAndAnUnchangedLogIsLeftAlone) {
  std::map<std::string, drawing::DrawLogStamp> written;
  logs_.commit_draw_ops("display:1", parse_json(R"([{"kind":"set","id":"a:1"}])"));
  store_.autosave_round(written);
  logs_.commit_draw_ops("display:1", parse_json(R"([{"kind":"set","id":"a:2"}])"));
  store_.persist_last_logs(written);
  const fs::path log = must(store_.log_dir()) / "display-1.json";
  EXPECT_EQ(parse_json(must(fsutil::read_file(log)))["ops"].get_if<json::Array>()->size(), 2u);
  EXPECT_THAT(logs_.take_dirty_drawings(), IsEmpty());

  fs::remove(log);
  logs_.mark_drawing_dirty("display:1");
  store_.persist_last_logs(written);
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(DrawingsTest, ARequestTakesOnlyTheAnswerOfItsOwnOverlay) {
  EXPECT_EQ(requests_.pull_document("display:7"), std::nullopt);  // No overlay: no wait.

  Guarded<std::string> sent;
  DocumentRequests requests{[&](const std::string&, const json::Raw& payload) {
                              *sent.lock() = *parse_json(payload.text)["nonce"].get_if<std::string>();
                              return true;
                            },
                            std::chrono::milliseconds(150)};
  EXPECT_EQ(requests.pull_document("display:1"), std::nullopt);
  EXPECT_EQ(sent.copy().size(), 32u);
  requests.resolve(sent.copy(), "display:1", doc_with("[]"));  // Too late: nobody waits for it.

  sent.lock()->clear();
  std::optional<json::Value> got;
  std::jthread puller([&] { got = requests.pull_document("display:1"); });
  ASSERT_TRUE(testing::eventually([&] { return !sent.lock()->empty(); }));
  requests.resolve(sent.copy(), "display:2", doc_with(kTwoShapes));
  requests.resolve(sent.copy(), "display:1", doc_with("[]"));
  puller.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(shape_count(*got), 0u);
}

}  // namespace
}  // namespace velnor::drawings
