#include "host/PreviewViewController.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <new>
#include <system_error>

#include "engine/style/FontCatalog.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/flow/PageFlow.h"
#include "engine/style/PageLayoutStyle.h"
#include "engine/document/SourceFile.h"
#include "page/LumardThemes.h"
#include "platform/log/Logger.h"
#include "platform/log/Signposter.h"

namespace lumard {

namespace {

const log::Logger &hostLog() {
  static const log::Logger logger("org.lumard.preview", "preview");
  return logger;
}

const log::Signposter &hostPosts() {
  static const log::Signposter posts("org.lumard.preview", "render");
  return posts;
}

// The file's size, or none when the file system reports none; throws the
// file system's error when the file cannot be looked at.
std::optional<uintmax_t> fileSize(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    throw FileReadError("Cannot read \"" + std::filesystem::path(path).filename().string() +
                            "\": " + std::strerror(error),
                        std::error_code(error, std::generic_category()));
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;  // opening it says why it is refused
  return uintmax_t(info.st_size);
}

}  // namespace

PreviewViewController::PreviewViewController(std::optional<std::filesystem::path> resources, PageView::Extent extent,
                                             MarkdownDocument::OtherFiles others, double depth)
    : resources_(std::move(resources)), extent_(extent), depth_(depth), others_(others) {}

std::filesystem::path PreviewViewController::resourcesFolderOf(const std::filesystem::path &program) {
  const std::filesystem::path beside = program.parent_path() / "resources";
  std::error_code error;
  if (std::filesystem::is_directory(beside, error)) return beside;
  return program.parent_path().parent_path() / LUMARD_INSTALL_DATA;
}

void PreviewViewController::loadView() {
  setView(scroll_);
  setPreferredContentSize(preferredSize);
}

void PreviewViewController::preparePreviewOfFile(const std::string &path) {
  try {
    try {
      show(path);
    } catch (const std::bad_alloc &) {
      // Memory that ran out in any step is told as the document's own error.
      throw MarkdownDocument::ParseError(MarkdownDocument::ParseError::Code::outOfMemory);
    }
  } catch (const std::exception &error) {
    // Every failure is logged once, whichever step it came from.
    if (hostLog().isEnabled(log::Level::error)) hostLog().error(std::string("Preview failed: ") + error.what());
    throw;
  }
}

void PreviewViewController::show(const std::string &path) {
  const std::optional<uintmax_t> size = fileSize(path);
  if (size && *size > largestFile) throw Failure("File too large to preview");
  // The fonts and the reader style do not depend on the document: they are
  // made while the file is read and parsed.
  auto styled = std::async(std::launch::async, [this] {
    auto styling = hostPosts().beginInterval("style");
    useBundledFonts();
    return PageLayoutStyle::readerDefault();
  });
  std::shared_ptr<MarkdownDocument> document = MarkdownDocument::contentsOf(path, others_);
  const PageLayoutStyle style = styled.get();
  auto flowing = hostPosts().beginInterval("flow");
  // A page that shows only its first screen needs only the blocks it shows.
  auto flow = extent_ == PageView::Extent::firstScreen
                  ? PageFlow::firstBlocks(std::move(document), style,
                                          PageFlow::firstScreenBlockLimit(preferredContentSize().height))
                  : std::make_shared<const PageFlow>(std::move(document), style);
  flowing.end();
  auto page = std::make_shared<PageView>(colors());
  page->setFrame({0, 0, 800, 800});
  page->setAutoresizing(ui::autoresizeWidth);
  page->setExtent(extent_, depth_);
  scroll_->setDocumentView(page);
  page_ = std::move(page);
  applyColors();
  view()->layoutSubtreeIfNeeded();
  const double contentWidth = scroll_->contentSize().width;
  const double width = contentWidth > 0 ? contentWidth : preferredContentSize().width;
  page_->show(std::move(flow), false, width);
}

void PreviewViewController::viewDidLayout() {
  if (page_) page_->widthDidChange();
}

void PreviewViewController::viewDidAppear() { applyColors(); }

PageColors PreviewViewController::colors() {
  const bool dark = isViewLoaded() && view()->effectiveAppearance() == ui::Appearance::dark;
  return PageColors(page::LumardThemeFamily(page::LumardThemeFamily::defaultFamily()).definition(dark));
}

void PreviewViewController::applyColors() {
  if (!page_) return;
  page_->setColors(colors());
  scroll_->setBackgroundColor(page_->colors().paper);
}

void PreviewViewController::useBundledFonts() const {
  if (FontCatalog::directory() || !resources_) return;
  const std::filesystem::path fonts = *resources_ / "Fonts";
  std::error_code error;
  // Without the folder the catalogue stays empty, so the next request looks
  // again; its faces fall back to system fonts meanwhile.
  if (std::filesystem::exists(fonts, error)) FontCatalog::setDirectory(fonts.string());
}

}  // namespace lumard
