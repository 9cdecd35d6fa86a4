// Markdown source styling over arbitrary documents: every range lies inside
// the source's UTF-16 length and is not empty. Bytes that are not UTF-8 are
// refused by the document, as they should be.
#include <cstdlib>
#include <string>

#include "engine/document/MarkdownDocument.h"
#include "engine/highlight/MarkdownSourceStyle.h"
#include "platform/unicode/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::shared_ptr<lumard::MarkdownDocument> doc;
  try {
    doc = lumard::MarkdownDocument::make(std::string(reinterpret_cast<const char *>(data), size));
  } catch (const lumard::MarkdownDocument::ParseError &) {
    return 0;
  }
  const long length = long(lumard::unicode::decodeUtf8(doc->source()).size());
  const lumard::UTF16Offsets offsets(*doc);
  if (offsets.checkpoints.back() != length) std::abort();
  for (const lumard::SourceSpan &span : lumard::MarkdownSourceStyle::spans(*doc, offsets)) {
    if (span.range.location < 0 || span.range.length <= 0 || span.range.end() > length) std::abort();
  }
  return 0;
}
