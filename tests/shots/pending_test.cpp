#include "shots/pending.hpp"

#include <gtest/gtest.h>

namespace velnor::shots::crop {
namespace {

CaptureDraft draft_of(std::uint32_t width, std::uint32_t height) {
  auto frame = std::make_shared<capture::RawFrame>();
  frame->format = capture::CaptureFormat::bgra;
  frame->width = width;
  frame->height = height;
  return {.source = "display:1", .frame = frame};
}

PendingMap one_display() {
  PendingMap displays;
  displays.emplace("display:1", Pending(draft_of(40, 30), "/tmp/.pending/capture-a.png",
                                        fs::path("/tmp/.pending/capture-a.ink.png"), CropRaster{4, 3, "AAAA"}));
  return displays;
}

TEST(PendingCapture, OpeningIsExclusiveUntilItEnds) {
  PendingCapture pending;
  EXPECT_TRUE(pending.begin_opening());
  EXPECT_FALSE(pending.begin_opening());
  EXPECT_FALSE(pending.is_active());
  EXPECT_FALSE(pending.begin(one_display(), {}, std::nullopt, CaptureIntent::screenshot));
  EXPECT_TRUE(pending.is_active());
  EXPECT_FALSE(pending.begin_opening());
  pending.abandon();
  EXPECT_TRUE(pending.is_active()) << "abandoning an open capture changes nothing";
  const auto ended = pending.end();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->contains("display:1"));
  EXPECT_FALSE(pending.end()) << "a second end finds nothing";
  EXPECT_TRUE(pending.begin_opening());
}

TEST(PendingCapture, WholeScreenWhileOpeningIsAnsweredByBegin) {
  PendingCapture pending;
  EXPECT_TRUE(std::holds_alternative<NotPending>(pending.whole_screen()));
  ASSERT_TRUE(pending.begin_opening());
  EXPECT_TRUE(std::holds_alternative<Deferred>(pending.whole_screen()));
  EXPECT_TRUE(pending.begin(one_display(), {}, std::nullopt, CaptureIntent::screenshot));
  auto open = pending.whole_screen();
  ASSERT_TRUE(std::holds_alternative<PendingMap>(open));
  EXPECT_EQ(std::get<PendingMap>(open).size(), 1U);
  EXPECT_FALSE(pending.is_active());
}

TEST(PendingCapture, EndWhileOpeningDoesNotStopTheOpening) {
  PendingCapture pending;
  ASSERT_TRUE(pending.begin_opening());
  EXPECT_FALSE(pending.end());
  EXPECT_FALSE(pending.begin(one_display(), {}, std::nullopt, CaptureIntent::record));
  EXPECT_TRUE(pending.is_active());
}

TEST(PendingCapture, InfoCarriesOnlyWhatTheDisplayHas) {
  PendingCapture pending;
  EXPECT_FALSE(pending.info("display:1")) << "nothing while idle";
  ASSERT_TRUE(pending.begin_opening());
  EXPECT_FALSE(pending.info("display:1")) << "nothing while opening";
  RegionsMap regions;
  regions["display:1"].push_back(capture::regions::recent({0.1, 0.2, 0.3, 0.4}));
  pending.begin(one_display(), std::move(regions), CodeSelection{.text = "int x;"}, CaptureIntent::record);

  EXPECT_EQ(json::to_raw(*pending.info("display:1")).text,
            R"({"intent":"record","image":{"path":"/tmp/.pending/capture-a.png","width":40,"height":30,)"
            R"("ink":"/tmp/.pending/capture-a.ink.png"},"regions":[{"id":"recent","kind":"recent","app":"Last area",)"
            R"("x":0.1,"y":0.2,"width":0.3,"height":0.4}],)"
            R"("raster":{"width":4,"height":3,"luma":"AAAA"},"code":{"text":"int x;"}})");
  EXPECT_EQ(json::to_raw(*pending.info("display:2")).text,
            R"({"intent":"record","regions":[],"code":{"text":"int x;"}})");
}

TEST(PendingCapture, ServesOnlyTheOpenCapturesOwnFilesByBareName) {
  PendingCapture pending;
  EXPECT_FALSE(pending.pending_file("capture-a.png"));
  pending.begin(one_display(), {}, std::nullopt, CaptureIntent::screenshot);
  EXPECT_EQ(pending.pending_file("capture-a.png"), fs::path("/tmp/.pending/capture-a.png"));
  EXPECT_EQ(pending.pending_file("capture-a.ink.png"), fs::path("/tmp/.pending/capture-a.ink.png"));
  for (const char* name : {"", "capture-b.png", "../capture-a.png", ".pending/capture-a.png", "..\\capture-a.png",
                           "/tmp/.pending/capture-a.png", ".."}) {
    EXPECT_FALSE(pending.pending_file(name)) << name;
  }
  pending.end();
  EXPECT_FALSE(pending.pending_file("capture-a.png"));
}

}  // namespace
}  // namespace velnor::shots::crop
