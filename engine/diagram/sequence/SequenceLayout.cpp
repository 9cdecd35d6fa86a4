// Laying out a sequence diagram: participants and boxes read first, the
// columns pushed apart by what stands between them, then one pass down the
// rows, then the items assembled in drawing order.
#include "engine/diagram/sequence/SequenceLayout.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/TextBacking.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "platform/unicode/Utf.h"

namespace lumard::SequenceLayout {

namespace {

using graphics::Color;
using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum ElementKind : uint8_t { participant, message, note, activation, fragmentStart, section, fragmentEnd, box, destroy };

enum MessageFlag : uint8_t {
  dotted = 1, sourceOnLifeline = 2, targetOnLifeline = 4, activates = 8, deactivates = 0x10, numbered = 0x20,
  wraps = 0x40
};

enum Placement : uint8_t { leftOf, rightOf, over };

// A ZenUML participant's `extra` when it is the starter.
constexpr uint8_t kStarter = 1;

constexpr int kRect = 7;
// An autonumber's circle grows up to this radius (three digits) and past
// it becomes a rounded box.
constexpr double kWidestCircle = 15;
// How far a message to itself loops out from its lifeline (the curve's
// control points stand 50 out: the curve reaches three quarters of that).
constexpr double kLoopReach = 37.5;

// Where the edge of `open` activation bars drawn side by side stands from
// their lifeline: each bar 10 wide, the next 5 further right.
double barEdgeFrom(size_t open, bool right) { return open == 0 ? 0 : 5 * (double(open) - 1) + (right ? 5 : -5); }

double symbolRoom(Symbol s) {
  switch (s) {
    case Symbol::actor: return 42;
    case Symbol::boundary:
    case Symbol::control:
    case Symbol::entity: return 36;
    case Symbol::database: return 40;
    default: return 20;
  }
}

Head headOf(unsigned nibble) { return nibble >= 8 ? Head::none : Head(nibble); }

double inset(Head h) { return h == Head::filled || h == Head::upperHalf || h == Head::lowerHalf ? 3 : 0; }

// A colour made translucent for a tint under other drawing.
Color atMost(Color c, double alpha) {
  c.alpha = std::min(c.alpha, alpha);
  return c;
}

DiagramItem shape(Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double width,
                  std::vector<double> dash = {}) {
  return {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, std::move(dash)}};
}

void append(std::vector<DiagramItem> &to, std::vector<DiagramItem> items) {
  for (DiagramItem &item : items) to.push_back(std::move(item));
}

std::u16string u16(std::string_view s) { return unicode::decodeUtf8(s); }

Rect around(Point c, graphics::Size s) { return {{c.x - s.width / 2, c.y - s.height / 2}, s}; }

// The number's mark: a circle around a number of a few digits, or for a
// longer one a rounded box no higher than that circle, so that it stays
// on its own arrow's row.
Rect numberMark(const DiagramText::Block &n, Point at) {
  const double r = std::max(n.size.width / 2 + 4, 9.0);
  if (r <= kWidestCircle) return {{at.x - r, at.y - r}, {2 * r, 2 * r}};
  // As high as a one-digit circle: the line's leading need not fit.
  const double height = std::max(18.0, 0.8 * n.size.height);
  const double width = n.size.width + 8;
  return {{at.x - width / 2, at.y - height / 2}, {width, height}};
}

struct Frame {
  int kind = 0;
  std::string label;
  std::optional<Color> color;
  double top = 0;
  double minX = kInfinity, maxX = -kInfinity;
  std::vector<Branch> branches;
  bool leftOut = false;  // something inside it was not drawn
  // Not drawn at all: nested past the bound, or opened past the last row.
  // What it holds is drawn (or left out) as if it stood outside it.
  bool hidden = false;
};

struct Box {
  uint32_t element = 0;
  DiagramText::Block label;  // set once the box is known to be drawn
  std::optional<Color> color;
  bool leftOut = false;  // every member stands past the participant bound
};

// The working state of one call.
class Builder {
 public:
  Builder(const DiagramSource &source, const DiagramText &text, Passes passes, std::vector<uint32_t> unseen = {},
          std::optional<uint32_t> rowEnd = std::nullopt)
      : source_(source), text_(text), names_(text), wrapped_(text), forced_(text), passes_(passes),
        unseen_(std::move(unseen)), rowEnd_(rowEnd) {
    const auto config = source.config();
    auto is = [&](const char *key, const char *value) {
      auto found = config.find(key);
      return found != config.end() && found->second == value;
    };
    names_.maxWidth = 100000;
    wrapped_.maxWidth = is("config.sequence.wrap", "true") || is("config.wrap", "true") ? 200 : 100000;
    forced_.maxWidth = 200;
    mirror_ = !is("config.sequence.mirrorActors", "false");
  }

  DiagramScene run() {
    readParticipants();
    if (actors_.empty()) return DiagramScene({0, 0});
    measureHeader();
    placeColumns();
    y_ = H_ + R_ + 20;
    lastArrowY_ = y_;
    for (Actor &a : actors_) a.lifelineStart = H_ + R_;
    for (uint32_t i = 0; i < source_.elements.size(); ++i) row(i);
    close();
    DiagramScene scene = assemble();
    DiagramBudget::addMoreLine(scene, text_, undrawn_.size(), u"participant", u"participants");
    DiagramBudget::addMoreLine(scene, text_, messagesLeftOut_, u"message", u"messages");
    DiagramBudget::addMoreLine(scene, text_, notesLeftOut_, u"note", u"notes");
    DiagramBudget::addMoreLine(scene, text_, tintsLeftOut_, u"nested highlight", u"nested highlights");
    DiagramBudget::addMoreLine(scene, text_, fragmentsLeftOut_, u"nested fragment", u"nested fragments");
    DiagramBudget::addMoreLine(scene, text_, barsLeftOut_, u"nested activation", u"nested activations");
    return scene;
  }

  // The first participant placed past the widest row: the messages
  // between neighbours can set them further apart than their names do.
  std::optional<uint32_t> pastTheRow() const {
    if (actors_.empty()) return std::nullopt;
    const double left = actors_.front().center - actors_.front().width / 2;
    for (size_t i = 1; i < actors_.size(); ++i)
      if (actors_[i].center + actors_[i].width / 2 - left + frameRoom_ > DiagramBudget::rowWidth)
        return actors_[i].element;
    return std::nullopt;
  }

  // Created participants whose header never got a row because the rows
  // ran out before their creating message: drawn, they would stand from
  // the top as if they had always been there.
  std::vector<uint32_t> latecomers() const {
    std::vector<uint32_t> out;
    if (!pastLastRow()) return out;
    for (const Actor &a : actors_)
      if (a.created && !a.createdTop) out.push_back(a.element);
    return out;
  }

 private:
  const DiagramSource &source_;
  const DiagramText &text_;
  DiagramText names_, wrapped_, forced_;
  Passes passes_;
  // Participants only counted and named, as those past the bound are.
  std::vector<uint32_t> unseen_;
  // The participant that ends the row, as the first one placed past it.
  std::optional<uint32_t> rowEnd_;
  bool mirror_ = true;
  // The room fragments nested around the columns take beside them.
  double frameRoom_ = 0;

  // The participants drawn: the first ones, up to the bound on columns.
  std::vector<Actor> actors_;
  // Names of the participants past it, which only the description tells.
  std::vector<std::u16string> undrawn_;
  // By element: its drawn participant's index, -2 - its index among the
  // undrawn, or -1 for no participant.
  std::vector<int32_t> actorOf_;
  std::vector<Box> boxes_;
  std::unordered_map<uint32_t, size_t> boxOf_;
  // First and last participant of each box, found as participants are read.
  std::vector<std::pair<std::optional<size_t>, std::optional<size_t>>> members_;
  // Blocks by typesetter, weight and text: hostile diagrams repeat a few
  // texts many times, and their items then share one set of lines.
  std::unordered_map<std::string, DiagramText::Block> blocks_;
  std::unordered_map<std::string, double> widths_;  // by the same key
  std::vector<Frame> frames_;
  // Rows stop at the bound: messages and notes past it, and what opens
  // after them, are only described.
  DiagramBudget::Allowance rowRoom_{DiagramBudget::rows};
  size_t messagesLeftOut_ = 0, notesLeftOut_ = 0;
  // Fragments and highlights drawn open one inside another; those and the
  // activation bars nested past the bound are only counted.
  size_t openFrames_ = 0, tintsLeftOut_ = 0, fragmentsLeftOut_ = 0, barsLeftOut_ = 0;
  std::vector<DiagramItem> tints_, frameOutlines_, frameLabels_, bars_, rows_;
  // Texts lines may cross (message labels, fragment titles and branch
  // texts), and what is drawn before them: where a lifeline, a bar, a
  // frame or a box's side crosses one, the text stands on a backing of the
  // ground under it and the line breaks around it.
  std::vector<Rect> guarded_;
  std::vector<Rect> barRects_, frameRects_;  // separators as rectangles without height
  std::vector<size_t> barDepths_;             // how deep each bar of bars_ nests, 0 outermost
  std::vector<TextBacking::Ground> tintGrounds_;  // as tints_ draws them
  std::vector<DiagramScene::Label> labels_;
  std::vector<std::u16string> events_;
  double H_ = 65, R_ = 0, y_ = 0, lastArrowY_ = 0;

  std::string str(LumardStr s) const { return source_.text(s); }

  // Any participant, drawn or not.
  std::optional<size_t> participantOf(uint32_t element) const {
    if (element >= actorOf_.size() || actorOf_[element] == -1) return std::nullopt;
    const int32_t v = actorOf_[element];
    return v >= 0 ? size_t(v) : actors_.size() + size_t(-2 - v);
  }

  // A drawn participant.
  std::optional<size_t> actor(uint32_t element) const {
    const std::optional<size_t> p = participantOf(element);
    return p && *p < actors_.size() ? p : std::nullopt;
  }

  const std::u16string &nameOf(size_t participant) const {
    return participant < actors_.size() ? actors_[participant].label.plain : undrawn_[participant - actors_.size()];
  }

  // An element naming a participant that is not drawn is left out of the
  // picture, a message or note from a drawn one too: it has no end to
  // stand on. Its fragment then counts it as left out.
  bool leftOut(std::initializer_list<uint32_t> elements) {
    for (uint32_t element : elements)
      if (participantOf(element) && !actor(element)) {
        if (!frames_.empty()) frames_.back().leftOut = true;
        return true;
      }
    return false;
  }

  // Activation bars drawn one beside the other: those nested deeper are
  // only counted, so a thousand nested calls stay one narrow column.
  static size_t drawnBars(const Actor &a) { return std::min(a.open.size(), DiagramBudget::nesting); }

  double barEdge(size_t i, bool right) const {
    const Actor &a = actors_[i];
    return a.center + barEdgeFrom(drawnBars(a), right);
  }

  bool pastLastRow() const { return rowRoom_.leftOut() > 0; }

  void touch(double minX, double maxX) {
    const size_t first = passes_ == Passes::direct ? 0 : frames_.size() - std::min<size_t>(frames_.size(), 1);
    for (size_t f = first; f < frames_.size(); ++f) {
      frames_[f].minX = std::min(minX, frames_[f].minX);
      frames_[f].maxX = std::max(maxX, frames_[f].maxX);
    }
  }

  std::string blockKey(const DiagramText &typesetter, std::string_view text, bool bold) const {
    std::string key;
    key += char(&typesetter == &text_ ? 't' : &typesetter == &forced_ ? 'f' : 'w');
    key += bold ? 'b' : 'r';
    key += text;
    return key;
  }

  const DiagramText::Block &block(const DiagramText &typesetter, std::string_view text, bool bold) {
    std::string key = blockKey(typesetter, text, bold);
    auto found = blocks_.find(key);
    if (found != blocks_.end()) return found->second;
    return blocks_.emplace(std::move(key), typesetter.block(text, false, bold)).first->second;
  }

  const DiagramText &labelTypesetter(const LumardDiagramElement &e) const {
    return e.flags & wraps ? forced_ : wrapped_;
  }

  // A message's or note's text, wrapped as the configuration or its own
  // flag says.
  const DiagramText::Block &labelOf(uint32_t i) {
    const LumardDiagramElement &e = source_.elements[i];
    return block(labelTypesetter(e), str(e.label), false);
  }

  // Its width alone, kept without the lines: the columns make room for
  // every label, the rows draw only those within the bound.
  double labelWidth(uint32_t i) {
    const LumardDiagramElement &e = source_.elements[i];
    const DiagramText &typesetter = labelTypesetter(e);
    const std::string text = str(e.label);
    std::string key = blockKey(typesetter, text, false);
    auto found = widths_.find(key);
    if (found != widths_.end()) return found->second;
    return widths_.emplace(std::move(key), typesetter.block(text, false, false).size.width).first->second;
  }

  // Step 1: participants and the boxes they stand in. Those past the
  // bound keep only their names; so do boxes holding none but them.
  void readParticipants() {
    actorOf_.assign(source_.elements.size(), -1);
    // Each fragment drawn around others stands 10 wider on each side.
    frameRoom_ = 20 * double(std::min(deepestFragment(), DiagramBudget::nesting)) + 20;
    DiagramBudget::ColumnRow columns(frameRoom_);
    const std::vector<uint32_t> first = starters();
    for (uint32_t i : first) readParticipant(i, columns);
    for (uint32_t i = 0; i < source_.elements.size(); ++i) {
      const LumardDiagramElement &e = source_.elements[i];
      if (std::binary_search(first.begin(), first.end(), i)) continue;
      if (e.kind == box) {
        const std::string color = str(e.style);
        boxOf_[i] = boxes_.size();
        boxes_.push_back({i, {}, color.empty() ? std::nullopt : CSSStyle::color(color)});
        members_.emplace_back();
      } else if (e.kind == participant) {
        readParticipant(i, columns);
      }
    }
  }

  // ZenUML's starters, whom the top messages leave: they stand first,
  // though one is made only when the first such message is read, after the
  // declared participants. One in a box keeps its place among the box's
  // members.
  std::vector<uint32_t> starters() const {
    std::vector<uint32_t> out;
    if (source_.kind != DiagramSource::Kind::zenuml) return out;
    for (uint32_t i = 0; i < source_.elements.size(); ++i) {
      const LumardDiagramElement &e = source_.elements[i];
      if (e.kind == participant && e.extra == kStarter && e.parent == LUMARD_NONE) out.push_back(i);
    }
    return out;
  }

  // How deep fragments nest in the source.
  size_t deepestFragment() const {
    size_t open = 0, deepest = 0;
    for (const LumardDiagramElement &e : source_.elements) {
      if (e.kind == fragmentStart) deepest = std::max(deepest, ++open);
      if (e.kind == fragmentEnd && open > 0) --open;
    }
    return deepest;
  }

  // A participant's column in the row: its width and the room to the one
  // before, wider between boxes.
  double columnRoom(const DiagramText::Block &label, std::optional<size_t> box) const {
    const bool newBox = !actors_.empty() && actors_.back().box != box;
    return std::max(label.size.width + 20, 150.0) + 50 + (newBox || (actors_.empty() && box) ? 20 : 0);
  }

  void readParticipant(uint32_t i, DiagramBudget::ColumnRow &columns) {
    const LumardDiagramElement &e = source_.elements[i];
    const auto inBox = boxOf_.find(e.parent);
    const std::optional<size_t> box =
        e.parent != LUMARD_NONE && inBox != boxOf_.end() ? std::optional(inBox->second) : std::nullopt;
    const bool unseen = std::find(unseen_.begin(), unseen_.end(), i) != unseen_.end();
    if (rowEnd_ == i) columns.take(std::numeric_limits<double>::infinity());  // wider than any row: it ends
    // Names past the row are not typeset: once one is refused, all are.
    std::optional<DiagramText::Block> label;
    if (!unseen && columns.leftOut() == 0) label = names_.block(str(e.label), false, false);
    if (unseen || !label || !columns.take(columnRoom(*label, box))) {
      actorOf_[i] = -2 - int32_t(undrawn_.size());
      undrawn_.push_back(DiagramText::plain(str(e.label)));
      if (box) boxes_[*box].leftOut = !members_[*box].first;
      return;
    }
    Actor a;
    a.element = i;
    a.id = str(e.id);
    a.label = std::move(*label);
    a.symbol = e.shape >= 8 ? Symbol::participant : Symbol(e.shape);
    if (const std::string fill = str(e.style); !fill.empty()) a.fill = CSSStyle::color(fill);
    if (box) {
      a.box = box;
      boxes_[*box].leftOut = false;
      auto &[first, last] = members_[*box];
      if (!first) first = actors_.size();
      last = actors_.size();
    }
    a.width = std::max(a.label.size.width + 20, 150.0);
    a.created = e.flags & 2;
    actorOf_[i] = int32_t(actors_.size());
    actors_.push_back(std::move(a));
  }

  // Step 2: one header height for all, and the room of box titles above.
  void measureHeader() {
    double tallest = 0;
    for (const Actor &a : actors_) tallest = std::max(tallest, a.label.size.height + symbolRoom(a.symbol));
    H_ = std::max(65.0, 10 + tallest);
    if (!anyBox()) return;
    for (Box &b : boxes_) {
      if (b.leftOut) continue;
      b.label = text_.block(str(source_.elements[b.element].label), false, true);
      R_ = std::max(R_, b.label.size.height);
    }
    R_ += 20;
  }

  bool anyBox() const {
    return std::any_of(boxes_.begin(), boxes_.end(), [](const Box &b) { return !b.leftOut; });
  }

  // Step 3: what must fit between columns.
  std::vector<Constraint> constraints() {
    std::vector<Constraint> out;
    const size_t n = actors_.size();
    auto neighbours = [&](size_t i) {
      return actors_[i - 1].width / 2 + actors_[i].width / 2 + 50 + (actors_[i - 1].box != actors_[i].box ? 20 : 0);
    };
    for (size_t i = 1; i < n; ++i) out.push_back({i - 1, i, neighbours(i)});
    std::vector<bool> placed(n, false);  // created participants whose header has its row
    BarRoom bars(n);
    for (uint32_t k = 0; k < source_.elements.size(); ++k) {
      const LumardDiagramElement &e = source_.elements[k];
      const std::optional<size_t> i = actor(e.a), j = actor(e.b);
      if (e.kind == activation && i) bars.activation(e, *i);
      if (e.kind == message && i && j) {
        const double w = labelWidth(k) + bars.message(e, *i, *j);
        // An arrow that meets a header on its own row ends at the drawing,
        // so its label needs that much more room to end before it.
        double header = 0;
        for (const auto &[p, q] : {std::pair{*j, *i}, std::pair{*i, *j}}) {
          if (!actors_[p].created || placed[p]) continue;
          placed[p] = true;
          if (p != q) header += reach(actors_[p], q > p);
        }
        if (*i == *j && *i + 1 < n)
          out.push_back({*i, *i + 1, w + 45 + numberRoom(text_, source_, e, 15) + actors_[*i + 1].width / 2});
        else if (*i != *j)
          out.push_back({std::min(*i, *j), std::max(*i, *j), w + 2 * numberRoom(text_, source_, e, 20) + header});
      } else if (e.kind == note && i) {
        const double d = labelWidth(k) + 20;
        if (e.extra == rightOf && *i + 1 < n) out.push_back({*i, *i + 1, d + 25});
        else if (e.extra == leftOf && *i > 0) out.push_back({*i - 1, *i, d + 25});
        else if (e.extra != leftOf && e.extra != rightOf && j && *j != *i)
          out.push_back({std::min(*i, *j), std::max(*i, *j), std::max(d - 50, 0.0)});
      }
    }
    for (size_t b = 0; b < boxes_.size(); ++b) {
      const auto [first, last] = members(b);
      if (first && *last > *first)
        out.push_back({*first, *last, boxes_[b].label.size.width + 20 - actors_[*first].width / 2 -
                                          actors_[*last].width / 2});
      // A lone member's box grows to its title: its neighbours stand off.
      const double grow = first ? overhang(b, *first, *last) : 0;
      if (grow <= 0) continue;
      if (*first > 0) out.push_back({*first - 1, *first, neighbours(*first) + grow});
      if (*last + 1 < n) out.push_back({*last, *last + 1, neighbours(*last + 1) + grow});
    }
    return out;
  }

  // How far box b reaches beyond its members on each side so that its title
  // fits: only a box of one member can be narrower than its title, since
  // the members of a wider one are pushed apart for it.
  double overhang(size_t b, size_t first, size_t last) const {
    if (first != last) return 0;
    return std::max(0.0, (boxes_[b].label.size.width + 20 - actors_[first].width) / 2);
  }

  // First and last participant of a box, when it has any.
  std::pair<std::optional<size_t>, std::optional<size_t>> members(size_t b) const { return members_[b]; }

  void placeColumns() {
    std::vector<double> widths;
    for (const Actor &a : actors_) widths.push_back(a.width);
    const std::vector<double> centers = columns(widths, constraints(), passes_);
    for (size_t i = 0; i < actors_.size(); ++i) actors_[i].center = centers[i];
  }

  void label(std::string_view text, const Rect &frame) { labels_.push_back({u16(text), frame}); }

  // Opens a bar on p at y, or below p's header when that stands lower: a
  // bar through a created participant's symbol and name would hide them.
  void openBar(size_t p, double y) {
    Actor &a = actors_[p];
    a.open.push_back(a.createdTop ? std::max(y, a.lifelineStart) : y);
  }

  // A created participant's header with its top at `top`; the fragments
  // open around it hold it.
  void placeHeader(size_t p, double top) {
    Actor &a = actors_[p];
    a.createdTop = top;
    a.lifelineStart = top + H_;
    touch(a.center - std::max(reach(a, false), a.width / 2), a.center + std::max(reach(a, true), a.width / 2));
  }

  // Where a bar closed by a deactivation ends: the row before, or the last arrow.
  double closingY() const { return std::max(y_ - 17, lastArrowY_); }

  // Closes s's innermost bar at `bottom`; nothing when none is open.
  void closeBar(size_t s, double bottom) {
    Actor &a = actors_[s];
    if (a.open.empty()) return;
    const double start = a.open.back();
    const bool drawn = a.open.size() <= DiagramBudget::nesting;
    a.open.pop_back();
    if (!drawn) {
      ++barsLeftOut_;
      return;
    }
    const double x = a.center + 5 * double(a.open.size()) - 5;
    barRects_.push_back({{x, start}, {10, std::max(bottom - start, 8.0)}});
    barDepths_.push_back(a.open.size());
    bars_.push_back(shape(Path::rect(barRects_.back()),
                          DiagramPaint::of(Role::clusterFill), DiagramPaint::of(Role::nodeStroke), 1));
    touch(x, x + 10);
  }

  // Step 5: one row per element.
  void row(uint32_t i) {
    const LumardDiagramElement &e = source_.elements[i];
    switch (e.kind) {
      case message: return messageRow(i);
      case note: return noteRow(i);
      case activation:
        if (auto a = actor(e.a)) {
          if ((e.flags & 1) && !pastLastRow()) openBar(*a, lastArrowY_);
          else closeBar(*a, closingY());
        }
        return;
      case fragmentStart: return openFrame(e);
      case section:
        // A branch's heading is a row of its own.
        if (frames_.empty() || frames_.back().hidden || !rowRoom_.take()) return;
        frames_.back().branches.push_back({y_ + 6, str(e.label)});
        y_ += 6 + std::max(bracketed(str(e.label)).size.height, 18.0) + 10;
        return;
      case fragmentEnd:
        if (!frames_.empty()) closeFrame();
        return;
      case destroy:
        if (auto a = actor(e.a)) actors_[*a].pendingDestroy = true;
        return;
      default: return;
    }
  }

  const DiagramText::Block &bracketed(const std::string &label) { return block(text_, "[" + label + "]", false); }

  void messageRow(uint32_t i) {
    const LumardDiagramElement &e = source_.elements[i];
    if (leftOut({e.a, e.b})) {
      if (participantOf(e.a) && participantOf(e.b)) events_.push_back(messageEvent(e));
      // The bar it would have closed ends with the drawn rows, not the diagram.
      if (const std::optional<size_t> s = actor(e.a); s && e.flags & deactivates) closeBar(*s, closingY());
      return;
    }
    const std::optional<size_t> si = actor(e.a), ti = actor(e.b);
    if (!si || !ti) return;
    if (!rowRoom_.take()) {
      ++messagesLeftOut_;
      return events_.push_back(messageEvent(e));
    }
    const size_t s = *si, t = *ti;
    const DiagramText::Block &text = labelOf(i);
    const std::string plain = str(e.label);
    const double w = text.size.width, h = text.size.height;
    Actor &target = actors_[t];
    // A created participant's first message to itself starts below its
    // header, which takes a row of its own: the loop would run under it.
    if (s == t && target.created && !target.createdTop) {
      placeHeader(t, y_);
      y_ += H_ + 10;
    }
    double arrowY = y_ + h + 7;
    // A header that stands on this row inside a fragment stays below the
    // fragment's top.
    if (!frames_.empty() && !frames_.back().hidden &&
        ((target.created && !target.createdTop) || (actors_[s].created && !actors_[s].createdTop)))
      arrowY = std::max(arrowY, y_ + H_ / 2);
    // A created participant's header stands on the row of its creating
    // message, or of the first it sends when it sends before it is created.
    for (size_t p : {t, s})
      if (actors_[p].created && !actors_[p].createdTop) placeHeader(p, arrowY - H_ / 2);
    if (e.flags & activates) openBar(t, arrowY);
    const double cs = actors_[s].center, ct = target.center;
    double sx = e.flags & sourceOnLifeline ? cs : barEdge(s, cs <= ct);
    double tx = e.flags & targetOnLifeline ? ct : barEdge(t, ct < cs);
    // An arrow to or from a header on its own row ends at its drawing.
    auto onRow = [&](const Actor &a) { return a.createdTop && std::fabs(*a.createdTop + H_ / 2 - arrowY) <= 0.5; };
    const bool creating = onRow(target), created = s != t && onRow(actors_[s]);
    if (creating) tx = ct < cs ? ct + reach(target, true) : ct - reach(target, false);
    if (created) sx = cs < ct ? cs + reach(actors_[s], true) : cs - reach(actors_[s], false);
    const Head right = headOf(e.shape & 15), left = headOf(e.shape >> 4);
    std::vector<double> dash;
    if (e.flags & dotted) dash = {3, 3};
    const DiagramPaint ink = DiagramPaint::of(Role::text);
    double bottom = arrowY, numberX = sx;
    if (s == t) {
      const double x0 = barEdge(s, true);
      Path curve;
      curve.moveTo({x0, arrowY});
      curve.curveTo({x0 + 50, arrowY - 8}, {x0 + 50, arrowY + 28}, {x0, arrowY + 20});
      rows_.push_back(shape(std::move(curve), std::nullopt, ink, 1.5, dash));
      append(rows_, head(right, {x0, arrowY + 20}, -1, ink));
      const double gap = numberRoom(text_, source_, e, 15);
      append(rows_, text.items({x0 + gap + w / 2, arrowY - 4 - h / 2}, ink));
      guarded_.push_back({{x0 + gap, arrowY - 4 - h}, {w, h}});
      label(plain, {{x0 + gap, arrowY - 4 - h}, {w, h}});
      // A fragment holds the loop and the label, whichever reaches further.
      touch(x0, x0 + std::max(kLoopReach, gap + w) + 5);
      bottom = arrowY + 20;
      numberX = x0;
    } else {
      const double dir = tx < sx ? -1 : 1;
      rows_.push_back(shape(segment({sx + dir * inset(left), arrowY}, {tx - dir * inset(right), arrowY}),
                            std::nullopt, ink, 1.5, dash));
      append(rows_, head(right, {tx, arrowY}, dir, ink));
      append(rows_, head(left, {sx, arrowY}, -dir, ink));
      Point centre{(sx + tx) / 2, arrowY - 4 - h / 2};
      // Bars stacked at either end shorten the arrow its room was set by:
      // the label moves off its number's mark toward the far end, as far
      // as that end allows.
      if (e.flags & numbered) {
        const Rect mark = numberMark(numberOf(e), {numberX, arrowY});
        const double off = dir > 0 ? mark.maxX() + 2 + w / 2 - centre.x : mark.minX() - 2 - w / 2 - centre.x;
        const double room = dir > 0 ? tx - 2 - w / 2 - centre.x : tx + 2 + w / 2 - centre.x;
        if (off * dir > 0) centre.x += dir * std::min(off * dir, std::max(room * dir, 0.0));
      }
      append(rows_, text.items(centre, ink));
      guarded_.push_back(around(centre, text.size));
      if (!plain.empty()) label(plain, around(centre, text.size));
      touch(std::min(sx, tx), std::max(sx, tx));
    }
    if (e.flags & numbered) number(e, {numberX, arrowY});
    // A message to itself returns into the bar it closes: the bar ends
    // with the loop, not above its head.
    if (e.flags & deactivates) closeBar(s, s == t ? arrowY + 20 : arrowY);
    for (size_t p : {s, t}) {
      Actor &a = actors_[p];
      if (!a.pendingDestroy) continue;
      a.end = arrowY;
      a.pendingDestroy = false;
      bottom = std::max(bottom, arrowY + H_ + 10);
    }
    if (creating) bottom = std::max(bottom, *target.createdTop + H_);
    if (created) bottom = std::max(bottom, *actors_[s].createdTop + H_);
    events_.push_back(messageEvent(e));
    lastArrowY_ = arrowY;
    y_ = bottom + 17;
  }

  std::u16string messageEvent(const LumardDiagramElement &e) const {
    std::u16string event = nameOf(*participantOf(e.a)) + u" to " + nameOf(*participantOf(e.b));
    if (const std::string plain = str(e.label); !plain.empty()) event += u": " + u16(plain);
    return event;
  }

  static Path segment(Point a, Point b) {
    Path p;
    p.addLines({a, b});
    return p;
  }

  const DiagramText::Block &numberOf(const LumardDiagramElement &e) {
    return block(text_, numberLabel(source_, e), true);
  }

  void number(const LumardDiagramElement &e, Point at) {
    const DiagramText::Block &n = numberOf(e);
    const Rect mark = numberMark(n, at);
    const double r = mark.size.height / 2;
    rows_.push_back(shape(mark.size.width <= mark.size.height + 1e-9 ? Path::ellipse(mark) : Path::roundedRect(mark, r, r),
                          DiagramPaint::of(Role::text), std::nullopt, 0));
    append(rows_, n.items(at, DiagramPaint::of(Role::labelBackground)));
  }

  void noteRow(uint32_t k) {
    const LumardDiagramElement &e = source_.elements[k];
    if (participantOf(e.a) && leftOut({e.a, e.b})) return events_.push_back(u"Note: " + u16(str(e.label)));
    const std::optional<size_t> i = actor(e.a), j = actor(e.b);
    if (!i) return;
    if (!rowRoom_.take()) {
      ++notesLeftOut_;
      return events_.push_back(u"Note: " + u16(str(e.label)));
    }
    const DiagramText::Block &text = labelOf(k);
    double nw = text.size.width + 20, x = 0;
    const double nh = text.size.height + 20;
    if (e.extra == rightOf) {
      x = barEdge(*i, true) + 10;
    } else if (e.extra == leftOf) {
      x = barEdge(*i, false) - 10 - nw;
    } else if (!j || *j == *i) {
      nw = std::max(nw, 60.0);
      x = actors_[*i].center - nw / 2;
    } else {
      const double lo = std::min(actors_[*i].center, actors_[*j].center);
      const double hi = std::max(actors_[*i].center, actors_[*j].center);
      nw = std::max(hi + 25 - (lo - 25), nw);
      x = (lo - 25 + hi + 25) / 2 - nw / 2;
    }
    const Rect r{{x, y_ + 4}, {nw, nh}};
    rows_.push_back(shape(Path::rect(r), DiagramPaint::of(Role::noteFill), DiagramPaint::of(Role::noteStroke), 1));
    append(rows_, text.items({r.midX(), r.midY()}, DiagramPaint::of(Role::text)));
    const std::string plain = str(e.label);
    label(plain, r);
    touch(x, x + nw);
    y_ = r.maxY() + 10;
    events_.push_back(u"Note: " + u16(plain));
  }

  void openFrame(const LumardDiagramElement &e) {
    Frame f;
    f.kind = e.shape;
    f.label = str(e.label);
    if (f.kind == kRect) f.color = CSSStyle::color(str(e.style));
    f.top = y_;
    // Frames and tints laid one inside another past the bound add no ink a
    // reader can tell apart, only width and height.
    f.hidden = pastLastRow() || openFrames_ >= DiagramBudget::nesting;
    if (f.hidden && !pastLastRow()) ++(f.kind == kRect ? tintsLeftOut_ : fragmentsLeftOut_);
    // Its heading is a row of its own: a megabyte of fragments around one
    // message each would otherwise stand twice as tall as its messages.
    if (!f.hidden && !rowRoom_.take()) f.hidden = true;
    if (!f.hidden) {
      ++openFrames_;
      y_ += f.kind == kRect ? 10 : std::max(bracketed(f.label).size.height, 20.0) + 12;
    }
    frames_.push_back(std::move(f));
  }

  void closeFrame() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.hidden) {
      if (f.kind != kRect) events_.push_back(u16(std::string(fragmentWord(f.kind)) + " " + f.label));
      if (!frames_.empty()) frames_.back().leftOut |= f.leftOut;
      if (f.minX <= f.maxX) touch(f.minX, f.maxX);
      return;
    }
    --openFrames_;
    // A fragment of nothing but what was left out is left out too, rows and all.
    if (f.minX > f.maxX && f.leftOut) {
      y_ = f.top;
      if (f.kind != kRect) events_.push_back(u16(std::string(fragmentWord(f.kind)) + " " + f.label));
      if (!frames_.empty()) frames_.back().leftOut = true;
      return;
    }
    if (f.minX > f.maxX) {
      f.minX = actors_.front().center - 20;
      f.maxX = actors_.back().center + 20;
    }
    f.minX -= 10;
    f.maxX += 10;
    if (f.kind == kRect) {
      const Color tint = f.color ? atMost(*f.color, 0.25) : Color::rgb(0.5, 0.5, 0.5, 0.25);
      y_ += 4;
      const Rect r{{f.minX, f.top}, {f.maxX - f.minX, y_ - f.top}};
      tints_.push_back(shape(Path::rect(r), DiagramPaint::custom(tint), std::nullopt, 0));
      tintGrounds_.push_back({r, DiagramPaint::custom(tint)});
    } else {
      drawFrame(f);
    }
    y_ += 10;
    touch(f.minX, f.maxX);
  }

  void drawFrame(Frame &f) {
    const char *word = fragmentWord(f.kind);
    const DiagramText::Block &tag = block(text_, word, true);
    std::optional<DiagramText::Block> title;
    if (!f.label.empty()) title = bracketed(f.label);
    const double room = tag.size.width + 16 + (title ? title->size.width + 20 : 0);
    if (f.maxX - f.minX < room) f.maxX = f.minX + room;
    y_ += 8;
    const Rect r{{f.minX, f.top}, {f.maxX - f.minX, y_ - f.top}};
    append(frameOutlines_, frameOutline(r, f.branches));
    frameRects_.push_back(r);
    for (const Branch &b : f.branches) frameRects_.push_back({{r.minX(), b.y}, {r.size.width, 0}});
    append(frameLabels_, frameLabels(r, tag, title, f.branches, text_));
    for (const FrameText &t : frameTexts(r, tag, title, f.branches, text_)) guarded_.push_back(around(t.centre, t.block.size));
    if (title) label(f.label, {{r.minX(), r.minY()}, {r.size.width, title->size.height + 8}});
    for (const Branch &b : f.branches)
      if (!b.label.empty()) label(b.label, {{r.minX(), b.y}, {r.size.width, 20}});
    events_.push_back(u16(std::string(word) + " " + f.label));
  }

  // Step 6: bars still open end with the diagram; open fragments are dropped.
  void close() {
    const double bottom = closingY();
    for (size_t i = 0; i < actors_.size(); ++i)
      while (!actors_[i].open.empty()) closeBar(i, bottom);
    frames_.clear();
  }

  // Step 7: the items in drawing order, and the scene around them.
  DiagramScene assemble() {
    const double bottomY = y_ + 10;
    const double boxBottom = mirror_ ? bottomY + H_ : bottomY;
    DiagramScene scene;
    std::vector<DiagramItem> &items = scene.items;
    items.reserve(2 * boxes_.size() + tints_.size() + actors_.size() * 5 + frameOutlines_.size() +
                  frameLabels_.size() + bars_.size() + rows_.size());
    std::vector<TextBacking::Ground> grounds;
    std::vector<TextBacking::Line> lines;
    for (size_t b = 0; b < boxes_.size(); ++b) {
      const auto [first, last] = members(b);
      if (!first) continue;  // empty, or left out
      const Actor &l = actors_[*first], &r = actors_[*last];
      const double grow = overhang(b, *first, *last);
      const double x0 = l.center - l.width / 2 - 10 - grow, x1 = r.center + r.width / 2 + 10 + grow;
      const Box &bx = boxes_[b];
      const DiagramPaint fill = bx.color ? DiagramPaint::custom(atMost(*bx.color, 0.25)) : DiagramPaint::of(Role::clusterFill);
      const Rect frame{{x0, 0}, {x1 - x0, boxBottom + 10}};
      items.push_back(shape(Path::rect(frame), fill, DiagramPaint::of(Role::clusterStroke), 1));
      grounds.push_back({frame, fill});
      lines.push_back({frame});
      append(items, bx.label.items({(x0 + x1) / 2, bx.label.size.height / 2 + 10}, DiagramPaint::of(Role::text)));
      if (!bx.label.empty()) labels_.push_back({bx.label.plain, {{x0, 0}, {x1 - x0, R_}}});
    }
    append(items, std::move(tints_));
    for (const Actor &a : actors_) {
      const double end = a.end.value_or(bottomY);
      items.push_back(shape(segment({a.center, a.lifelineStart}, {a.center, end}), std::nullopt,
                            DiagramPaint::of(Role::edge), 1));
      lines.push_back({{{a.center, a.lifelineStart}, {0, end - a.lifelineStart}}});
    }
    append(items, std::move(frameOutlines_));
    // Outer bars first: an inner bar, which closes first, stands on the
    // one it steps out of rather than half under it.
    std::vector<size_t> byDepth(bars_.size());
    std::iota(byDepth.begin(), byDepth.end(), 0);
    std::stable_sort(byDepth.begin(), byDepth.end(), [&](size_t a, size_t b) { return barDepths_[a] < barDepths_[b]; });
    for (size_t i : byDepth) items.push_back(std::move(bars_[i]));
    for (const Rect &r : frameRects_) lines.push_back({r});
    for (const Rect &r : barRects_) lines.push_back({r, true});
    grounds.insert(grounds.end(), tintGrounds_.begin(), tintGrounds_.end());
    append(items, TextBacking::backings(guarded_, lines, grounds));
    append(items, std::move(frameLabels_));
    append(items, std::move(rows_));
    for (const Actor &a : actors_) {
      const double top = a.createdTop.value_or(R_);
      append(items, symbol(a, top, H_));
      labels_.push_back({a.label.plain, {{a.center - a.width / 2, top}, {a.width, H_}}});
      if (a.end) append(items, symbol(a, *a.end + 10, H_));
      else if (mirror_) append(items, symbol(a, bottomY, H_));
    }
    double lo = kInfinity, hi = -kInfinity;
    for (const Actor &a : actors_) {
      lo = std::min(lo, a.center - a.width / 2);
      hi = std::max(hi, a.center + a.width / 2);
    }
    scene.size = {hi - lo, anyBox() ? boxBottom + 10 : boxBottom};
    scene.labels = std::move(labels_);
    scene.description = description();
    return scene;
  }

  std::u16string description() const {
    std::u16string out = u"Sequence diagram";
    if (std::optional<std::string> acc = source_.accessibilityDescription()) out += u": " + u16(*acc) + u",";
    out += u" with participants ";
    for (size_t i = 0; i < actors_.size() + undrawn_.size(); ++i) out += (i ? u", " : u"") + nameOf(i);
    for (const std::u16string &event : events_) out += u". " + event;
    return out;
  }
};

}  // namespace

std::vector<double> columns(const std::vector<double> &widths, std::vector<Constraint> constraints, Passes passes) {
  const size_t n = widths.size();
  std::vector<double> center(n);
  if (n == 0) return center;
  for (size_t i = 0; i < n; ++i)
    center[i] = i == 0 ? widths[0] / 2 : center[i - 1] + widths[i - 1] / 2 + widths[i] / 2 + 50;
  // A stable sort by `to`, by counting; every constraint has from < to < n.
  std::vector<size_t> start(n + 1, 0);
  for (const Constraint &c : constraints) ++start[c.to + 1];
  for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<Constraint> sorted(constraints.size());
  for (const Constraint &c : constraints) sorted[start[c.to]++] = c;
  if (passes == Passes::direct) {
    for (const Constraint &c : sorted) {
      const double gap = center[c.to] - center[c.from];
      if (gap < c.distance)
        for (size_t k = c.to; k < n; ++k) center[k] += c.distance - gap;
    }
    return center;
  }
  // Every column from `to` on has moved by the same running offset, and
  // columns left of `to` never move again: settle them as `to` advances.
  double offset = 0;
  size_t settled = 0;
  for (const Constraint &c : sorted) {
    for (; settled < c.to; ++settled) center[settled] += offset;
    const double gap = center[c.to] + offset - center[c.from];
    if (gap < c.distance) offset += c.distance - gap;
  }
  for (; settled < n; ++settled) center[settled] += offset;
  return center;
}

std::string numberLabel(const DiagramSource &source, const LumardDiagramElement &e) {
  const std::string exact = source.text(e.id);
  return exact.empty() ? numberText(e.value) : exact;
}

void BarRoom::activation(const LumardDiagramElement &e, size_t p) {
  if (p >= bars_.size()) return;
  if (e.flags & 1) ++bars_[p];
  else if (bars_[p] > 0) --bars_[p];
}

// Where the bars' edge stands from the lifeline, as the rows draw it.
double BarRoom::offset(size_t p, bool right) const {
  return barEdgeFrom(std::min(bars_[p], DiagramBudget::nesting), right);
}

double BarRoom::message(const LumardDiagramElement &e, size_t from, size_t to) {
  if (from >= bars_.size() || to >= bars_.size()) return 0;
  // A message opens its target's bar before its arrow is drawn and closes
  // its source's after.
  if (e.flags & activates) ++bars_[to];
  double more = 0;
  if (from == to) {
    more = offset(from, true);
  } else {
    const size_t left = std::min(from, to), right = std::max(from, to);
    const bool leftOnLine = e.flags & (left == from ? sourceOnLifeline : targetOnLifeline);
    const bool rightOnLine = e.flags & (right == from ? sourceOnLifeline : targetOnLifeline);
    more = std::max(0.0, (leftOnLine ? 0 : offset(left, true)) - (rightOnLine ? 0 : offset(right, false)));
  }
  if (e.flags & deactivates && bars_[from] > 0) --bars_[from];
  return more;
}

double numberRoom(const DiagramText &text, const DiagramSource &source, const LumardDiagramElement &e, double least) {
  if (!(e.flags & numbered)) return least;
  return std::max(least, numberMark(text.block(numberLabel(source, e), false, true), {0, 0}).maxX() + 4);
}

DiagramScene scene(const DiagramSource &source, const DiagramText &text, Passes passes) {
  Builder first(source, text, passes);
  DiagramScene drawn = first.run();
  std::vector<uint32_t> late = first.latecomers();
  const std::optional<uint32_t> rowEnd = first.pastTheRow();
  if (late.empty() && !rowEnd) return drawn;
  return Builder(source, text, passes, std::move(late), rowEnd).run();
}

}  // namespace lumard::SequenceLayout
