// The preview host's controller, headless: size limit, failures and their
// log line, appearance, width, repeated requests and missing fonts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/style/FontCatalog.h"
#include "host/PreviewViewController.h"
#include "page/LumardThemes.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/PreviewHost.h"

namespace lumard {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder and short ways to write a file into it, build a host and reach
// the controller behind a result. The folder's name holds the process id, so parallel test
// processes don't share it.
class PreviewHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("lumard-host-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    // Work left on the main queue runs while the test's files still exist; only then is the folder
    // removed.
    dispatch::MainQueue::shared().runUntilIdle();
    fs::remove_all(folder);
  }
  std::string write(const std::string &name, const std::string &bytes) {
    const fs::path path = folder / name;
    // The temporary stream closes at the end of the statement, so the whole file is on disk when
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  ui::PreviewHost host(std::optional<fs::path> resources = fs::path(LUMARD_SOURCE_DIR) / "resources") {
    // The factory keeps its own copy of the path, since the host calls it after this function's
    // argument is gone.
    return ui::PreviewHost([resources] { return std::make_shared<PreviewViewController>(resources); });
  }
  static std::shared_ptr<PreviewViewController> controllerOf(const ui::PreviewResult &result) {
    // The cast is unchecked. It holds because the factory in host makes no other type of
    // controller.
    return std::static_pointer_cast<PreviewViewController>(result.controller);
  }
  // Paragraphs of long words, `size` bytes in all.
  static std::string filler(size_t size) {
    // Text grows in units of 1000 bytes, 998 letters and a blank line's two newlines, and is then
    // cut to the exact size: 2500 grows to 3000 and is trimmed back.
    std::string text;
    while (text.size() < size) text += std::string(998, 'a') + "\n\n";
    text.resize(size);
    return text;
  }

  fs::path folder;
};

TEST_F(PreviewHostTest, ShowsAPageOfThePreferredSize) {
  // This host is a temporary that ends with the statement; the checks below work on the controller
  // and window that the result holds.
  const auto result = host().runHeadless(write("a.md", "# Title\n\nSome *text*.\n"));
  ASSERT_TRUE(result.ok()) << result.errorDescription();
  const auto controller = controllerOf(result);
  ASSERT_TRUE(controller->page());
  EXPECT_EQ(result.window->size(), (ui::Size{800, 1000}));
  EXPECT_EQ(controller->scroll()->documentView(), controller->page().get());
  ASSERT_TRUE(controller->page()->layout());
  EXPECT_DOUBLE_EQ(controller->page()->layout()->viewWidth, 800);
  // The heading and the paragraph make one block each.
  EXPECT_EQ(controller->page()->flow()->blocks().size(), 2u);
}

TEST_F(PreviewHostTest, SizeLimitIsEightMebibytesInclusive) {
  const auto exact = host().runHeadless(write("exact.md", filler(PreviewViewController::largestFile)));
  EXPECT_TRUE(exact.ok()) << exact.errorDescription();
  testing::internal::CaptureStderr();
  const auto over = host().runHeadless(write("over.md", filler(PreviewViewController::largestFile + 1)));
  // The capture ends before any ASSERT can leave the test, because GoogleTest allows only one
  // capture of stderr at a time.
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.errorDescription(), "File too large to preview");
  EXPECT_NE(logged.find("Preview failed: File too large to preview"), std::string::npos) << logged;
  EXPECT_FALSE(controllerOf(over)->page());
}

TEST_F(PreviewHostTest, FailuresAreLoggedAndShowNothing) {
  ::mkfifo((folder / "pipe.md").c_str(), 0600);
  struct Case {
    std::string path;
    std::string description;  // part of the error's description
  };
  // The pipe has no writer, so a plain open for reading would block; it has to be refused by its
  // file type first. In bad.md the byte C3 opens a two-byte UTF-8 sequence, but 28 can't continue
  // one.
  const std::vector<Case> cases = {
      {(folder / "missing.md").string(), "No such file"},
      {write("bad.md", "ok \xC3\x28 bad\n"), ""},
      {(folder / "pipe.md").string(), "not a regular file"},
      {folder.string(), "it is a folder"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    const auto result = host().runHeadless(c.path);
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_NE(result.errorDescription().find(c.description), std::string::npos) << c.path << ": " << result.errorDescription();
    // The log must carry the same description that the result reports, after a fixed prefix.
    EXPECT_NE(logged.find("Preview failed: " + result.errorDescription()), std::string::npos) << logged;
    EXPECT_FALSE(controllerOf(result)->page());
  }
}

TEST_F(PreviewHostTest, DarkAppearanceGivesTheDefaultFamilysDarkColours) {
  const std::string file = write("a.md", "text\n");
  const auto dark = host().runHeadless(file, ui::Appearance::dark);
  ASSERT_TRUE(dark.ok());
  // The expected colours come straight from the theme definition, with true asking for the dark
  // one, so the test needs no colour literals.
  const PageColors expected(page::LumardThemeFamily(page::LumardThemeFamily::defaultFamily()).definition(true));
  EXPECT_EQ(controllerOf(dark)->page()->colors().paper, expected.paper);
  EXPECT_EQ(controllerOf(dark)->scroll()->backgroundColor(), expected.paper);
  const auto light = host().runHeadless(file, ui::Appearance::light);
  // Shows that the match above isn't trivial: the light page must have another paper.
  EXPECT_NE(controllerOf(light)->page()->colors().paper, expected.paper);
}

TEST_F(PreviewHostTest, ASecondRequestReplacesThePage) {
  // The controller is driven by hand here, without a host, so that the same one can take two
  // requests.
  auto controller = std::make_shared<PreviewViewController>(std::nullopt);
  ui::Window window;
  window.setContentViewController(controller);
  controller->viewDidLayout();  // before any request: nothing happens
  controller->viewDidAppear();
  EXPECT_FALSE(controller->page());
  controller->preparePreviewOfFile(write("one.md", "one\n"));
  // Holding the first page keeps it alive, so the second can't be given the same address and the
  // comparison below is meaningful.
  const auto first = controller->page();
  controller->preparePreviewOfFile(write("two.md", "two\n\nthree\n"));
  EXPECT_NE(controller->page(), first);
  EXPECT_EQ(controller->page()->flow()->blocks().size(), 2u);
}

TEST_F(PreviewHostTest, WithoutAFontsFolderItStillPreviews) {
  // The fonts directory is shared by the whole process, so it is saved, cleared for this test and
  // put back at the end.
  const auto before = FontCatalog::directory();
  FontCatalog::setDirectory(std::nullopt);
  const auto result = host(folder).runHeadless(write("a.md", "text\n"));
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(FontCatalog::directory());  // looked for, not found: looked for again next time
  FontCatalog::setDirectory(before);
}

TEST_F(PreviewHostTest, AFontsFolderThatAppearsLaterIsFoundByTheNextRequest) {
  const auto before = FontCatalog::directory();
  FontCatalog::setDirectory(std::nullopt);
  // An installed program whose resources have no "Fonts" yet.
  fs::create_directories(folder / "bin" / "resources");
  // The lookup is asked after bin/resources was made, and returns it. For the prefix path no
  // folder was made, and the answer is share/lumard beside bin.
  const fs::path resources = PreviewViewController::resourcesFolderOf(folder / "bin" / "lumard-preview");
  EXPECT_EQ(resources, folder / "bin" / "resources");  // a build tree's link
  EXPECT_EQ(PreviewViewController::resourcesFolderOf(folder / "prefix" / "bin" / "lumard-preview"),
            folder / "prefix" / "share" / "lumard");  // an install prefix
  auto h = host(resources);
  const auto result = h.runHeadless(write("a.md", "text\n"));
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(FontCatalog::directory());
  fs::create_directories(resources / "Fonts");
  // The same controller is asked again: the first request found no folder, and this one must pick
  // up the folder made just above.
  controllerOf(result)->preparePreviewOfFile(write("b.md", "more\n"));
  EXPECT_EQ(FontCatalog::directory(), (resources / "Fonts").string());
  FontCatalog::setDirectory(before);
}

}  // namespace
}  // namespace lumard
