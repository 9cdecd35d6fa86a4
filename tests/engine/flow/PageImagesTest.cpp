/*
 * Exercises the loader that resolves a page's image references, fetches them in the background,
 * decodes them to bounded bitmaps and reports back on the main thread. Asking for an image returns
 * at once, so a test first asks, then runs the main queue until the cache holds the image or the
 * loader marks it failed; change notices arrive through that queue too. The fixture supplies a
 * temporary document folder, a folder beside it, and a cache and session shared by its loaders.
 * Remote cases use a local HTTP server, and limits are lowered so that small files reach them.
 */
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FlowSupport.h"
#include "engine/flow/ImageCache.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/flow/PageFlow.h"
#include "engine/flow/PageImages.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/net/Fetch.h"
#include "support/LocalHttpServer.h"

using namespace lumard;
using lumard::testing::LocalHttpServer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Reply = LocalHttpServer::Reply;

// Makes a PNG of one colour, opaque red by default. The width is widened to size_t before the
// product, so the pixel count is not computed in int.
Bytes png(int w, int h, uint32_t argb = 0xFFFF0000) {
  return graphics::Image::fromPremultipliedArgb(w, h, std::vector<uint32_t>(size_t(w) * h, argb)).encodePng();
}

// A small JPEG carrying an EXIF orientation.
Bytes jpegWithOrientation(int w, int h, int orientation) {
  GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(p, 0x3366ccff);
  gchar *buffer = nullptr;
  gsize size = 0;
  // The library allocates the buffer, so it is copied into the vector and then released with
  // g_free; the pixbuf has its own reference to drop.
  gdk_pixbuf_save_to_buffer(p, &buffer, &size, "jpeg", nullptr, nullptr);
  g_object_unref(p);
  Bytes jpeg(buffer, buffer + size);
  g_free(buffer);
  // Only the orientation varies in this segment. It is stored as a single byte, so it has to stay
  // below 256.
  const uint8_t app1[] = {0xff, 0xe1, 0,    34,   'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0,
                          0,    1,    0,    0x12, 0x01, 3,  0,   1,   0, 0, 0, uint8_t(orientation),
                          0,    0,    0,    0,    0,    0,  0};
  // A JPEG must begin with its two-byte start marker, so the segment goes in right behind it.
  jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
  return jpeg;
}

// The CRC that PNG chunks carry, worked out bit by bit without a table. For no input at all it
// gives 0.
uint32_t crc32(const uint8_t *p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the constant is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Writes length, type, data and checksum in the order PNG wants. The type must have four
// characters. Empty data is fine, as for IEND: the length is 0 and the checksum covers the type
// alone.
void appendChunk(Bytes &out, const char *type, const Bytes &data) {
  // Writes the highest byte first, with shifts of 24, 16, 8 and 0.
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
  };
  be32(uint32_t(data.size()));
  // Taken after the length is written, because the checksum covers the type and the data but not
  // the length.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum is finished before be32 appends to the vector, so a reallocation cannot leave it
  // reading from an old pointer.
  be32(crc32(out.data() + start, out.size() - start));
}

// A PNG whose chunks are whole and correct but whose header announces
// w × h pixels that its data does not hold.
Bytes pngAnnouncing(uint32_t w, uint32_t h) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Width and height are spelled out high byte first, as the header requires; the data chunk below
  // stays the same whatever they say.
  Bytes ihdr = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                8,                6,                0,               0,
                0};
  appendChunk(out, "IHDR", ihdr);
  appendChunk(out, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  appendChunk(out, "IEND", {});
  return out;
}

std::string asString(const Bytes &b) { return std::string(b.begin(), b.end()); }

// The default body fills the picture with red, so a test can tell a drawn pixel (0xFFFF0000) from
// an untouched transparent one (0).
std::string svg(double w, double h, const std::string &body = "<rect width='100%' height='100%' fill='red'/>") {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" +
         std::to_string(w) + "' height='" + std::to_string(h) + "'>" + body + "</svg>";
}

// Each test gets a fresh root holding the document's folder and, beside it, a folder that
// references must not reach. Loaders made in one test share the fixture's cache and session, so
// one can answer with what another has loaded.
class PageImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumard-images-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // the string then holds the real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The temporary directory may itself be reached through a link. The expected URLs are built
    // from this path, so it has to be the real one, as the loader returns real paths.
    root = fs::canonical(pattern);
    folder = root / "doc";
    outside = root / "elsewhere";
    fs::create_directories(folder / "img");
    fs::create_directories(outside);
  }
  // Links are removed themselves and not followed, so the one to /dev/zero and those out of the
  // folder do no harm here.
  void TearDown() override { fs::remove_all(root); }

  void write(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void write(const fs::path &path, const Bytes &bytes) { write(path, asString(bytes)); }

  // Does no percent-encoding, so it suits plain names; the case with a space in its name spells
  // out %20 by hand.
  std::string urlOf(const fs::path &path) { return "file://" + path.string(); }

  // Takes the cache as it is at the time of the call, so a test that wants a smaller one must
  // replace the member first. The callback counts notices and checks that they arrive on the main
  // thread.
  std::shared_ptr<PageImages> makeLoader(PageImages::Limits limits = {}, bool cacheOnly = false) {
    PageImages::Options options;
    options.limits = limits;
    options.cache = cache;
    options.session = session;
    auto loader = PageImages::make(folder, cacheOnly, options);
    loader->setOnChange([this] {
      EXPECT_TRUE(dispatch::isMainThread());
      ++notices;
    });
    return loader;
  }

  // Asks for every URL, then runs the main queue until each has loaded or
  // failed.
  bool settle(PageImages &loader, const std::vector<std::string> &urls) {
    // The result is ignored: the call is made to start the load.
    for (const auto &url : urls) loader.loaded(url);
    // Looks into the cache directly, because asking the loader would start a new load for an
    // evicted image. The images must all be in the cache at the same moment, so a set larger than
    // the cache never settles. Gives false after 20 seconds.
    return dispatch::MainQueue::shared().runUntil(
        [&] {
          for (const auto &url : urls) {
            if (!loader.failed(url) && !cache->object(url)) return false;
          }
          return true;
        },
        20s);
  }

  // Lets pending notices arrive.
  void drainNotices() { dispatch::MainQueue::shared().runFor(250ms); }

  fs::path root, folder, outside;
  std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>();
  std::shared_ptr<net::Session> session = std::make_shared<net::Session>();
  // A plain int is enough, since the callback and the tests' reads both run on the main thread.
  int notices = 0;
};

}  // namespace

TEST_F(PageImagesTest, ResolvesReferencesInsideTheFolderOnly) {
  write(folder / "img" / "a b.png", png(2, 2));
  write(folder / "img" / "x.png", png(2, 2));
  write(outside / "secret.png", png(2, 2));
  // Two of these links lead out of the folder and one stays inside; following links is allowed as
  // long as the final target is inside.
  fs::create_directory_symlink(outside, folder / "out");
  fs::create_directory_symlink(folder / "img", folder / "pictures");
  fs::create_symlink(outside / "secret.png", folder / "leak.png");
  fs::create_symlink("/dev/zero", folder / "zero.png");
  auto loader = makeLoader();
  const std::string inFolder = urlOf(folder);
  struct Case {
    std::u16string source;
    std::optional<std::string> url;
  };
  // Surrounding white space is trimmed. Query and fragment are kept for web addresses and dropped
  // for files. "missing/x.png" still resolves: a reference is judged by where it leads, and a
  // missing file fails only when it is loaded.
  const Case cases[] = {
      {u"", std::nullopt},
      {u" \t ", std::nullopt},
      {u"HTTPS://Example.com/A.png", "HTTPS://Example.com/A.png"},
      {u" http://example.com/a.png?x=1#y\t", "http://example.com/a.png?x=1#y"},
      {u"ftp://example.com/a.png", std::nullopt},
      {u"data:image/png;base64,AAAA", std::nullopt},
      {u"file:///etc/passwd", std::nullopt},
      {u"mailto:someone@example.com", std::nullopt},
      {u"img/a%20b.png#frag", inFolder + "/img/a%20b.png"},
      {u"img/x.png?v=2", inFolder + "/img/x.png"},
      {u"./img/../img/x.png", inFolder + "/img/x.png"},
      {u"#top", inFolder + "/top"},
      {u"missing/x.png", inFolder + "/missing/x.png"},
      {(folder / "img" / "x.png").u16string(), inFolder + "/img/x.png"},
      // A link inside the folder is followed to its target.
      {u"pictures/x.png", inFolder + "/img/x.png"},
      // Everything that leads out of the folder is refused.
      {u"../x.png", std::nullopt},
      {u"img/../../elsewhere/secret.png", std::nullopt},
      {u"missing/../../x.png", std::nullopt},
      {u"/etc/passwd", std::nullopt},
      {u"out/secret.png", std::nullopt},
      {u"leak.png", std::nullopt},
      {u"zero.png", std::nullopt},
      {u".", std::nullopt},
      {u"a%00b.png", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.source.begin(), c.source.end()));
    EXPECT_EQ(loader->resolve(c.source), c.url);
  }

  // A folder reached through a link: references resolve in its target.
  fs::create_directory_symlink(folder, root / "doc-link");
  // The folder is given through a link, yet "../doc/img/x.png" is accepted, because it is taken
  // from the real folder and leads back into it.
  auto linked = PageImages::make(root / "doc-link", false, {{}, session, cache});
  EXPECT_EQ(linked->resolve(u"img/x.png"), inFolder + "/img/x.png");
  EXPECT_EQ(linked->resolve(u"../doc/img/x.png"), inFolder + "/img/x.png");
  EXPECT_EQ(linked->resolve(u"../elsewhere/secret.png"), std::nullopt);

  // Without a folder only the web resolves.
  auto web = PageImages::make(std::nullopt, false, {{}, session, cache});
  // Without a folder there is no inside, so even the absolute path of an existing file is refused.
  EXPECT_EQ(web->resolve(u"img/x.png"), std::nullopt);
  EXPECT_EQ(web->resolve((folder / "img" / "x.png").u16string()), std::nullopt);
  EXPECT_EQ(web->resolve(u"https://example.com/x.png"), "https://example.com/x.png");
}

TEST_F(PageImagesTest, DecodesRasterAndSvgFilesToBoundedBitmaps) {
  // size is the natural size the page lays out with; the pixel counts are those of the decoded
  // bitmap, which may be smaller or larger.
  struct Case {
    const char *name;
    std::string bytes;
    graphics::Size size;
    int pixelWidth, pixelHeight;
  };
  // The longer side of a bitmap is capped at 1800, so 2400 × 1200 becomes 1800 × 900. An SVG is
  // drawn at three times its size: 100 × 50 gives 300 × 150, while 1000 × 500 would give 3000 ×
  // 1500 and is capped at 1800 × 900.
  const Case cases[] = {
      {"small.png", asString(png(30, 20)), {30, 20}, 30, 20},
      {"wide.png", asString(png(2400, 1200)), {2400, 1200}, 1800, 900},
      // Orientation 6 turns the picture a quarter: its size is swapped.
      {"turned.jpg", asString(jpegWithOrientation(40, 20, 6)), {20, 40}, 20, 40},
      {"small.svg", svg(100, 50), {100, 50}, 300, 150},
      {"large.svg", svg(1000, 500), {1000, 500}, 1800, 900},
      {"declared.svg", "<?xml version='1.0'?>\n<!-- drawn -->\n<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                       "height='20'><rect width='10' height='20' fill='red'/></svg>",
       {10, 20}, 30, 60},
  };
  auto loader = makeLoader();
  std::vector<std::string> urls;
  for (const Case &c : cases) {
    write(folder / c.name, c.bytes);
    urls.push_back(*loader->resolve(std::u16string(c.name, c.name + strlen(c.name))));
  }
  ASSERT_TRUE(settle(*loader, urls));
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto loaded = loader->loaded(urls[i]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size.width, cases[i].size.width);
    EXPECT_EQ(loaded->size.height, cases[i].size.height);
    EXPECT_EQ(loaded->image.width(), cases[i].pixelWidth);
    EXPECT_EQ(loaded->image.height(), cases[i].pixelHeight);
    EXPECT_EQ(loader->naturalSize(urls[i])->width, cases[i].size.width);
  }
  // Pixel (150, 75) is the middle of the 300 × 150 bitmap and must be opaque red.
  EXPECT_EQ(loader->loaded(urls[3])->image.pixel(150, 75), 0xFFFF0000u);
  // Drawing reaches the bitmap through the flow's lookup.
  const ImageLookup &lookup = *loader;
  // Both ways must give the same shared object, not two decoded copies.
  EXPECT_EQ(lookup.loaded(urls[0]), loader->loaded(urls[0]));
}

// The page is sized from what the loader knows: nothing at first, the
// natural size once the notice came.
TEST_F(PageImagesTest, SizesThePageOnceLoaded) {
  write(folder / "img" / "a.png", png(300, 200));
  write(outside / "x.png", png(300, 200));
  auto document = MarkdownDocument::make(std::string(
      "![a](img/a.png)\n\n![x](../elsewhere/x.png)\n\n"
      "<img src=\"http://127.0.0.1:1/b.png\" width=\"120\" height=\"80\">\n"));
  const PageLayoutStyle style = test::readerStyle();
  auto loader = makeLoader();
  // The call itself starts the loads it needs, so the test waits for a notice instead of using
  // settle.
  auto [before, beforeURLs] = PageFlow::imageSizes(*document, style, loader.get());
  ASSERT_EQ(before.size(), 1u);  // only the one with both attributes
  EXPECT_EQ(before.begin()->second, (graphics::Size{120, 80}));
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return notices > 0; }, 20s));
  drainNotices();
  auto [after, afterURLs] = PageFlow::imageSizes(*document, style, loader.get());
  std::vector<std::string> urls;
  for (const auto &[node, url] : afterURLs) urls.push_back(url);
  std::sort(urls.begin(), urls.end());
  // The reference that leads out of the folder never gets a URL. The remote picture is gone as
  // well, along with the size from its attributes, as its address cannot be fetched.
  EXPECT_EQ(urls, std::vector<std::string>({urlOf(folder / "img" / "a.png")}));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.begin()->second, (graphics::Size{300, 200}));
}

TEST(PageImages, SvgIsKnownByItsFirst512Bytes) {
  // The whole tag start must lie within the limit: 508 spaces plus four characters end exactly at
  // byte 512, while with 509 the last letter is byte 513. Letter case and odd leading bytes do not
  // matter.
  const std::pair<std::string, bool> cases[] = {
      {"<svg width='1'/>", true},
      {"<?xml version='1.0'?><SVG>", true},
      {"\xff\xfe<sVg", true},
      {std::string(508, ' ') + "<svg", true},
      {std::string(509, ' ') + "<svg", false},
      {"<sv", false},
      {"\x89PNG", false},
  };
  for (const auto &[bytes, expected] : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    EXPECT_EQ(PageImages::isSVG(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), expected);
  }
}

TEST_F(PageImagesTest, RefusesWhatCannotBeDecodedSafely) {
  std::string lateSvg = std::string(600, ' ') + svg(10, 10);
  // The truncated PNG keeps 60 bytes, more than the 33 of signature and header, so its size is
  // readable but its picture data is cut off. The last file announces 81 million pixels.
  const std::pair<const char *, std::string> files[] = {
      {"noise.png", std::string(100, 'x')},
      {"empty.png", ""},
      {"truncated.png", asString(png(50, 50)).substr(0, 60)},
      // An svg element after the first 512 bytes is not taken for SVG.
      {"late.svg", lateSvg},
      {"broken.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10'"},
      // A header announcing more pixels than the cap is refused before any
      // decoding, even though the file's chunks are whole.
      {"huge.png", asString(pngAnnouncing(9000, 9000))},
  };
  auto loader = makeLoader();
  std::vector<std::string> urls;
  for (const auto &[name, bytes] : files) {
    write(folder / name, bytes);
    urls.push_back(*loader->resolve(std::u16string(name, name + strlen(name))));
  }
  ASSERT_TRUE(settle(*loader, urls));
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    EXPECT_TRUE(loader->failed(urls[i]));
    // A refused picture has no natural size either, even where its header states one, so the page
    // cannot reserve room for it.
    EXPECT_FALSE(loader->naturalSize(urls[i]));
  }
}

TEST_F(PageImagesTest, SvgReachesNothingOutsideItselfAndKeepsLinkContents) {
  write(folder / "red.png", png(4, 4));
  // Tries both spellings of the reference, an absolute file URL in href and a relative name in
  // xlink:href. The target exists, so an empty result is not due to a missing file.
  const std::string external = svg(20, 20,
                                   "<image width='20' height='20' href='" + urlOf(folder / "red.png") +
                                       "' xlink:href='red.png'/>");
  const std::string linked = svg(20, 20, "<a href='https://example.com'><rect width='20' height='20' fill='red'/></a>");
  write(folder / "red.svg", svg(20, 20));
  const std::string included = svg(20, 20,
                                   "<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' href='" +
                                       urlOf(folder / "red.svg") + "' parse='xml'/>");
  write(folder / "external.svg", external);
  write(folder / "linked.svg", linked);
  write(folder / "included.svg", included);
  auto loader = makeLoader();
  std::vector<std::string> urls = {*loader->resolve(u"external.svg"), *loader->resolve(u"linked.svg"),
                                   *loader->resolve(u"included.svg")};
  ASSERT_TRUE(settle(*loader, urls));
  // Entries 0 and 2 are the pictures with outside references. They still load, but the reference
  // draws nothing.
  for (size_t i : {0, 2}) {
    SCOPED_TRACE(urls[i]);
    auto outer = loader->loaded(urls[i]);
    ASSERT_TRUE(outer);
    // 20 × 20 is drawn as 60 × 60, so (30, 30) is the middle, where the included red would show.
    EXPECT_EQ(outer->image.pixel(30, 30), 0u);
  }
  auto inner = loader->loaded(urls[1]);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->image.pixel(30, 30), 0xFFFF0000u);
}

TEST_F(PageImagesTest, LocalFilesMustBeSmallRegularFilesInsideTheFolder) {
  write(folder / "ok.png", png(10, 10));
  write(folder / "big.png", png(400, 400, 0xFF123456));
  ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  write(outside / "secret.png", png(10, 10));
  write(folder / "swapped.png", png(10, 10));
  PageImages::Limits limits;
  // The limit is the exact size of ok.png, which shows that a file right at the limit is still
  // accepted.
  limits.maxFileBytes = fs::file_size(folder / "ok.png");
  // Makes sure the case means something: a picture of one colour compresses so well that its size
  // cannot be taken for granted.
  ASSERT_GT(fs::file_size(folder / "big.png"), limits.maxFileBytes);
  auto loader = makeLoader(limits);
  // Resolving checks the place and not the kind or size of a file, so the pipe and the folder get
  // URLs as well and must be refused on loading.
  const std::string ok = *loader->resolve(u"ok.png");
  const std::string big = *loader->resolve(u"big.png");
  const std::string pipe = *loader->resolve(u"pipe.png");
  const std::string folderItself = *loader->resolve(u"img");
  // Resolved while it was a file, then made a link that leads out.
  const std::string swapped = *loader->resolve(u"swapped.png");
  // The place has to be checked again on loading, since the answer given by resolve may be
  // outdated by then.
  fs::remove(folder / "swapped.png");
  fs::create_symlink(outside / "secret.png", folder / "swapped.png");
  // A URL this loader never made, pointing outside.
  const std::string foreign = urlOf(outside / "secret.png");

  std::vector<std::string> refused = {big, pipe, folderItself, swapped, foreign};
  // A device node, where the test may make one (the null device).
  if (mknod((folder / "device.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    // Making a device node usually needs root rights, so elsewhere this case is left out.
    refused.push_back(*loader->resolve(u"device.png"));
  }

  // The FIFO has no writer: reading it would block for ever.
  std::vector<std::string> all = refused;
  all.push_back(ok);
  // A load stuck on the pipe shows up as a timeout of settle and not as a hanging test.
  ASSERT_TRUE(settle(*loader, all));
  EXPECT_TRUE(loader->loaded(ok));
  for (const auto &url : refused) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(loader->failed(url));
  }
}

TEST_F(PageImagesTest, StatesAndTheCacheOnlyLoader) {
  LocalHttpServer server([](const std::string &path) {
    Reply reply;
    // The delay keeps the first load running while the second request for the same image comes in.
    reply.delay = 100ms;
    if (path == "/a.png") reply.body = asString(png(8, 8));
    else reply.status = 404;
    return reply;
  });
  auto loader = makeLoader();
  const std::string a = server.url("/a.png"), missing = server.url("/missing.png");
  EXPECT_FALSE(loader->loaded(a));
  EXPECT_FALSE(loader->loaded(a));  // still loading: nothing new starts
  EXPECT_FALSE(loader->naturalSize(a));
  ASSERT_TRUE(settle(*loader, {a, missing}));
  // The image was asked for three times, twice above and once by settle, but fetched once.
  EXPECT_EQ(server.requests("/a.png"), 1);
  EXPECT_NE(server.lastRequestHead().find("Accept: image/*"), std::string::npos);
  EXPECT_EQ(loader->naturalSize(a)->width, 8);
  drainNotices();
  // The two loads may share a notice or get one each, so the exact number is left open.
  EXPECT_GE(notices, 1);
  // A failed URL is never tried again, not even after the notice.
  EXPECT_TRUE(loader->failed(missing));
  EXPECT_FALSE(loader->loaded(missing));
  drainNotices();
  EXPECT_EQ(server.requests("/missing.png"), 1);

  // A cache-only loader answers from the cache and starts nothing.
  auto reader = makeLoader({}, true);
  // This loader has never fetched the image; it finds it in the cache it shares with the first
  // one.
  EXPECT_TRUE(reader->loaded(a));
  const std::string other = server.url("/other.png");
  EXPECT_FALSE(reader->loaded(other));
  EXPECT_FALSE(reader->naturalSize(other));
  drainNotices();
  EXPECT_EQ(server.requests("/other.png"), 0);
  // Not started is not the same as failed: a loader that may fetch could still load this image.
  EXPECT_FALSE(reader->failed(other));
}

TEST_F(PageImagesTest, RemoteImagesAreBoundedAndStayOnTheWeb) {
  write(folder / "local.png", png(4, 4));
  const std::string localFile = urlOf(folder / "local.png");
  LocalHttpServer server([&](const std::string &path) {
    Reply reply;
    if (path == "/ok.png") {
      reply.body = asString(png(8, 8));
    } else if (path == "/to-ok.png") {
      reply.status = 302;
      reply.headers = {"Location: /ok.png"};
    } else if (path == "/to-file.png") {
      reply.status = 302;
      // The target is a real picture inside the document's folder, so a refusal can only come from
      // the redirect leaving the web.
      reply.headers = {"Location: " + localFile};
    } else if (path == "/huge.png") {
      reply.body = asString(png(8, 8));
      reply.fillBytes = 64u * 1024 * 1024;
      // Without a declared length the size shows only as the bytes arrive, so the limit has to be
      // applied during the transfer.
      reply.declareLength = false;
    } else if (path == "/slow.png") {
      reply.body = asString(png(8, 8));
      // The server stalls for 20 seconds against a download timeout of 300 ms.
      reply.stall = 20s;
    } else if (path == "/not-an-image.png") {
      reply.body = "<html>hello</html>";
    } else {
      reply.status = 404;
    }
    return reply;
  });
  PageImages::Limits limits;
  limits.maxDownloadBytes = 64 * 1024;
  limits.downloadTimeout = 300ms;
  auto loader = makeLoader(limits);
  const std::string ok = server.url("/ok.png"), redirected = server.url("/to-ok.png");
  const std::vector<std::string> bad = {server.url("/to-file.png"), server.url("/huge.png"), server.url("/slow.png"),
                                        server.url("/missing.png"), server.url("/not-an-image.png"),
                                        "http://127.0.0.1:1/refused.png"};
  std::vector<std::string> all = bad;
  all.push_back(ok);
  all.push_back(redirected);
  ASSERT_TRUE(settle(*loader, all));
  EXPECT_TRUE(loader->loaded(ok));
  EXPECT_TRUE(loader->loaded(redirected));
  for (const auto &url : bad) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(loader->failed(url));
  }
  // The oversized body was cut off while it arrived.
  ASSERT_TRUE(server.waitUntilIdle());
  // The bound is far above the limit of 64 KiB because bytes already in socket buffers count as
  // sent. It still shows that the 64 MiB were not sent in full.
  EXPECT_LT(server.lastBodyBytesSent(), 32u * 1024 * 1024);
}

TEST_F(PageImagesTest, DownloadsPerDocumentAreCapped) {
  LocalHttpServer server([](const std::string &) {
    Reply reply;
    // Keeps the downloads overlapping, so that more than two at once would be noticed.
    reply.delay = 100ms;
    reply.body = asString(png(8, 8));
    return reply;
  });
  PageImages::Limits limits;
  limits.maxConcurrentDownloads = 2;
  // Seven images against a limit of five: the two left over are marked failed without a request to
  // the server.
  limits.maxDownloads = 5;
  auto loader = makeLoader(limits);
  std::vector<std::string> urls;
  for (int i = 0; i < 7; ++i) urls.push_back(server.url("/" + std::to_string(i) + ".png"));
  ASSERT_TRUE(settle(*loader, urls));
  int loaded = 0, failed = 0;
  for (const auto &url : urls) {
    loaded += loader->loaded(url) != nullptr;
    failed += loader->failed(url);
  }
  EXPECT_EQ(loaded, 5);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(server.requests(), 5);
  EXPECT_LE(server.mostAtOnce(), 2);
}

TEST(ImageCache, DropsTheLeastRecentlyUsedPastItsLimit) {
  // An entry costs four bytes for a pixel, so a side of 10 costs 400 and a side of 20 costs 1600.
  auto entry = [](int side) {
    return std::make_shared<const LoadedImage>(LoadedImage{
        {double(side), double(side)},
        graphics::Image::fromPremultipliedArgb(side, side, std::vector<uint32_t>(size_t(side) * side))});
  };
  ImageCache cache(3 * 400);  // three 10 × 10 bitmaps
  cache.setObject("a", entry(10));
  cache.setObject("b", entry(10));
  cache.setObject("c", entry(10));
  EXPECT_TRUE(cache.object("a"));  // now the most recent
  // A fourth entry would bring the cost to 1600 against the limit of 1200. Looking up "a" made "b"
  // the one unused for longest, so "b" goes.
  cache.setObject("d", entry(10));
  EXPECT_FALSE(cache.object("b"));
  EXPECT_TRUE(cache.object("a"));
  EXPECT_TRUE(cache.object("c"));
  EXPECT_TRUE(cache.object("d"));
  EXPECT_EQ(cache.totalCost(), 1200u);
  // Replacing an entry counts it once; one larger than the limit is not kept.
  cache.setObject("d", entry(10));
  EXPECT_EQ(cache.count(), 3u);
  // An entry of 1600 can never fit into 1200. Adding it pushes out the others and then itself, so
  // the cache ends up empty.
  cache.setObject("e", entry(20));
  EXPECT_FALSE(cache.object("e"));
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.totalCost(), 0u);
}

TEST_F(PageImagesTest, EvictedImagesKeepTheirSizeAndReloadWhenDrawn) {
  LocalHttpServer server([](const std::string &) {
    Reply reply;
    reply.body = asString(png(100, 100));
    return reply;
  });
  // Replaced before the loader is made, since the loader takes the cache it finds then. 40,000
  // bytes hold exactly one of these bitmaps.
  cache = std::make_shared<ImageCache>(100 * 100 * 4);  // one bitmap
  auto loader = makeLoader();
  const std::string a = server.url("/a.png"), b = server.url("/b.png");
  // Settled one after the other: the cache holds a single bitmap, so waiting for both at once
  // would never end well.
  ASSERT_TRUE(settle(*loader, {a}));
  ASSERT_TRUE(settle(*loader, {b}));
  EXPECT_FALSE(cache->object(a));
  // Sizing the page again does not reload it...
  ASSERT_TRUE(loader->naturalSize(a));
  EXPECT_EQ(loader->naturalSize(a)->width, 100);
  drainNotices();
  EXPECT_EQ(server.requests("/a.png"), 1);
  // ...drawing it does.
  EXPECT_FALSE(loader->loaded(a));
  // The request just above has already started the reload, so it is enough to wait for the image
  // to return to the cache.
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return cache->object(a) != nullptr; }, 20s));
  EXPECT_EQ(server.requests("/a.png"), 2);
}

TEST_F(PageImagesTest, NoticesAreCoalesced) {
  auto loader = makeLoader();
  std::vector<std::string> urls;
  for (int i = 0; i < 5; ++i) {
    std::string name = "p" + std::to_string(i) + ".png";
    write(folder / name, png(3, 3));
    urls.push_back(*loader->resolve(std::u16string(name.begin(), name.end())));
  }
  ASSERT_TRUE(settle(*loader, urls));
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return notices > 0; }, 5s));
  drainNotices();
  // Five loads give one notice, so the page is not laid out anew for every image.
  EXPECT_EQ(notices, 1);
  // A load finishing after the notice gives the next one.
  write(folder / "late.png", png(3, 3));
  ASSERT_TRUE(settle(*loader, {*loader->resolve(u"late.png")}));
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return notices > 1; }, 5s));
  drainNotices();
  EXPECT_EQ(notices, 2);

  // A loader that is gone sends nothing.
  write(folder / "orphan.png", png(3, 3));
  const std::string orphan = *loader->resolve(u"orphan.png");
  loader->loaded(orphan);
  // Drops the loader while its load may still be running; the callback must not be called after
  // that.
  loader.reset();
  // Runs the queue longer than drainNotices does, so a stray notice would have time to arrive.
  dispatch::MainQueue::shared().runFor(400ms);
  EXPECT_EQ(notices, 2);
}

// Sizing on one thread while drawing threads ask for the same images: each
// image is fetched once, and every thread ends up seeing it.
TEST_F(PageImagesTest, ManyThreadsAskingStartEachLoadOnce) {
  LocalHttpServer server([](const std::string &) {
    Reply reply;
    // Widens the time in which two threads could both find an image missing and both start it.
    reply.delay = 20ms;
    reply.body = asString(png(16, 16));
    return reply;
  });
  auto loader = makeLoader();
  std::vector<std::string> urls;
  for (int i = 0; i < 12; ++i) urls.push_back(server.url("/" + std::to_string(i) + ".png"));
  std::atomic<bool> stop{false};
  std::vector<std::thread> askers;
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    askers.emplace_back([&, t] {
      while (!stop) {
        for (const auto &url : urls) {
          // Half the threads ask for the bitmap and half for the size, so both calls compete for
          // the same URLs.
          if (t % 2) loader->loaded(url);
          else loader->naturalSize(url);
          loader->failed(url);
        }
      }
    });
  }
  // The result is kept and checked after the join. A failing ASSERT returns at once, and
  // destroying threads that were not joined would end the whole test program.
  const bool settled = settle(*loader, urls);
  stop = true;
  for (auto &t : askers) t.join();
  ASSERT_TRUE(settled);
  // One request for each of the 12 images, however often the six threads and settle asked.
  EXPECT_EQ(server.requests(), 12);
  for (const auto &url : urls) EXPECT_EQ(loader->naturalSize(url)->width, 16);
}
