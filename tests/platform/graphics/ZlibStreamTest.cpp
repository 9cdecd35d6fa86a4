/*
 * Compresses byte sequences and checks that zlib's own inflater gives the same bytes back. Each
 * case is a function that drives a Fed, which passes every call on to the stream and appends the
 * bytes that call stands for to a plain copy. The loop then calls finish(), inflates output() and
 * compares it with the copy, so finish() has to come before the output is read. A second test
 * bounds the size of output for rows that are nearly all zeros.
 */
#include "platform/graphics/ZlibStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using lumard::graphics::ZlibStream;

namespace {

// What zlib's own inflater makes of the stream; it checks the checksum.
std::vector<uint8_t> inflated(const std::vector<uint8_t> &stream, bool &ok) {
  std::vector<uint8_t> out;
  // The braces zero the struct: inflateInit reads the allocator fields, and null there selects
  // zlib's own allocator.
  z_stream z{};
  ok = inflateInit(&z) == Z_OK;
  z.next_in = const_cast<Bytef *>(stream.data());
  z.avail_in = uInt(stream.size());
  int status = Z_OK;
  // A stream cut short ends the loop too: with no input left, inflate returns Z_BUF_ERROR instead
  // of Z_OK.
  while (ok && status == Z_OK) {
    uint8_t buffer[1 << 16];
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  // Z_STREAM_END needs a matching checksum, and avail_in of 0 rules out stray bytes after the end.
  ok = ok && status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// Feeds the stream and keeps a plain copy of what it was given.
struct Fed {
  ZlibStream stream;
  std::vector<uint8_t> plain;
  void add(const std::vector<uint8_t> &bytes) {
    stream.add(bytes.data(), bytes.size());
    plain.insert(plain.end(), bytes.begin(), bytes.end());
  }
  void zeros(size_t n) {
    stream.addZeros(n);
    plain.insert(plain.end(), n, 0);
  }
  void repeated(uint8_t lead, size_t zeros, size_t times) {
    stream.addRepeated(lead, zeros, times);
    // Adds times * (1 + zeros) bytes: (2, 4800, 500) stands for 500 rows of 4801 bytes.
    for (size_t i = 0; i < times; ++i) {
      plain.push_back(lead);
      plain.insert(plain.end(), zeros, 0);
    }
  }
};

std::vector<uint8_t> noise(size_t n, uint32_t seed, int levels = 256) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  // The seed fixes the sequence, so a failure repeats. With 3 levels the bytes are 0, 1 and 2.
  for (auto &b : bytes) b = uint8_t(random() % unsigned(levels));
  return bytes;
}

}  // namespace

// Every way of feeding the stream, alone and mixed, inflates to the very
// bytes fed: runs at and around the longest match, far repeats, more
// symbols than one block holds, more bytes than the window keeps.
TEST(ZlibStream, InflatesToWhatWasFed) {
  const std::vector<std::pair<std::string, std::function<void(Fed &)>>> cases = {
      {"nothing", [](Fed &) {}},
      {"one byte", [](Fed &f) { f.add({7}); }},
      {"one zero", [](Fed &f) { f.zeros(1); }},
      {"zeros around a match's length",
       [](Fed &f) {
         // Deflate's longest match is 258 bytes, and 516 is two of them.
         for (size_t n : {1, 2, 3, 4, 257, 258, 259, 260, 516, 517}) {
           f.add({9});
           f.zeros(n);
         }
       }},
      {"zeros past the window", [](Fed &f) {
         f.add(noise(100, 1));
         f.zeros(200000);
         // The same seed gives the same 100 bytes, now 200000 back and out of reach of deflate's
         // 32768-byte window.
         f.add(noise(100, 1));
       }},
      {"noise", [](Fed &f) { f.add(noise(300000, 2)); }},
      {"few values", [](Fed &f) { f.add(noise(300000, 3, 3)); }},
      {"a phrase again and again",
       [](Fed &f) {
         const std::string phrase = "the quick brown fox ";
         for (int i = 0; i < 20000; ++i) f.add(std::vector<uint8_t>(phrase.begin(), phrase.end()));
       }},
      {"repeated rows",
       [](Fed &f) {
         f.add(noise(4801, 4));
         f.repeated(2, 4800, 1);
         f.repeated(2, 4800, 500);
         f.add(noise(4801, 5, 4));
         f.repeated(0, 9, 3);
         f.repeated(2, 0, 3);
         // Here one row is longer than the window, so the row above cannot be matched.
         f.repeated(2, 70000, 2);
       }},
      {"rows with little in them",
       [](Fed &f) {
         for (int row = 0; row < 800; ++row) {
           f.add({2});
           f.zeros(size_t(row % 37) * 3);
           f.add(noise(size_t(row % 5) * 40, uint32_t(row), 8));
           f.zeros(1200);
         }
       }},
  };
  for (const auto &[name, feed] : cases) {
    Fed fed;
    feed(fed);
    fed.stream.finish();
    bool ok = false;
    const std::vector<uint8_t> out = inflated(fed.stream.output(), ok);
    EXPECT_TRUE(ok) << name;
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes, not hundreds of
    // thousands of bytes.
    EXPECT_TRUE(out == fed.plain) << name << ": " << out.size() << " bytes, " << fed.plain.size() << " fed";
  }
}

// A screen of background compresses to almost nothing.
TEST(ZlibStream, RowsOfBackgroundTakeAFewBytesEach) {
  ZlibStream stream;
  stream.addRepeated(2, 4800, 2000);
  stream.finish();
  // 2000 rows of 4801 bytes are 9602000 bytes, to fit in fewer than 20000.
  EXPECT_LT(stream.output().size(), 2000u * 10);
}
