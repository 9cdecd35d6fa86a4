/*
 * Checks what loggers and signposters write to standard error under given environment variables.
 * Each test sets the variable, constructs the object and unsets the variable again before using
 * the object, so the setting must be taken at construction. The output is captured around the
 * calls and compared as text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/log/Logger.h"
#include "platform/log/Signposter.h"

using namespace lumard::log;

namespace {

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits count: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Logger, ErrorsGoToStandardErrorBareAndLowerLevelsTaggedOnRequest) {
  unsetenv("LUMARD_LOG");
  Logger quiet("app.lumard", "preview");
  testing::internal::CaptureStderr();
  quiet.info("loaded");
  quiet.error("could not read file");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "could not read file\n");

  setenv("LUMARD_LOG", "info", 1);
  Logger chatty("app.lumard", "preview");
  unsetenv("LUMARD_LOG");
  testing::internal::CaptureStderr();
  chatty.debug("hidden");
  chatty.info("shown");
  chatty.error("failed");
  out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "app.lumard[preview] info: shown\napp.lumard[preview] error: failed\n");
}

TEST(Signposter, IntervalsAreTracedOnlyWhenAsked) {
  unsetenv("LUMARD_SIGNPOSTS");
  Signposter off("app.lumard", "render");
  testing::internal::CaptureStderr();
  off.beginInterval("layout.full").end();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The value is a comma-separated list of categories: "render" is in it, "find" is not.
  setenv("LUMARD_SIGNPOSTS", "net,render", 1);
  Signposter on("app.lumard", "render");
  Signposter other("app.lumard", "find");
  unsetenv("LUMARD_SIGNPOSTS");
  EXPECT_TRUE(on.isTraced());
  EXPECT_FALSE(other.isTraced());
  testing::internal::CaptureStderr();
  {
    auto visible = on.beginInterval("layout.visible");  // ended by scope
    auto full = on.beginInterval("layout.full");
    auto moved = std::move(full);
    moved.end();
    // Neither this second end() nor the moved-from interval leaving scope may write another line,
    // hence the count of one below.
    moved.end();
  }
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(out, "app.lumard[render] signpost layout.full: "), 1u);
  EXPECT_EQ(count(out, "app.lumard[render] signpost layout.visible: "), 1u);
  EXPECT_EQ(count(out, " ms\n"), 2u);
}
