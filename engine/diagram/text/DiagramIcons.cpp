/*
 * Turns icon names found in UTF-16 text into small alpha masks by way of two fixed tables: name to
 * symbol, then symbol to a font face and code point. The finding, the naming and the drawing are
 * separate calls, and none needs another to run first, since each builds the table, pattern or
 * fonts it uses on first use. Drawing asks the cache, then tries the glyph, then falls back to a
 * hand-drawn mark, so a missing font still leaves something to show. The lookup tables and the
 * pattern are only read once built; the loaded faces and the image cache change later, each under
 * its own mutex.
 */
#include "engine/diagram/text/DiagramIcons.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "engine/style/FontCatalog.h"
#include "platform/graphics/Context.h"
#include "platform/text/Font.h"

namespace lumard::DiagramIcons {

namespace {

// The values double as indexes into the file list and the font array of faceFont, so a new or
// reordered face must be changed there as well.
enum class Face { solid, regular, brands };

// One row of the drawing table. Two symbols may share a code point and differ by face: "bell.fill"
// and "bell" both use 0xF0F3, one solid and one regular.
struct SymbolGlyph {
  // A string literal, so it lives as long as the program; glyphOf keys its map with views of it
  // and copies nothing.
  const char *symbol;
  Face face;
  // Looked up in the font of `face` alone, with no search of the other two faces; a glyph absent
  // there makes glyphImage return nothing.
  char32_t codePoint;
};

// Each symbol drawn by one glyph: the regular face for the outlined
// symbols of the "-o" names, the brands face for the two logos.
constexpr SymbolGlyph kGlyphs[] = {
    {"car.fill", Face::solid, 0xF1B9},  // car
    {"gearshape.2.fill", Face::solid, 0xF085},  // gears
    {"gearshape.fill", Face::solid, 0xF013},  // gear
    {"server.rack", Face::solid, 0xF233},  // server
    {"cylinder.split.1x2.fill", Face::solid, 0xF1C0},  // database
    {"cylinder.split.1x2", Face::solid, 0xF1C0},  // database, as architecture diagrams name it
    {"circle.fill", Face::solid, 0xF111},  // circle
    {"circle", Face::regular, 0xF111},  // circle
    {"chevron.left.forwardslash.chevron.right", Face::solid, 0xF121},  // code
    {"c.circle", Face::solid, 0xF1F9},  // copyright
    {"bell.fill", Face::solid, 0xF0F3},  // bell
    {"bell", Face::regular, 0xF0F3},  // bell
    {"person.fill", Face::solid, 0xF007},  // user
    {"person", Face::regular, 0xF007},  // user
    {"person.3.fill", Face::solid, 0xF0C0},  // users
    {"person.crop.circle.fill", Face::solid, 0xF2BD},  // circle-user
    {"house.fill", Face::solid, 0xF015},  // house
    {"envelope.fill", Face::solid, 0xF0E0},  // envelope
    {"envelope", Face::regular, 0xF0E0},  // envelope
    {"phone.fill", Face::solid, 0xF095},  // phone
    {"iphone", Face::solid, 0xF3CE},  // mobile
    {"laptopcomputer", Face::solid, 0xF109},  // laptop
    {"desktopcomputer", Face::solid, 0xF390},  // desktop
    {"ipad", Face::solid, 0xF3FB},  // tablet
    {"cloud.fill", Face::solid, 0xF0C2},  // cloud
    {"cloud", Face::solid, 0xF0C2},  // cloud, as architecture diagrams name it
    {"icloud.and.arrow.up", Face::solid, 0xF0EE},  // cloud-arrow-up
    {"icloud.and.arrow.down", Face::solid, 0xF0ED},  // cloud-arrow-down
    {"arrow.down.circle", Face::solid, 0xF019},  // download
    {"arrow.up.circle", Face::solid, 0xF093},  // upload
    {"doc.fill", Face::solid, 0xF15B},  // file
    {"doc", Face::regular, 0xF15B},  // file
    {"doc.text.fill", Face::solid, 0xF15C},  // file-lines
    {"doc.text", Face::solid, 0xF1C9},  // file-code
    {"folder.fill", Face::solid, 0xF07B},  // folder
    {"folder", Face::solid, 0xF07C},  // folder-open
    {"lock.fill", Face::solid, 0xF023},  // lock
    {"lock.open.fill", Face::solid, 0xF09C},  // unlock
    {"key.fill", Face::solid, 0xF084},  // key
    {"shield.fill", Face::solid, 0xF132},  // shield
    {"checkmark", Face::solid, 0xF00C},  // check
    {"checkmark.circle.fill", Face::solid, 0xF058},  // circle-check
    {"xmark", Face::solid, 0xF00D},  // xmark
    {"xmark.circle.fill", Face::solid, 0xF057},  // circle-xmark
    {"plus", Face::solid, 0x2B},  // plus
    {"minus", Face::solid, 0xF068},  // minus
    {"magnifyingglass", Face::solid, 0xF002},  // magnifying-glass
    {"star.fill", Face::solid, 0xF005},  // star
    {"star", Face::regular, 0xF005},  // star
    {"heart.fill", Face::solid, 0xF004},  // heart
    {"heart", Face::regular, 0xF004},  // heart
    {"bubble.left.fill", Face::solid, 0xF075},  // comment
    {"bubble.left.and.bubble.right.fill", Face::solid, 0xF086},  // comments
    {"calendar", Face::solid, 0xF133},  // calendar
    {"clock", Face::regular, 0xF017},  // clock
    {"globe", Face::solid, 0xF0AC},  // globe
    {"wifi", Face::solid, 0xF1EB},  // wifi
    {"bolt.fill", Face::solid, 0xF0E7},  // bolt
    {"flame.fill", Face::solid, 0xF06D},  // fire
    {"flag.fill", Face::solid, 0xF024},  // flag
    {"tag.fill", Face::solid, 0xF02B},  // tag
    {"bookmark.fill", Face::solid, 0xF02E},  // bookmark
    {"book.fill", Face::solid, 0xF02D},  // book
    {"camera.fill", Face::solid, 0xF030},  // camera
    {"photo", Face::solid, 0xF03E},  // image
    {"music.note", Face::solid, 0xF001},  // music
    {"video.fill", Face::solid, 0xF03D},  // video
    {"play.fill", Face::solid, 0xF04B},  // play
    {"pause.fill", Face::solid, 0xF04C},  // pause
    {"stop.fill", Face::solid, 0xF04D},  // stop
    {"arrow.clockwise", Face::solid, 0xF01E},  // arrow-rotate-right
    {"arrow.triangle.2.circlepath", Face::solid, 0xF021},  // arrows-rotate
    {"repeat", Face::solid, 0xF363},  // repeat
    {"shuffle", Face::solid, 0xF074},  // shuffle
    {"arrow.right", Face::solid, 0xF061},  // arrow-right
    {"arrow.left", Face::solid, 0xF060},  // arrow-left
    {"arrow.up", Face::solid, 0xF062},  // arrow-up
    {"arrow.down", Face::solid, 0xF063},  // arrow-down
    {"link", Face::solid, 0xF0C1},  // link
    {"arrow.up.right.square", Face::solid, 0xF08E},  // arrow-up-right-from-square
    {"square.and.arrow.up", Face::solid, 0xF064},  // share
    {"trash.fill", Face::solid, 0xF1F8},  // trash
    {"trash", Face::regular, 0xF2ED},  // trash-can
    {"pencil", Face::solid, 0xF303},  // pencil
    {"square.and.pencil", Face::solid, 0xF044},  // pen-to-square
    {"square.and.arrow.down", Face::solid, 0xF0C7},  // floppy-disk
    {"printer.fill", Face::solid, 0xF02F},  // print
    {"cart.fill", Face::solid, 0xF07A},  // cart-shopping
    {"creditcard.fill", Face::solid, 0xF09D},  // credit-card
    {"banknote", Face::solid, 0xF0D6},  // money-bill
    {"dollarsign.circle", Face::solid, 0x24},  // dollar-sign
    {"building.columns.fill", Face::solid, 0xF19C},  // building-columns
    {"building.2.fill", Face::solid, 0xF1AD},  // building
    {"building.2", Face::solid, 0xF275},  // industry
    {"truck.box.fill", Face::solid, 0xF0D1},  // truck
    {"airplane", Face::solid, 0xF072},  // plane
    {"ferry.fill", Face::solid, 0xF21A},  // ship
    {"bicycle", Face::solid, 0xF206},  // bicycle
    {"bus.fill", Face::solid, 0xF207},  // bus
    {"tram.fill", Face::solid, 0xF238},  // train
    {"paperplane.fill", Face::solid, 0xF1D8},  // paper-plane
    {"map.fill", Face::solid, 0xF279},  // map
    {"mappin", Face::solid, 0xF3C5},  // location-dot
    {"safari", Face::solid, 0xF14E},  // compass
    {"square.grid.3x1.below.line.grid.1x2", Face::solid, 0xF0E8},  // sitemap
    {"network", Face::solid, 0xF6FF},  // network-wired
    {"terminal.fill", Face::solid, 0xF120},  // terminal
    {"ladybug.fill", Face::solid, 0xF188},  // bug
    {"wrench.fill", Face::solid, 0xF0AD},  // wrench
    {"wrench.and.screwdriver.fill", Face::solid, 0xF7D9},  // screwdriver-wrench
    {"hammer.fill", Face::solid, 0xF6E3},  // hammer
    {"cube.fill", Face::solid, 0xF1B2},  // cube
    {"shippingbox.fill", Face::solid, 0xF466},  // box
    {"archivebox.fill", Face::solid, 0xF187},  // box-archive
    {"tray.fill", Face::solid, 0xF01C},  // inbox
    {"list.bullet", Face::solid, 0xF03A},  // list
    {"tablecells", Face::solid, 0xF0CE},  // table
    {"chart.bar.fill", Face::solid, 0xF080},  // chart-bar
    {"chart.line.uptrend.xyaxis", Face::solid, 0xF201},  // chart-line
    {"chart.pie.fill", Face::solid, 0xF200},  // chart-pie
    {"info", Face::solid, 0xF129},  // info
    {"info.circle.fill", Face::solid, 0xF05A},  // circle-info
    {"questionmark", Face::solid, 0x3F},  // question
    {"questionmark.circle.fill", Face::solid, 0xF059},  // circle-question
    {"exclamationmark", Face::solid, 0x21},  // exclamation
    {"exclamationmark.triangle.fill", Face::solid, 0xF071},  // triangle-exclamation
    {"nosign", Face::solid, 0xF05E},  // ban
    {"power", Face::solid, 0xF011},  // power-off
    {"rectangle.portrait.and.arrow.right", Face::solid, 0xF090},  // arrow-right-to-bracket
    {"eye.fill", Face::solid, 0xF06E},  // eye
    {"eye.slash.fill", Face::solid, 0xF070},  // eye-slash
    {"cpu", Face::solid, 0xF2DB},  // microchip
    {"memorychip", Face::solid, 0xF538},  // memory
    {"internaldrive.fill", Face::solid, 0xF0A0},  // hard-drive
    {"internaldrive", Face::solid, 0xF0A0},  // hard-drive, as architecture diagrams name it
    {"keyboard", Face::solid, 0xF11C},  // keyboard
    {"computermouse.fill", Face::solid, 0xF8CC},  // computer-mouse
    {"headphones", Face::solid, 0xF025},  // headphones
    {"mic.fill", Face::solid, 0xF130},  // microphone
    {"lightbulb.fill", Face::solid, 0xF0EB},  // lightbulb
    {"lightbulb", Face::regular, 0xF0EB},  // lightbulb
    {"graduationcap.fill", Face::solid, 0xF19D},  // graduation-cap
    {"brain", Face::solid, 0xF5DC},  // brain
    {"leaf.fill", Face::solid, 0xF06C},  // leaf
    {"tree.fill", Face::solid, 0xF1BB},  // tree
    {"sun.max.fill", Face::solid, 0xF185},  // sun
    {"moon.fill", Face::solid, 0xF186},  // moon
    {"snowflake", Face::solid, 0xF2DC},  // snowflake
    {"umbrella.fill", Face::solid, 0xF0E9},  // umbrella
    {"cup.and.saucer.fill", Face::solid, 0xF0F4},  // mug-saucer
    {"gift.fill", Face::solid, 0xF06B},  // gift
    {"trophy.fill", Face::solid, 0xF091},  // trophy
    {"flask.fill", Face::solid, 0xF0C3},  // flask
    {"stethoscope", Face::solid, 0xF0F1},  // stethoscope
    {"cross.case.fill", Face::solid, 0xF0FA},  // suitcase-medical
    {"cross.fill", Face::solid, 0xF0F8},  // hospital
    {"pawprint.fill", Face::solid, 0xF1B0},  // paw
    {"arrow.triangle.branch", Face::solid, 0xF126},  // code-branch
    {"apple.logo", Face::brands, 0xF179},  // apple
    {"bird.fill", Face::brands, 0xF099},  // twitter
    {"dot.radiowaves.up.forward", Face::solid, 0xF09E},  // rss
    {"at", Face::solid, 0x40},  // at
    {"number", Face::solid, 0x23},  // hashtag
    {"circle.dotted", Face::solid, 0xF110},  // spinner
    {"circle.dashed", Face::solid, 0xF1CE},  // circle-notch
    {"square.fill", Face::solid, 0xF0C8},  // square
    {"square", Face::regular, 0xF0C8},  // square
    {"ellipsis", Face::solid, 0xF141},  // ellipsis
    {"line.3.horizontal", Face::solid, 0xF0C9},  // bars
    {"line.3.horizontal.decrease", Face::solid, 0xF0B0},  // filter
    {"arrow.up.arrow.down", Face::solid, 0xF0DC},  // sort
    {"arrow.left.arrow.right", Face::solid, 0xF0EC},  // arrow-right-arrow-left
    {"arrow.left.and.right", Face::solid, 0xF07E},  // arrows-left-right
    {"lifepreserver.fill", Face::solid, 0xF1CD},  // life-ring
    {"ferry", Face::solid, 0xF13D},  // anchor
    {"bolt.horizontal", Face::solid, 0xF076},  // magnet
    {"puzzlepiece.fill", Face::solid, 0xF12E},  // puzzle-piece
    {"gamecontroller.fill", Face::solid, 0xF11B},  // gamepad
    {"megaphone.fill", Face::solid, 0xF0A1},  // bullhorn
    {"hands.clap.fill", Face::solid, 0xF2B5},  // handshake
    {"hand.thumbsup.fill", Face::solid, 0xF164},  // thumbs-up
    {"hand.thumbsdown.fill", Face::solid, 0xF165},  // thumbs-down
    {"face.smiling", Face::solid, 0xF118},  // face-smile
    {"person.text.rectangle", Face::solid, 0xF2C2},  // id-card
    {"book.closed.fill", Face::solid, 0xF2B9},  // address-book
};

// Icon names (without prefix, lower case) and their symbols.
constexpr std::pair<std::string_view, std::string_view> kNames[] = {
    {"car", "car.fill"},
    {"cogs", "gearshape.2.fill"}, {"gears", "gearshape.2.fill"},
    {"cog", "gearshape.fill"}, {"gear", "gearshape.fill"},
    {"server", "server.rack"},
    {"database", "cylinder.split.1x2.fill"},
    {"circle", "circle.fill"},
    {"circle-o", "circle"},
    {"code", "chevron.left.forwardslash.chevron.right"}, {"github", "chevron.left.forwardslash.chevron.right"},
    {"creative-commons", "c.circle"},
    {"bell", "bell.fill"},
    {"bell-o", "bell"},
    {"user", "person.fill"},
    {"user-o", "person"},
    {"users", "person.3.fill"},
    {"user-circle", "person.crop.circle.fill"},
    {"home", "house.fill"}, {"house", "house.fill"},
    {"envelope", "envelope.fill"},
    {"envelope-o", "envelope"},
    {"phone", "phone.fill"},
    {"mobile", "iphone"},
    {"laptop", "laptopcomputer"},
    {"desktop", "desktopcomputer"},
    {"tablet", "ipad"},
    {"cloud", "cloud.fill"},
    {"cloud-upload", "icloud.and.arrow.up"},
    {"cloud-download", "icloud.and.arrow.down"},
    {"download", "arrow.down.circle"},
    {"upload", "arrow.up.circle"},
    {"file", "doc.fill"},
    {"file-o", "doc"},
    {"file-text", "doc.text.fill"},
    {"file-code", "doc.text"},
    {"folder", "folder.fill"},
    {"folder-open", "folder"},
    {"lock", "lock.fill"},
    {"unlock", "lock.open.fill"},
    {"key", "key.fill"},
    {"shield", "shield.fill"},
    {"check", "checkmark"},
    {"check-circle", "checkmark.circle.fill"},
    {"times", "xmark"}, {"xmark", "xmark"}, {"close", "xmark"},
    {"times-circle", "xmark.circle.fill"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"search", "magnifyingglass"}, {"magnifying-glass", "magnifyingglass"},
    {"star", "star.fill"},
    {"star-o", "star"},
    {"heart", "heart.fill"},
    {"heart-o", "heart"},
    {"comment", "bubble.left.fill"},
    {"comments", "bubble.left.and.bubble.right.fill"},
    {"calendar", "calendar"},
    {"clock", "clock"}, {"clock-o", "clock"},
    {"globe", "globe"},
    {"wifi", "wifi"},
    {"bolt", "bolt.fill"},
    {"fire", "flame.fill"},
    {"flag", "flag.fill"},
    {"tag", "tag.fill"}, {"tags", "tag.fill"},
    {"bookmark", "bookmark.fill"},
    {"book", "book.fill"},
    {"camera", "camera.fill"},
    {"image", "photo"}, {"picture-o", "photo"},
    {"music", "music.note"},
    {"video", "video.fill"}, {"video-camera", "video.fill"},
    {"play", "play.fill"},
    {"pause", "pause.fill"},
    {"stop", "stop.fill"},
    {"refresh", "arrow.clockwise"},
    {"sync", "arrow.triangle.2.circlepath"},
    {"repeat", "repeat"},
    {"random", "shuffle"},
    {"arrow-right", "arrow.right"},
    {"arrow-left", "arrow.left"},
    {"arrow-up", "arrow.up"},
    {"arrow-down", "arrow.down"},
    {"link", "link"}, {"chain", "link"},
    {"external-link", "arrow.up.right.square"},
    {"share", "square.and.arrow.up"},
    {"trash", "trash.fill"},
    {"trash-o", "trash"},
    {"pencil", "pencil"},
    {"edit", "square.and.pencil"},
    {"save", "square.and.arrow.down"},
    {"print", "printer.fill"},
    {"shopping-cart", "cart.fill"}, {"cart-shopping", "cart.fill"},
    {"credit-card", "creditcard.fill"},
    {"money", "banknote"},
    {"dollar", "dollarsign.circle"},
    {"bank", "building.columns.fill"}, {"university", "building.columns.fill"},
    {"building", "building.2.fill"},
    {"industry", "building.2"},
    {"truck", "truck.box.fill"},
    {"plane", "airplane"},
    {"ship", "ferry.fill"},
    {"bicycle", "bicycle"},
    {"bus", "bus.fill"},
    {"train", "tram.fill"},
    {"rocket", "paperplane.fill"}, {"paper-plane", "paperplane.fill"},
    {"map", "map.fill"},
    {"map-marker", "mappin"}, {"location-dot", "mappin"},
    {"compass", "safari"},
    {"sitemap", "square.grid.3x1.below.line.grid.1x2"},
    {"network-wired", "network"},
    {"terminal", "terminal.fill"},
    {"bug", "ladybug.fill"},
    {"wrench", "wrench.fill"},
    {"tools", "wrench.and.screwdriver.fill"}, {"screwdriver-wrench", "wrench.and.screwdriver.fill"},
    {"hammer", "hammer.fill"},
    {"cube", "cube.fill"},
    {"cubes", "shippingbox.fill"}, {"box", "shippingbox.fill"},
    {"archive", "archivebox.fill"},
    {"inbox", "tray.fill"},
    {"list", "list.bullet"},
    {"table", "tablecells"},
    {"chart-bar", "chart.bar.fill"}, {"bar-chart", "chart.bar.fill"},
    {"chart-line", "chart.line.uptrend.xyaxis"}, {"line-chart", "chart.line.uptrend.xyaxis"},
    {"chart-pie", "chart.pie.fill"}, {"pie-chart", "chart.pie.fill"},
    {"info", "info"},
    {"info-circle", "info.circle.fill"},
    {"question", "questionmark"},
    {"question-circle", "questionmark.circle.fill"},
    {"exclamation", "exclamationmark"},
    {"exclamation-triangle", "exclamationmark.triangle.fill"}, {"warning", "exclamationmark.triangle.fill"},
    {"ban", "nosign"},
    {"power-off", "power"},
    {"sign-in", "rectangle.portrait.and.arrow.right"}, {"sign-out", "rectangle.portrait.and.arrow.right"},
    {"eye", "eye.fill"},
    {"eye-slash", "eye.slash.fill"},
    {"microchip", "cpu"}, {"robot", "cpu"},
    {"memory", "memorychip"},
    {"hdd", "internaldrive.fill"}, {"hard-drive", "internaldrive.fill"},
    {"keyboard", "keyboard"},
    {"mouse", "computermouse.fill"},
    {"headphones", "headphones"},
    {"microphone", "mic.fill"},
    {"lightbulb", "lightbulb.fill"},
    {"lightbulb-o", "lightbulb"},
    {"graduation-cap", "graduationcap.fill"},
    {"brain", "brain"},
    {"leaf", "leaf.fill"},
    {"tree", "tree.fill"},
    {"sun", "sun.max.fill"},
    {"moon", "moon.fill"},
    {"snowflake", "snowflake"},
    {"umbrella", "umbrella.fill"},
    {"coffee", "cup.and.saucer.fill"},
    {"gift", "gift.fill"},
    {"trophy", "trophy.fill"},
    {"flask", "flask.fill"},
    {"stethoscope", "stethoscope"},
    {"medkit", "cross.case.fill"}, {"ambulance", "cross.case.fill"},
    {"hospital", "cross.fill"},
    {"paw", "pawprint.fill"},
    {"git", "arrow.triangle.branch"}, {"code-branch", "arrow.triangle.branch"}, {"code-fork", "arrow.triangle.branch"},
    {"apple", "apple.logo"},
    {"twitter", "bird.fill"},
    {"rss", "dot.radiowaves.up.forward"},
    {"at", "at"},
    {"hashtag", "number"},
    {"spinner", "circle.dotted"},
    {"circle-notch", "circle.dashed"},
    {"square", "square.fill"},
    {"square-o", "square"},
    {"ellipsis-h", "ellipsis"}, {"ellipsis", "ellipsis"},
    {"bars", "line.3.horizontal"},
    {"filter", "line.3.horizontal.decrease"},
    {"sort", "arrow.up.arrow.down"},
    {"exchange", "arrow.left.arrow.right"},
    {"arrows-h", "arrow.left.and.right"},
    {"life-ring", "lifepreserver.fill"},
    {"anchor", "ferry"},
    {"magnet", "bolt.horizontal"},
    {"puzzle-piece", "puzzlepiece.fill"},
    {"gamepad", "gamecontroller.fill"},
    {"bullhorn", "megaphone.fill"},
    {"handshake", "hands.clap.fill"},
    {"thumbs-up", "hand.thumbsup.fill"},
    {"thumbs-down", "hand.thumbsdown.fill"},
    {"smile", "face.smiling"},
    {"id-card", "person.text.rectangle"},
    {"address-book", "book.closed.fill"},
};

// Built on the first call, with initialization that is safe across threads, then only read. Keys
// and values are views of the literals in kNames. If a name were listed twice the first row would
// win, as building a map from a range does not overwrite.
const std::unordered_map<std::string_view, std::string_view> &nameTable() {
  static const std::unordered_map<std::string_view, std::string_view> table(std::begin(kNames), std::end(kNames));
  return table;
}

// Finds a symbol's row, or null when the table has none. The pointers aim into kGlyphs, which is
// static, so they stay valid for good. The symbol given for unknown names has no row on purpose of
// the lookup: it comes back null and image then draws the question mark by hand.
const SymbolGlyph *glyphOf(std::string_view symbol) {
  static const std::unordered_map<std::string_view, const SymbolGlyph *> table = [] {
    std::unordered_map<std::string_view, const SymbolGlyph *> out;
    // On a repeated symbol emplace keeps the earlier row, so order in kGlyphs matters for
    // duplicates.
    for (const SymbolGlyph &g : kGlyphs) out.emplace(g.symbol, &g);
    return out;
  }();
  auto found = table.find(symbol);
  return found == table.end() ? nullptr : found->second;
}

// The compiled pattern, shared by every call. An ICU pattern does not change once compiled, so
// threads can use it together; the state of a search sits in the matcher that each call of matches
// makes for itself.
const icu::RegexPattern *pattern() {
  static const std::unique_ptr<icu::RegexPattern> compiled = [] {
    UErrorCode status = U_ZERO_ERROR;
    // ICU hands over ownership of the compiled pattern, hence the unique_ptr, which also frees it
    // if the status reports an error.
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString(u"\\bfa[bsrlkd]?:(?:fa-)?[a-z0-9][a-z0-9-]*"), UREGEX_CASE_INSENSITIVE, status));
    // A failed compile is remembered as null and not tried again; matches then reports no icons at
    // all.
    return U_SUCCESS(status) ? std::move(p) : nullptr;
  }();
  return compiled.get();
}

// The three faces, read once per fonts folder.
struct Faces {
  // Guards all the members below, both while the files are read and while a font is copied out.
  std::mutex lock;
  // The folder the current fonts came from, compared on each request to notice a change.
  std::string folder;
  // Set after the first attempt, whether or not any file could be read, so a missing font is not
  // looked for again on each icon.
  bool loaded = false;
  // Indexed by Face; empty where there is no folder or the file gave no font.
  std::optional<text::Font> faces[3];
};

// Returns the font of one face, reading all three when none were read yet or the folder has
// changed. The result is a copy, so the caller goes on using it after the lock is released, even
// if another thread reloads the faces meanwhile.
std::optional<text::Font> faceFont(Face face) {
  static Faces faces;
  // Asked for on each call and before the lock is taken, so the mutex is not held during the
  // directory lookup.
  const std::string dir = folder();
  std::lock_guard guard(faces.lock);
  if (!faces.loaded || faces.folder != dir) {
    faces.folder = dir;
    faces.loaded = true;
    // In the order of Face: solid, regular, brands.
    static constexpr const char *files[] = {"fa-solid-900.ttf", "fa-regular-400.ttf", "fa-brands-400.ttf"};
    // Without a folder the faces are cleared rather than read, as an empty prefix would turn the
    // path into "/fa-solid-900.ttf" at the root. The size 16 is only a starting one; glyphImage
    // derives the size it needs from it.
    for (int i = 0; i < 3; ++i)
      faces.faces[i] = dir.empty() ? std::nullopt : text::Font::fromFile(dir + "/" + files[i], 16);
  }
  return faces.faces[int(face)];
}

// Shortest decimal that reads back as `size`, always with a fraction.
std::string sizeKey(double size) {
  // The shortest form of a double takes far fewer than 64 characters, so the buffer has room to
  // spare.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, size);
  // On an error the text is left empty instead of taking characters that were never written.
  std::string out(buffer, error == std::errc() ? end : buffer);
  // 16 prints as "16" and becomes "16.0", while "12.5" and "1e-05" stay as they are. The "n" in
  // the search catches "inf" and "nan", which must not gain a fraction.
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

// Both drawing functions scale by this, so a glyph and the unknown mark of the same size come out
// equally sharp and equally high.
constexpr double pixelsPerPoint = 2;

// A glyph in the em box of its face: `size` points high, as wide as the
// glyph's advance, the baseline an eighth of the em above the bottom (the
// faces draw their icons from -64 to 448 of 512 units).
std::optional<graphics::Image> glyphImage(const SymbolGlyph &symbol, double size) {
  // An empty result at any step here, from font to glyph to bitmap, is not an error for the
  // caller: image answers it with the unknown mark.
  std::optional<text::Font> base = faceFont(symbol.face);
  if (!base) return std::nullopt;
  // Working in pixels from here on: a size of 16 points makes a font of 32 pixels.
  const text::Font font = base->withSize(size * pixelsPerPoint);
  const std::optional<text::Glyph> glyph = font.glyph(symbol.codePoint);
  if (!glyph) return std::nullopt;
  // Rounded up so that a fractional edge is not cut off: 12.3 points give 24.6 pixels and a bitmap
  // 25 high. The floor of 1 keeps a glyph with no advance from asking for a bitmap of zero width.
  const int width = std::max(1, int(std::ceil(font.advance(*glyph)))), height = int(std::ceil(font.size()));
  std::optional<graphics::BitmapContext> context = graphics::BitmapContext::create(width, height);
  if (!context) return std::nullopt;
  // Lifts the baseline so that the part of the icon below it stays inside the bitmap. At 32 pixels
  // the shift is 4: units -64 to 448 of 512 scale to -4 to 28 and land on 0 to 32.
  context->translate(0, font.size() / 8);
  // Opaque black, since only the coverage matters in a mask; the colour comes from the text it is
  // drawn with.
  context->setFillColor(graphics::Color{0, 0, 0, 1});
  // The non-zero rule fits font outlines, where overlapping contours wound the same way stay
  // filled and inner contours wound the other way become holes.
  context->fill(font.outline(*glyph), graphics::FillRule::nonZero);
  return context->takeImage();
}

// A dashed rounded square with a question mark, drawn for unknown names.
std::optional<graphics::Image> unknownImage(double size) {
  // Every measure below is a fraction of this pixel size, so the mark keeps its proportions. The
  // numbers given here are for 16 points, which make 32 pixels.
  const double s = size * pixelsPerPoint;
  const int side = std::max(1, int(std::ceil(s)));
  std::optional<graphics::BitmapContext> context = graphics::BitmapContext::create(side, side);
  if (!context) return std::nullopt;
  // About 2.3 pixels here. The floor of half a pixel takes over below 7 pixels, that is 3.5
  // points, where the frame would otherwise fade out.
  const double line = std::max(s / 14, 0.5);
  context->setStrokeColor(graphics::Color{0, 0, 0, 1});
  context->setLineWidth(line);
  // Butt caps end each dash at its exact length. Round ones would add half a line width at both
  // ends, and as the gaps are just one line width wide at this size, the frame would close into a
  // solid line.
  context->setLineCap(graphics::LineCap::butt);
  // Dashes of about 3.6 pixels with gaps of about 2.3.
  context->setLineDash(0, {s / 9, s / 14});
  // Inset by a whole line width. The stroke runs centred on this edge and reaches half a width
  // outward, so it keeps clear of the bitmap's border by the other half.
  const graphics::Rect box{{line, line}, {s - 2 * line, s - 2 * line}};
  context->stroke(graphics::Path::roundedRect(box, s / 7, s / 7));
  // The mark, in y-up space: a hook over a stem, and a dot.
  context->setLineDash(0, {});
  // The dash pattern had to go first, or the hook would be broken up like the frame. Round caps
  // soften the two open ends of the mark.
  context->setLineCap(graphics::LineCap::round);
  context->setLineWidth(s / 10);
  graphics::Path hook;
  // Three quarters of a circle, from the left over the top and the right to the bottom. The centre
  // is at (16, 19.84) and the radius 4.48, so the arc ends at (16, 15.36), straight above the
  // stem.
  hook.addArc({s / 2, s * 0.62}, s * 0.14, M_PI, -M_PI / 2, true);
  hook.lineTo({s / 2, s * 0.38});
  context->stroke(hook);
  // The rectangle starts half a dot left of the middle, which centres the dot under the stem: from
  // 14 to 18 across and from 6.4 to 10.4 up.
  context->fill(graphics::Path::ellipse({{s / 2 - s / 16, s * 0.2}, {s / 8, s / 8}}), graphics::FillRule::nonZero);
  return context->takeImage();
}

// The masks made so far, shared by all threads.
struct ImageCache {
  // Held for lookups and stores only, not while an image is drawn.
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<const graphics::Image>> images;
};

// Created on first use, so the cache is ready even if an icon is asked for while other statics are
// still being set up.
ImageCache &imageCache() {
  static ImageCache cache;
  return cache;
}

}  // namespace

// Ranges are a start and a length in UTF-16 units, the units ICU counts in, so they index `text`
// directly. They come in ascending order and do not overlap, as each search goes on from the end
// of the last match.
std::vector<text::TextRange> matches(std::u16string_view text) {
  std::vector<text::TextRange> out;
  const icu::RegexPattern *p = pattern();
  // ICU counts in 32-bit signed integers, so a longer text is refused here before the cast below
  // could overflow.
  if (!p || text.empty() || text.size() > size_t(INT32_MAX)) return out;
  // Aliases the caller's characters without copying them; `false` says that they need not end in a
  // zero. The matcher refers to this string, which must therefore be a local that outlives it, not
  // a temporary.
  const icu::UnicodeString subject(false, text.data(), int32_t(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(p->matcher(subject, status));
  if (U_FAILURE(status)) return out;
  // An error during the search ends the loop, and the matches found before it are still returned.
  while (matcher->find(status) && U_SUCCESS(status)) {
    const int32_t start = matcher->start(status), end = matcher->end(status);
    if (U_FAILURE(status)) break;
    // The end becomes a length: in "a fa:fa-car b" the match runs from 2 to 11 and is stored as
    // {2, 9}.
    out.push_back({start, end - start});
  }
  return out;
}

// Takes the name apart at the first colon and looks up what follows. "fas:fa-User" gives
// "fa-User", then "fa-user", then "user", and so "person.fill". Whatever does not fit ends as the
// unknown symbol, so callers need no error path.
std::string symbol(std::string_view name) {
  const size_t colon = name.find(':');
  // No colon, nothing before it or nothing after it. An empty name has no colon and leaves here
  // too.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::string(unknownSymbol);
  // As written: "FA:" does not name the set here, though the matcher finds it.
  if (name.substr(0, 2) != "fa") return std::string(unknownSymbol);
  // Characters between "fa" and the colon play no part in the lookup: the face is decided by the
  // symbol's row in kGlyphs, not by the style letter.
  std::string rest(name.substr(colon + 1));
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // bytes outside ASCII.
  for (char &c : rest) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Done after lowering the case, so "FA-" is removed as well. A name that is nothing but "fa-"
  // becomes empty and is not found.
  if (rest.rfind("fa-", 0) == 0) rest.erase(0, 3);
  auto found = nameTable().find(rest);
  return std::string(found == nameTable().end() ? unknownSymbol : found->second);
}

// Looks in the cache, draws on a miss and stores the result. The lock is taken twice, briefly,
// with the drawing in between, so a slow glyph does not hold up other threads. Two threads may
// then draw the same mask at once; both results are valid and the later store replaces the
// earlier.
std::shared_ptr<const graphics::Image> image(std::string_view symbol, double size) {
  // Infinity has to be refused before the cap below would turn it into an ordinary size; NaN would
  // slip through the comparison alone.
  if (!std::isfinite(size) || size <= 0) return nullptr;
  // Capped before the key is made, so 300 and 1000 points share the one entry for 256, and no
  // bitmap is higher than 512 pixels.
  size = std::min(size, maxSize);
  const std::string key = std::string(symbol) + "@" + sizeKey(size);
  ImageCache &cache = imageCache();
  {
    // The scope ends before the drawing starts. The mutex is not recursive, so the second guard
    // further down relies on this one being gone.
    std::lock_guard guard(cache.lock);
    auto found = cache.images.find(key);
    if (found != cache.images.end()) return found->second;
  }
  const SymbolGlyph *glyph = glyphOf(symbol);
  std::optional<graphics::Image> made = glyph ? glyphImage(*glyph, size) : std::nullopt;
  // Covers a symbol without a row as well as a font or glyph that is missing. The mark is stored
  // under the symbol asked for, so repeated requests do not draw it again.
  if (!made || made->isNull()) made = unknownImage(size);
  // Nothing is stored here, so the next call tries afresh.
  if (!made || made->isNull()) return nullptr;
  auto shared = std::make_shared<const graphics::Image>(std::move(*made));
  std::lock_guard guard(cache.lock);
  // Checked before the insert, so the map never holds more than the limit: a store that finds 512
  // entries leaves just its own.
  if (cache.images.size() >= cacheLimit) cache.images.clear();
  cache.images.insert_or_assign(key, shared);
  return shared;
}

// A copy of the symbol column of kGlyphs, made once. The reference stays valid for the rest of the
// program and its contents do not change.
const std::vector<std::string> &symbols() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const SymbolGlyph &g : kGlyphs) out.emplace_back(g.symbol);
    return out;
  }();
  return all;
}

// Steps up from the fonts directory and down again: "/app/Fonts" gives "/app/Icons/FontAwesome".
// Only the path is put together; whether it exists shows when faceFont reads the files.
std::string folder() {
  const std::optional<std::string> fonts = FontCatalog::directory();
  if (!fonts) return {};
  return (std::filesystem::path(*fonts).parent_path() / "Icons" / "FontAwesome").string();
}

// Takes the lock because a store in another thread may be changing the map; the number can be out
// of date as soon as it is returned.
size_t cachedCount() {
  ImageCache &cache = imageCache();
  std::lock_guard guard(cache.lock);
  return cache.images.size();
}

}  // namespace lumard::DiagramIcons
