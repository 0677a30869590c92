#include "cloud/feedback.hpp"

#include "base/text.hpp"
#include "cloud/fixture.hpp"

namespace velnor::cloud {
namespace {

constexpr auto kFeedback = "POST /v1/feedback";

class Feedback : public CloudTest {
 protected:
  std::string submit(std::string message) { return error_of(run(submit_feedback(hub_, "1.0.0+7", "bug", message))); }
};

TEST_F(Feedback, IsCheckedAndThenSentUnderTheAccount) {
  const std::string longest = text::encode(std::u32string(4000, U'é'));
  EXPECT_EQ(submit(" \n"), "write something first");
  EXPECT_EQ(submit(longest + "x"), "feedback is limited to 4000 characters");
  EXPECT_EQ(submit("hello"), "sign in to Velnor Cloud to send feedback");

  sign_in();
  service_.answer(kFeedback, 201);
  EXPECT_EQ(submit(" " + longest + "\n"), "(succeeded)");
  const auto request = service_.requests().at(0);
  EXPECT_EQ(request.header("x-api-key"), "secret-key");
  EXPECT_EQ(request.body, R"({"appVersion":"1.0.0+7","kind":"bug","message":")" + longest +
                              R"(","platform":"macos","source":"host"})");
}

TEST_F(Feedback, ARejectionGivesTheServicesReasonOrItsStatus) {
  sign_in();
  service_.answer(kFeedback, 400, R"({"error":{"message":"too often"}})");
  EXPECT_EQ(submit("hello"), "Velnor Cloud rejected the feedback: too often");
  service_.answer(kFeedback, 502, "<html>");
  EXPECT_EQ(submit("hello"), "Velnor Cloud rejected the feedback: 502 Bad Gateway");
}

TEST(IssueUrl, NamesTheTemplateAndACleanVersion) {
  EXPECT_EQ(issue_url("1.0.0-rc.1+a&b", "bug"),
            "https://issues.velnor.invalid/new?template=bug_report.yml&version=1.0.0-rc.1ab&platform=macOS");
  EXPECT_THAT(issue_url("1.0.0", "Bug"), ::testing::HasSubstr("template=feature_request.yml&"));
}

}  // namespace
}  // namespace velnor::cloud
