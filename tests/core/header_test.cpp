/*
 * Passes zero bytes through the C API and expects success with a lone document node that has no
 * parent.
 */
#include <lumard/lumard.h>

#include <gtest/gtest.h>

TEST(Parse, EmptyInputIsTheDocumentAlone) {
  static const uint8_t byte = 0;
  LumardDoc *doc = nullptr;
  ASSERT_EQ(lumard_parse(&byte, 0, &doc), LUMARD_OK);
  size_t count = 0;
  const LumardNode *nodes = lumard_doc_nodes(doc, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(nodes[0].kind, LUMARD_DOCUMENT);
  EXPECT_EQ(nodes[0].parent, LUMARD_NONE);
  lumard_doc_free(doc);
}
