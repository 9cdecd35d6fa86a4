// Event models: lanes 110 high, columns 174 apart, boxes 150 wide and at
// most 94 high coloured by entity type, arrows between them: straight, or
// round the boxes between.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/GutterRouter.h"
#include "engine/diagram/maps/MapLayouts.h"
#include "engine/diagram/scene/NodeShape.h"
#include "platform/unicode/Utf.h"

namespace lumard::MapLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kLane = 110;
constexpr double kColumn = 174;
constexpr double kBoxWidth = 150;
constexpr double kMaxBox = 94;
// How strongly a box is tinted with its type's colour.
constexpr double kBoxTint = 0.3;
// The lane captions' column at its widest: captions wrap at 160.
constexpr double kCaptionWrap = 160, kCaptionRoom = kCaptionWrap + 20;
// A box shows a few lines of its data, so a huge block is typeset only this far.
constexpr size_t kDataPrefix = 4096;
constexpr int kReadModel = 3;

constexpr const char *kTypeCaptions[] = {"UI", "Processor", "Command", "Read model", "Event"};

int typeOf(const LumardDiagramElement &e) { return std::min<int>(e.shape, 4); }

// The last non-empty piece of a dotted name.
std::string shownName(const std::string &name) {
  const size_t end = name.find_last_not_of('.');
  if (end == std::string::npos) return {};
  const size_t dot = name.rfind('.', end);
  return name.substr(dot == std::string::npos ? 0 : dot + 1, end - (dot == std::string::npos ? 0 : dot + 1) + 1);
}

// At most the first kDataPrefix bytes of the data, cut at a character start,
// with line feeds as spaces.
std::string dataText(const DiagramSource &source, LumardStr s) {
  LumardStr head = s;
  if (head.len > kDataPrefix && size_t(head.off) + head.len <= source.strings.size()) {
    head.len = kDataPrefix;
    while (head.len > kDataPrefix - 3 && (source.strings[head.off + head.len] & 0xC0) == 0x80) --head.len;
  }
  std::string text = source.text(head);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Where a data text may be cut so that no field loses its value: after a
// "," or ";", or before a word that names a key ("quantity:").
bool fieldBoundary(std::u16string_view text, size_t at) {
  if (at == 0 || at >= text.size()) return false;
  if (text[at - 1] == u',' || text[at - 1] == u';') return true;
  if (text[at - 1] != u' ' || text[at] == u' ') return false;
  const size_t end = text.find(u' ', at);
  const std::u16string_view word = text.substr(at, end == std::u16string_view::npos ? text.size() - at : end - at);
  return word.size() > 1 && word.find(u':') != std::u16string_view::npos && word.find(u':') > 0;
}

// The data lines that fit in `room` lines, for a block that has more: its
// text cut at the last field boundary that leaves room for "…".
DiagramText::Block fittedData(const DiagramText &typesetter, const DiagramText::Block &block, size_t room) {
  if (room == 0) return {};
  const std::u16string_view text = block.plain;
  size_t end = std::min<size_t>(size_t(block.lines[room - 1]->range().end()), text.size());
  for (int tries = 0; tries < 16 && end > 0; ++tries) {
    while (end > 0 && !fieldBoundary(text, end)) --end;
    if (end == 0) break;
    std::u16string shown(text.substr(0, end));
    while (!shown.empty() && shown.back() == u' ') shown.pop_back();
    shown += u" \u2026";
    DiagramText::Block cut = typesetter.block(std::u16string_view(shown), false, false);
    if (cut.lines.size() <= room) return cut;
    --end;
  }
  // One field longer than the room: as much of it as fits.
  std::u16string shown(text.substr(0, std::min<size_t>(size_t(block.lines[room - 1]->range().end()), text.size())));
  for (int tries = 0; tries < 16 && !shown.empty(); ++tries) {
    while (!shown.empty() && (shown.back() == u' ' || (shown.back() & 0xFC00) == 0xD800)) shown.pop_back();
    DiagramText::Block cut = typesetter.block(std::u16string_view(shown + u"\u2026"), false, false);
    if (cut.lines.size() <= room) return cut;
    shown.pop_back();
  }
  return {};
}

void append(DiagramScene &scene, std::vector<DiagramItem> items) {
  for (DiagramItem &item : items) scene.items.push_back(std::move(item));
}

std::shared_ptr<const Path> shared(Path path) { return std::make_shared<const Path>(std::move(path)); }

// A connector's line along `route`, its last leg pulled back from the
// target so the head covers its end.
void drawConnector(DiagramScene &scene, const Route &route) {
  const Point start = route[route.size() - 2], end = route.back();
  const double length = std::hypot(end.x - start.x, end.y - start.y);
  const double pull = length >= 0.001 ? std::min(0.9 * length, 8.0) : 0.0009;
  const double over = pull / std::max(length, 0.001);
  const Point stop{end.x - (end.x - start.x) * over, end.y - (end.y - start.y) * over};
  Path line;
  line.moveTo(route.front());
  for (size_t i = 1; i + 1 < route.size(); ++i) line.lineTo(route[i]);
  line.lineTo(stop);
  scene.items.push_back({DiagramShape{shared(std::move(line)), std::nullopt, DiagramPaint::of(Role::edge), 1.3, {}}});

  const double ux0 = end.x - stop.x, uy0 = end.y - stop.y;
  const double norm = std::max(std::hypot(ux0, uy0), 0.001);
  const double ux = ux0 / norm, uy = uy0 / norm;
  const Point base{end.x - 8.3 * ux, end.y - 8.3 * uy};
  Path head;
  head.moveTo(end);
  head.lineTo({base.x - 4.28 * uy, base.y + 4.28 * ux});
  head.lineTo({base.x + 4.28 * uy, base.y - 4.28 * ux});
  head.closeSubpath();
  scene.items.push_back({DiagramShape{shared(std::move(head)), DiagramPaint::of(Role::edge),
                                      DiagramPaint::of(Role::edge), 1, {}}});
}

// A flow's arrow from one box to another, by their columns.
struct Flow {
  size_t from, to;
};

// Connectors between the boxes: a straight line from box to box, or, where
// that would run through a box between them (a flow to a frame further
// on), a right-angled way round through the gaps between lanes and
// columns. The straight lines are known before any way round is made, and
// each way round takes a lane of its gaps and ends on its boxes' sides
// that no earlier line runs along or ends beside, so no two lines run
// together and no two heads meet.
class Connectors {
 public:
  explicit Connectors(const std::vector<Rect> &frames)
      : frames_(frames), router_(frames, kClearance, kTurn, kAlong, kLanes, kLaneStep) {}

  void draw(DiagramScene &scene, const std::vector<Flow> &flows) {
    std::set<std::pair<size_t, size_t>> pairs;
    for (const Flow &f : flows) pairs.insert({f.from, f.to});
    std::vector<Route> routes(flows.size());
    // The ends of the straight lines so far: a line that would end beside
    // one, its head on another's, goes round as well, and so does one that
    // would cross one at so shallow an angle that the two read as one.
    std::vector<Point> ends;
    const auto nearEnd = [&](Point p) {
      return std::any_of(ends.begin(), ends.end(), [&](Point e) { return std::hypot(e.x - p.x, e.y - p.y) < kEndGap; });
    };
    for (size_t i = 0; i < flows.size(); ++i) {
      const Flow &f = flows[i];
      // A pair joined both ways keeps its two lines apart, each on its own side.
      const bool twoWay = f.from != f.to && pairs.count({f.to, f.from});
      Route &route = routes[i] = straight(f.from, f.to, twoWay ? kPairGap / 2 : 0);
      if (f.from != f.to && (router_.blocked(route.front(), route.back(), {f.from, f.to}) || nearEnd(route.front()) ||
                             nearEnd(route.back()) || router_.grazes(route.front(), route.back()))) {
        route.clear();
        continue;
      }
      router_.keep(route);
      ends.insert(ends.end(), {route.front(), route.back()});
    }
    for (size_t i = 0; i < flows.size(); ++i)
      if (routes[i].empty()) routes[i] = round(flows[i].from, flows[i].to);
    for (const Route &route : routes) drawConnector(scene, route);
  }

 private:
  // The line between the boxes' centres, moved `aside` to its right, from
  // where it leaves the one box to where it enters the other.
  Route straight(size_t from, size_t to, double aside) const {
    const Rect &a = frames_[from], &b = frames_[to];
    if (from == to || aside == 0) {
      const NodeShape rect(NodeShape::rect);
      return {rect.boundary(a, {b.midX(), b.midY()}), rect.boundary(b, {a.midX(), a.midY()})};
    }
    const double dx = b.midX() - a.midX(), dy = b.midY() - a.midY();
    const double length = std::max(std::hypot(dx, dy), 0.001);
    const Point shift{-dy / length * aside, dx / length * aside};
    const Point p{a.midX() + shift.x, a.midY() + shift.y}, q{b.midX() + shift.x, b.midY() + shift.y};
    const Point start = FlowchartLayout::keepWithin({p, q}, a).back();
    return {start, FlowchartLayout::cut({start, q}, b).back()};
  }

  // The way round from one box to the other, or the plain line where there is none.
  Route round(size_t from, size_t to) {
    const Rect &a = frames_[from], &b = frames_[to];
    Route route = router_.route(router_.apart(router_.portsOf(from, {b.midX(), b.midY()}, kClearance), kEndGap),
                                router_.apart(router_.portsOf(to, {a.midX(), a.midY()}, kClearance), kEndGap));
    if (route.size() < 2) return straight(from, to, 0);
    // The way round starts and ends on the boxes' outlines, with the
    // end legs that lead out of them.
    if (const Point p = onOutline(route.front(), a); p.x != route.front().x || p.y != route.front().y)
      route.insert(route.begin(), p);
    if (const Point p = onOutline(route.back(), b); p.x != route.back().x || p.y != route.back().y)
      route.push_back(p);
    return route;
  }

  // The point of `box`'s outline nearest `at`, a point beside it.
  static Point onOutline(Point at, const Rect &box) {
    return {std::clamp(at.x, box.minX(), box.maxX()), std::clamp(at.y, box.minY(), box.maxY())};
  }
  // Lanes leave at least 16 points between boxes one above another, columns
  // 24: three lines 4 apart run in a gap between columns.
  static constexpr double kClearance = 8, kTurn = 40, kAlong = 2, kLaneStep = 4;
  static constexpr int kLanes = 3;
  // Between the two lines of a pair joined both ways, and between two ends
  // on one side of a box: more than a head is wide.
  static constexpr double kPairGap = 14, kEndGap = 12;
  const std::vector<Rect> &frames_;
  GutterRouter router_;
};

}  // namespace

DiagramScene eventModel(const DiagramSource &source, const DiagramText &text) {
  const DiagramText captions = text.small(0.85, kCaptionWrap);
  const DiagramText names = text.small(0.85, 134);
  const DiagramText data = text.small(0.75, 134);
  const auto &elements = source.elements;

  std::vector<uint32_t> entities;
  for (uint32_t i = 0; i < elements.size(); ++i)
    if (elements[i].kind == 0) entities.push_back(i);
  // The first entities within the budget of a row of columns are drawn,
  // beside the lane captions' column; every one is described.
  DiagramBudget::ColumnRow row(kCaptionRoom);
  size_t drawn = 0;
  while (drawn < entities.size() && row.take(kColumn)) ++drawn;

  // Lanes: the three fixed ones, then one per event context in order of use.
  std::vector<std::string> lanes = {"UI / automation", "Commands / read models", "Events"};
  std::unordered_map<std::string, size_t> laneOf = {{lanes[0], 0}, {lanes[1], 1}, {lanes[2], 2}};
  std::vector<size_t> entityLane;
  entityLane.reserve(drawn);
  for (size_t column = 0; column < drawn; ++column) {
    const LumardDiagramElement &e = elements[entities[column]];
    const int type = typeOf(e);
    const std::string name = type == 4 ? source.text(e.label) : std::string();
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
      entityLane.push_back(type <= 1 ? 0 : type <= 3 ? 1 : 2);
      continue;
    }
    const auto [at, added] = laneOf.try_emplace(name.substr(0, dot), lanes.size());
    if (added) lanes.push_back(at->first);
    entityLane.push_back(at->second);
  }

  std::vector<DiagramText::Block> laneBlocks;
  laneBlocks.reserve(lanes.size());
  double labelColumn = 0;
  for (const std::string &caption : lanes) {
    laneBlocks.push_back(captions.block(caption, false, true));
    labelColumn = std::max(labelColumn, laneBlocks.back().size.width);
  }
  labelColumn += 20;

  // References share their block's slice, so one typeset serves them all.
  std::unordered_map<uint64_t, DiagramText::Block> dataBlocks;
  // What a box shows of them, by block and room in lines.
  std::map<std::pair<uint64_t, size_t>, DiagramText::Block> fittedBlocks;
  // Names repeat across frames (the same event in several slices): each is
  // typeset once.
  std::unordered_map<std::string, DiagramText::Block> nameBlocks;
  // Every drawn box measured first: a box that must grow past the lane's
  // room makes its lane taller.
  struct Box {
    const DiagramText::Block *name = nullptr, *data = nullptr;
    DiagramText::Block caption;
    uint64_t dataKey = 0;
    double height = 0;
  };
  std::vector<Box> boxes(drawn);
  std::vector<double> laneHeights(lanes.size(), kLane);
  for (size_t column = 0; column < drawn; ++column) {
    const LumardDiagramElement &e = elements[entities[column]];
    const int type = typeOf(e);
    const std::string name = shownName(source.text(e.label));
    Box &b = boxes[column];
    auto named = nameBlocks.find(name);
    if (named == nameBlocks.end()) named = nameBlocks.emplace(name, names.block(name, false, true)).first;
    b.name = &named->second;
    b.caption = captions.block(source.text(e.id) + " \u00B7 " + kTypeCaptions[type], false, false);
    const double n = b.name->size.height;
    double h = n + 30, least = h;
    b.dataKey = uint64_t(e.style.off) << 32 | e.style.len;
    if (e.style.len > 0) {
      auto found = dataBlocks.find(b.dataKey);
      if (found == dataBlocks.end())
        found = dataBlocks.emplace(b.dataKey, data.block(dataText(source, e.style), false, false)).first;
      b.data = &found->second;
      h += std::min(b.data->size.height, 40.0) + 4;
      // A long name still leaves room for the first data line.
      if (!b.data->empty()) least = 16.5 + b.caption.size.height + n + std::max(b.data->lineHeight, 1.0);
    }
    b.height = std::max(std::min(h, kMaxBox), least);
    laneHeights[entityLane[column]] = std::max(laneHeights[entityLane[column]], b.height + 16);
  }
  std::vector<double> laneTops(lanes.size() + 1, 0);
  for (size_t lane = 0; lane < lanes.size(); ++lane) laneTops[lane + 1] = laneTops[lane] + laneHeights[lane];

  const double width = double(drawn) * kColumn + labelColumn;
  DiagramScene scene({width, laneTops.back()});
  // A band and a caption line per lane; a box, caption, name, data line and
  // an arrow of two shapes per entity (more only for wrapped or extra flows).
  scene.items.reserve(2 * lanes.size() + 7 * drawn);
  scene.labels.reserve(drawn);

  for (size_t lane = 0; lane < lanes.size(); ++lane) {
    const double top = laneTops[lane], height = laneHeights[lane];
    scene.items.push_back({DiagramShape{shared(Path::rect(Rect{{0, top}, {width, height}})),
                                        lane % 2 == 0 ? std::optional(DiagramPaint::of(Role::clusterFill))
                                                      : std::nullopt,
                                        DiagramPaint::of(Role::clusterStroke), 0.75, {}}});
    const DiagramText::Block &block = laneBlocks[lane];
    append(scene, block.leftItems({8, top + height / 2 - block.size.height / 2}, DiagramPaint::of(Role::mutedText)));
  }

  std::vector<Rect> frames(drawn);
  std::u16string description = u"Event model: ";
  for (size_t column = 0; column < entities.size(); ++column) {
    const LumardDiagramElement &e = elements[entities[column]];
    const int type = typeOf(e);
    const std::string name = shownName(source.text(e.label));
    if (column > 0) description += u", ";
    description += unicode::decodeUtf8(source.text(e.id) + " " + kTypeCaptions[type] + " " + name);
    if (column >= drawn) continue;
    const Box &b = boxes[column];
    const DiagramText::Block &nameBlock = *b.name, &caption = b.caption;
    const DiagramText::Block *dataBlock = b.data;
    const double n = nameBlock.size.height, h = b.height;
    const size_t lane = entityLane[column];
    const Rect box{{labelColumn + double(column) * kColumn, laneTops[lane] + (laneHeights[lane] - h) / 2},
                   {kBoxWidth, h}};
    frames[column] = box;
    const DiagramRole color = DiagramRole::series(type);
    scene.items.push_back({DiagramShape{shared(Path::roundedRect(box, 4, 4)), DiagramPaint::faded(color, kBoxTint),
                                        DiagramPaint::of(color), 1.5, {}}});
    // The muted ink reads under 4.5 : 1 on a box's tint: a box's small
    // caption and its fields take the ink that reads on the tint.
    const DiagramPaint smallInk = DiagramPaint::contrastingRole(color, kBoxTint);
    append(scene, caption.items({box.midX(), box.minY() + 6 + caption.size.height / 2}, smallInk));
    append(scene, nameBlock.items({box.midX(), box.minY() + 12 + caption.size.height + n / 2},
                                  DiagramPaint::of(Role::text)));
    if (dataBlock && !dataBlock->empty()) {
      // As many lines as the box holds under the name, the last one ending
      // in "…" when fields are left out.
      const double top = box.minY() + 13 + caption.size.height + n;
      const double lineHeight = std::max(dataBlock->lineHeight, 1.0);
      const size_t room = size_t(std::max(0.0, std::floor((box.maxY() - 3 - top) / lineHeight)));
      const DiagramText::Block *shown = dataBlock;
      if (dataBlock->lines.size() > room) {
        auto fitted = fittedBlocks.find({b.dataKey, room});
        if (fitted == fittedBlocks.end())
          fitted = fittedBlocks.emplace(std::pair{b.dataKey, room}, fittedData(data, *dataBlock, room)).first;
        shown = &fitted->second;
      }
      if (!shown->empty())
        append(scene, shown->leftItems({box.minX() + 8, top}, smallInk));
    }
    scene.labels.push_back({unicode::decodeUtf8(name), box});
  }
  scene.description = std::move(description);

  // Flows resolve through the frame numbers; a later entity of a number wins.
  std::unordered_map<std::string, size_t> byFrame;
  std::unordered_map<uint32_t, size_t> columnOf;
  for (size_t column = 0; column < drawn; ++column) {
    byFrame.insert_or_assign(source.text(elements[entities[column]].id), column);
    columnOf.emplace(entities[column], column);
  }
  // A flow repeated between one pair is one arrow; past the budget further
  // pairs are left out. A read model's flows to earlier frames name what
  // feeds it: they are drawn into the read model and leave its arrow to the
  // next entity in place. Its flows to later frames are its own arrows, as
  // time runs: the read model shows what it holds to them.
  std::vector<std::vector<size_t>> outgoing(drawn), feeds(drawn);
  std::unordered_set<uint64_t> pairs;
  DiagramBudget::Allowance arrows(DiagramBudget::links);
  for (const LumardDiagramElement &flow : elements) {
    if (flow.kind != 1) continue;
    const auto from = columnOf.find(flow.a);
    const auto to = byFrame.find(source.text(flow.id));
    if (from == columnOf.end() || to == byFrame.end()) continue;
    if (!pairs.insert(uint64_t(from->second) * drawn + to->second).second || !arrows.take()) continue;
    if (typeOf(elements[flow.a]) == kReadModel && to->second < from->second)
      feeds[from->second].push_back(to->second);
    else
      outgoing[from->second].push_back(to->second);
  }

  const auto next = [&](size_t column) {
    return column + 1 < drawn && !(elements[entities[column + 1]].flags & 1);
  };
  // A feed the feeding entity already draws as its own arrow is not drawn twice.
  const auto drawnAnyway = [&](size_t from, size_t to) {
    const std::vector<size_t> &own = outgoing[from];
    if (own.empty()) return next(from) && from + 1 == to;
    return std::find(own.begin(), own.end(), to) != own.end();
  };
  // The arrows in order: each column's feeds, then its own flows or the
  // arrow to the next entity. That arrow is left out where the next entity
  // flows back into this one: the pair is joined, and one arrow shows it.
  const auto flowsBack = [&](size_t column) {
    const std::vector<size_t> &back = outgoing[column + 1];
    return std::find(back.begin(), back.end(), column) != back.end();
  };
  std::vector<Flow> flows;
  for (size_t column = 0; column < drawn; ++column) {
    for (size_t feeder : feeds[column])
      if (!drawnAnyway(feeder, column)) flows.push_back({feeder, column});
    if (!outgoing[column].empty()) {
      for (size_t target : outgoing[column]) flows.push_back({column, target});
    } else if (next(column) && !flowsBack(column)) {
      flows.push_back({column, column + 1});
    }
  }
  Connectors(frames).draw(scene, flows);
  DiagramBudget::addMoreLine(scene, text, entities.size() - drawn, u"entity", u"entities");
  DiagramBudget::addMoreLine(scene, text, arrows.leftOut(), u"flow", u"flows");
  return scene;
}

}  // namespace lumard::MapLayouts
