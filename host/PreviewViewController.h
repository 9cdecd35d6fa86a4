// The preview host's principal controller: given one file, it checks its
// size, opens the document, builds the reader style, the flow and the
// colours for the current appearance, and shows the page in a page view
// inside its scroll view. It holds no document state beyond its two views.
#pragma once

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/document/MarkdownDocument.h"
#include "engine/style/PageColors.h"
#include "engine/view/PageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace lumard {

class PreviewViewController final : public ui::PreviewingController {
 public:
  // The host's own error.
  class Failure : public std::runtime_error {
   public:
    explicit Failure(const std::string &description) : std::runtime_error(description) {}
  };

  static constexpr uintmax_t largestFile = 8'388'608;  // 8 MiB; exactly this size passes
  static constexpr ui::Size preferredSize{800, 1000};

  // `resources` is the folder that may hold "Fonts"; none when the program
  // has no resources folder. `extent` and `depth`: what the page lays out
  // (PageView::setExtent). `others` says whether a LaTeX file's includes
  // are read from its folder.
  explicit PreviewViewController(std::optional<std::filesystem::path> resources,
                                 PageView::Extent extent = PageView::Extent::firstScreenThenWhole,
                                 MarkdownDocument::OtherFiles others = MarkdownDocument::OtherFiles::fromFolder,
                                 double depth = std::numeric_limits<double>::infinity());

  // The program's resources folder, found from the program's own place so a
  // moved build or install keeps working: "resources" beside it (the build
  // tree links one there), else "share/lumard" of its install prefix.
  // Whether it holds "Fonts" yet is left to each request.
  static std::filesystem::path resourcesFolderOf(const std::filesystem::path &program);

  void loadView() override;
  void preparePreviewOfFile(const std::string &path) override;
  void viewDidLayout() override;
  void viewDidAppear() override;

  const std::shared_ptr<ui::ScrollView> &scroll() const { return scroll_; }
  const std::shared_ptr<PageView> &page() const { return page_; }

 private:
  // The request's steps; failures throw.
  void show(const std::string &path);
  PageColors colors();
  void applyColors();
  void useBundledFonts() const;

  const std::optional<std::filesystem::path> resources_;
  const PageView::Extent extent_;
  const double depth_;
  const MarkdownDocument::OtherFiles others_;
  const std::shared_ptr<ui::ScrollView> scroll_ = std::make_shared<ui::ScrollView>();
  std::shared_ptr<PageView> page_;
};

}  // namespace lumard
