// latex2md: prints the Markdown that the preview makes of a LaTeX file.
//   latex2md [--today TEXT] [--no-folder] [--expand-only] FILE
// The file's bytes are repaired as the preview repairs them (each ill-formed
// UTF-8 sequence becomes U+FFFD) and go to the translator with the file's
// folder and the preview's long date. The exit status is the translator's. --expand-only prints the macro pass's output
// instead (a tester's option).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <string>

#include <lumard/lumard.h>

#include "engine/document/MarkdownDocument.h"
#include "engine/document/SourceText.h"
#include "latex/loader.h"
#include "latex/macros.h"

namespace {

struct Options {
  std::optional<std::string> today;
  bool folder = true;
  bool expandOnly = false;
  std::string file;
};

std::optional<Options> parse(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--today" && i + 1 < argc) {
      options.today = argv[++i];
    } else if (arg == "--no-folder") {
      options.folder = false;
    } else if (arg == "--expand-only") {
      options.expandOnly = true;
    } else if (options.file.empty() && !arg.empty() && arg[0] != '-') {
      options.file = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.file.empty()) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char **argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: latex2md [--today TEXT] [--no-folder] [--expand-only] FILE\n");
    return 64;
  }
  std::ifstream in(options->file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "latex2md: cannot read %s\n", options->file.c_str());
    return 66;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  source = lumard::sourcetext::repaired(source);
  std::string today = options->today.value_or(
      lumard::MarkdownDocument::longDate(std::chrono::system_clock::now()));
  std::string folder;
  if (options->folder) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(options->file, error);
    folder = (error ? std::filesystem::path(options->file) : absolute).parent_path().string();
  }
  if (options->expandOnly) {
    std::pmr::unsynchronized_pool_resource arena;
    lumard::latex::Loader loader(&arena, folder);
    std::string_view text = lumard::latex::expand(&arena, source, loader);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  uint8_t *out = nullptr;
  size_t outLen = 0;
  int32_t status = lumard_latex_translate(
      reinterpret_cast<const uint8_t *>(source.data()), source.size(), reinterpret_cast<const uint8_t *>(today.data()),
      today.size(), reinterpret_cast<const uint8_t *>(folder.data()), folder.size(), &out, &outLen);
  if (status == LUMARD_OK && outLen) std::fwrite(out, 1, outLen, stdout);
  lumard_format_free(out, outLen);
  return status;
}
