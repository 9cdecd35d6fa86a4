// Wardley maps: a fixed 730 × 440 map with visibility up and evolution
// across, the evolution stages below it; components at their coordinates,
// pipelines as bars under their component, links and flows, evolve arrows,
// notes, numbered annotations with their legend, and accelerator arrows.
// A link repeated between one pair is drawn once; links and annotations
// are drawn up to the budget.
#include <tuple>
#include <unordered_map>

#include "engine/diagram/wardley/WardleyMap.h"
#include "platform/unicode/Utf.h"

namespace lumard::WardleyMap {

// The first components, notes, evolves and accelerators within the
// budget's elements are drawn, each kind counted apart: a map of a
// thousand circles on one spot is no map, and each name looks for room
// among all before it.
void Map::bound() {
  shown_.assign(source_.elements.size(), false);
  for (size_t i = 0; i < shown_.size(); ++i) switch (source_.elements[i].kind) {
      case kComponent:
      case kAnchor: shown_[i] = components_.take(); break;
      case kNote: shown_[i] = notesShown_.take(); break;
      case kEvolve: shown_[i] = evolves_.take(); break;
      case kAccelerator: shown_[i] = accelerators_.take(); break;
      default: break;
    }
}

void Map::axes() {
  Path axes;
  axes.addLines({{kLeft, kTop}, {kLeft, kBottom}, {kRight, kBottom}});
  scene_.items.push_back(shape(std::move(axes), std::nullopt, paint(Role::edge), 1.5));
  // Names keep off the axes where they can, as off any line; an anchor's
  // name at the map's edge stands over one on a backing.
  for (const auto &[from, to] : {std::pair{Point{kLeft, kTop}, Point{kLeft, kBottom}}, std::pair{Point{kLeft, kBottom}, Point{kRight, kBottom}}}) {
    takeLine(from, to);
    linkLines_.takeLine(from, to);
  }
}

void Map::stages() {
  std::vector<std::string> names = {"Genesis", "Custom-Built", "Product (+rental)", "Commodity (+utility)"};
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kEvolution) continue;
    names.clear();
    const std::string stages = str(e.label);
    for (std::string_view name : split(stages, kField))
      if (!name.empty()) names.emplace_back(name);
    // A stage narrower than a few points names nothing a reader can see.
    if (names.size() > DiagramBudget::columns) {
      stagesLeftOut_ = names.size() - DiagramBudget::columns;
      names.resize(DiagramBudget::columns);
    }
    break;
  }
  const double n = double(names.size());
  gridAt_ = scene_.items.size();
  for (size_t i = 0; i < names.size(); ++i) {
    const double x = kLeft + kWidth * double(i) / n;
    if (i > 0) stageLines_.push_back(x);
    const DiagramText::Block name = small_.block(names[i], false, false);
    block(name, {x + kWidth / 2 / n, kBottom + 8 + name.size.height / 2}, Role::mutedText);
  }
  for (const auto &[word, y] : {std::pair{"Visible", kTop + 10}, std::pair{"Invisible", kBottom - 10}}) {
    const DiagramText::Block b = small_.block(word, false, false);
    block(b, {kLeft - 6 - b.size.width / 2, y}, Role::mutedText);
  }
}

// Components the source puts at one place would be drawn one over the
// other and read as one: each later one stands just beside, the least way
// off its place (across first, then up or down, then at a slant) where
// its circle meets no other; so does one under an anchor's name. Circles
// that only touch stay where the source puts them, as do a pipeline's
// members, whose bar sets their row.
void Map::setBeside() {
  std::vector<uint32_t> round;
  RectIndex written(64), settled(64);
  for (uint32_t i = 0; i < points_.size(); ++i)
    if (placed(i) && element(i).kind == kComponent && element(i).parent == LUMARD_NONE) {
      const Point p = *points_[i];
      written.insert(int(i), {{p.x - kRing, p.y - kRing}, {2 * kRing, 2 * kRing}});
      round.push_back(i);
    }
  const auto near = [&](const RectIndex &index, Point q, double within, uint32_t own) {
    return index.first(Rect{{q.x - within, q.y - within}, {2 * within, 2 * within}}, [&](int id) {
      const Point c = *points_[uint32_t(id)];
      return uint32_t(id) != own && std::hypot(c.x - q.x, c.y - q.y) < within;
    }) >= 0;
  };
  // Every place the source writes counts, and every place a circle now
  // stands at.
  std::vector<Point> from(points_.size());
  for (const uint32_t i : round) from[i] = *points_[i];
  const auto clear = [&](Point q, uint32_t own) {
    return written.first(Rect{{q.x - kBesideApart, q.y - kBesideApart}, {2 * kBesideApart, 2 * kBesideApart}},
                         [&](int id) {
                           const Point c = from[size_t(id)];
                           return uint32_t(id) != own && std::hypot(c.x - q.x, c.y - q.y) < kBesideApart - 0.01;
                         }) < 0 &&
           !near(settled, q, kBesideApart, own);
  };
  // An anchor is its name over its point: it slides clear of a circle
  // near, but one nearer its point than that stays under the name, hidden
  // as one under another circle is, and stands just beside the name as
  // it stands centred.
  struct Name {
    Point at;
    Rect frame;  // centred, a ring and a little wider
  };
  std::vector<Name> names;
  for (uint32_t i = 0; i < points_.size(); ++i)
    if (placed(i) && element(i).kind == kAnchor) {
      const graphics::Size size = anchorName(i).size;
      const Point a = *points_[i];
      names.push_back({a, Rect{{a.x - size.width / 2, a.y - size.height / 2}, size}.insetBy(-kRing - 2, -kRing - 2)});
    }
  const auto underName = [&](Point q) {
    return std::find_if(names.begin(), names.end(), [&](const Name &n) {
      return std::fabs(q.x - n.at.x) < kAnchorHold && std::fabs(q.y - n.at.y) < kAnchorHold;
    });
  };
  const auto offName = [&](uint32_t i, Point was, const Rect &name) -> std::optional<Point> {
    std::optional<Point> best;
    for (const Point q : {Point{was.x, name.minY()}, Point{was.x, name.maxY()}, Point{name.minX(), was.y}, Point{name.maxX(), was.y}})
      if (clear(q, i) && std::none_of(names.begin(), names.end(), [&](const Name &n) { return n.frame.contains(q); }) &&
          (!best || std::hypot(q.x - was.x, q.y - was.y) < std::hypot(best->x - was.x, best->y - was.y)))
        best = q;
    return best;
  };
  constexpr double kSlant = M_SQRT1_2;
  constexpr Point kWays[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kSlant, kSlant}, {-kSlant, kSlant}, {kSlant, -kSlant}, {-kSlant, -kSlant}};
  size_t moved = 0;
  for (const uint32_t i : round) {
    Point &p = *points_[i];
    if (const auto name = underName(p); moved < kBesideMost && name != names.end())
      if (const std::optional<Point> q = offName(i, p, name->frame)) {
        p = *q;
        ++moved;
      }
    if (moved < kBesideMost && near(settled, p, kOnePlace, i)) {
      const Point was = p;
      for (const double d : kBesideSteps) {
        const auto way = std::find_if(std::begin(kWays), std::end(kWays),
                                      [&](Point u) { return clear({was.x + d * u.x, was.y + d * u.y}, i); });
        if (way == std::end(kWays)) continue;
        p = {was.x + d * way->x, was.y + d * way->y};
        ++moved;
        break;
      }
    }
    settled.insert(int(i), {{p.x - kRing, p.y - kRing}, {2 * kRing, 2 * kRing}});
  }
}

// Each evolve arrow's place, on its component's row at the evolution
// given. Where a circle stands there (another component's, or its own
// where the evolution is where it stands), the arrow would point at that
// circle and its own circle hide behind it: the place slides along the
// row, the least way, to stand just beside, its arrow passing no circle
// the arrow to the place given did not.
void Map::evolvedPlaces() {
  evolved_.assign(source_.elements.size(), Point{});
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kEvolve || !shown(e) || !placed(e.a)) continue;
    const Point p = *points_[e.a];
    const double given = mapX(double(e.value));
    const auto near = [&](double x, double apart, const auto &counts) {
      const double from = std::min(x, p.x) - apart, to = std::max(x, p.x) + apart;
      std::vector<int> met;
      rings_.first(Rect{{from, p.y - apart}, {to - from, 2 * apart}}, [&](int id) {
        if (counts(centres_[size_t(id)])) met.push_back(id);
        return false;
      });
      std::sort(met.begin(), met.end());
      return size_t(std::unique(met.begin(), met.end()) - met.begin());
    };
    // Its circle, or its arrow's head, would meet a circle at `x`.
    const auto meets = [&](double x) {
      const double s = x >= p.x ? 1 : -1, tip = x - s * 6, base = tip - s * kHeadLength;
      const Rect head{{std::min(tip, base), p.y - 4.22}, {kHeadLength, 8.44}};
      const bool headed = arrowDrawn(p, {x, p.y});
      return near(x, kBesideApart, [&](Point c) {
               if (std::hypot(c.x - x, c.y - p.y) < kBesideApart - 0.01) return true;
               const double dx = std::max({head.minX() - c.x, c.x - head.maxX(), 0.0});
               const double dy = std::max({head.minY() - c.y, c.y - head.maxY(), 0.0});
               return headed && (c.x != p.x || c.y != p.y) && std::hypot(dx, dy) < kRing + 1.5;
             }) > 0;
    };
    // The circles other than its own the arrow to `x` runs through.
    const auto passes = [&](double x) {
      return near(x, kRing + 1, [&](Point c) {
        return (c.x != p.x || c.y != p.y) && std::fabs(c.y - p.y) < kRing + 1 &&
               (c.x - p.x) * (x - c.x) > 0;
      });
    };
    // The place whose arrow runs through the fewest circles, the nearest
    // of those, ahead before back.
    double x = given;
    if (meets(given)) {
      std::pair<size_t, double> best{passes(given) + 1, 0};
      // Evolution goes right: an evolution to where its component stands
      // slides that way.
      const double ahead = given < p.x - kOnePlace ? -1 : 1;
      for (double d = 1; d <= 2 * kBesideApart; ++d)
        for (const double s : {ahead, -ahead})
          if (const double q = given + s * d; !meets(q))
            if (const std::pair<size_t, double> here{passes(q), d}; here.first < best.first) {
              best = here;
              x = q;
            }
    }
    evolved_[size_t(&e - source_.elements.data())] = {x, p.y};
  }
}

// The stages' dashed lines, once every text stands, under every mark: a
// line breaks where it would cross a text, so that no name is struck
// through.
void Map::grid() {
  std::vector<DiagramItem> lines;
  for (const double x : stageLines_) {
    std::vector<std::pair<double, double>> gaps;
    for (const Rect &r : textFrames_)
      if (r.minX() - 1 < x && x < r.maxX() + 1) gaps.push_back({r.minY() - 1, r.maxY() + 1});
    std::sort(gaps.begin(), gaps.end());
    Path path;
    double from = kTop;
    for (const auto &[top, bottom] : gaps) {
      if (std::min(top, kBottom) > from) SceneParts::segment(path, {x, from}, {x, std::min(top, kBottom)});
      from = std::max(from, bottom);
    }
    if (from < kBottom) SceneParts::segment(path, {x, from}, {x, kBottom});
    if (!path.isEmpty())
      lines.push_back(shape(std::move(path), std::nullopt, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.3), 1, {4, 4}));
  }
  scene_.items.insert(scene_.items.begin() + std::ptrdiff_t(gridAt_), std::make_move_iterator(lines.begin()),
                      std::make_move_iterator(lines.end()));
}

// The bar's members on one row, and under it (over it, for a bar above
// its component) their names, each starting just right of its member on
// the nearest line where it meets no other name. The bar spans its
// members and their names; its near edge stands `gap` from the
// component's point.
Map::Bar Map::barOf(const std::vector<uint32_t> &group, Point component, bool below, double gap,
                    const PointSet &foreign) const {
  std::vector<uint32_t> order(group.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return points_[group[a]]->x < points_[group[b]]->x; });
  std::vector<graphics::Size> sizes;
  double line = 0;
  for (uint32_t m : group) {
    sizes.push_back(small_.block(str(element(m).label), false, false).size);
    line = std::max(line, sizes.back().height);
  }
  const double s = below ? 1 : -1;
  Bar bar{{}, component.y + s * (gap + kBarRow), std::vector<Rect>(group.size())};
  std::vector<double> ends;  // per line, where its last name ends
  double minX = INFINITY, maxX = -INFINITY, lines = 0;
  for (const uint32_t k : order) {
    const double x = points_[group[k]]->x, left = x + kNameIndent;
    const auto frameAt = [&](size_t at) {
      const double near = bar.row + s * (kNameDrop + double(at) * line);  // the line's edge nearer the row
      return Rect{{left, below ? near : near - sizes[k].height}, sizes[k]};
    };
    // The nearest line where the name meets no other, no text already
    // standing (an anchor's name) nor the circle of a component the bar
    // passes over.
    size_t at = 0;
    while (at < kBarLines && ((at < ends.size() && ends[at] + kNameApart > left) || !texts_.free(frameAt(at)) ||
                              foreign.any(frameAt(at).insetBy(-kRing, -kRing))))
      ++at;
    if (at == kBarLines) {
      at = std::find_if(ends.begin(), ends.end(), [&](double end) { return end + kNameApart <= left; }) - ends.begin();
      if (at == ends.size() && ends.size() >= kBarLines) at = size_t(std::min_element(ends.begin(), ends.end()) - ends.begin());
    }
    while (ends.size() <= at) ends.push_back(-INFINITY);
    ends[at] = std::max(ends[at], left + sizes[k].width);
    lines = std::max(lines, double(at + 1));
    bar.names[k] = frameAt(at);
    minX = std::min(minX, x - 14);
    maxX = std::max({maxX, x + 14, bar.names[k].maxX() + kBarPad});
  }
  const double nearEdge = component.y + s * gap, farEdge = bar.row + s * (kNameDrop + lines * line + kBarPad);
  bar.frame = Rect{{minX, std::min(nearEdge, farEdge)}, {maxX - minX, std::fabs(farEdge - nearEdge)}};
  return bar;
}

// Each pipeline's bar stands under its component, from its leftmost member
// to the end of its rightmost name, and its members move onto the bar's
// row; where another component, or a stage's name under the map, would
// stand inside the bar under it, the bar stands above its component
// instead (when that is freer: a text met is worse than a circle). Members
// belong to the first pipeline of a component; a repeated pipeline draws
// that group again, so a group is measured again only when its component
// has moved.
void Map::pipelines() {
  const auto &els = source_.elements;
  std::unordered_map<uint32_t, uint32_t> firstOf;                 // component → its first pipeline
  std::unordered_map<uint32_t, std::vector<uint32_t>> members;    // pipeline → members
  for (uint32_t i = 0; i < els.size(); ++i)
    if (els[i].kind == kPipeline) firstOf.try_emplace(els[i].a, i);
  std::vector<Point> others;  // what no bar may hold: the components in no pipeline
  for (uint32_t i = 0; i < els.size(); ++i) {
    if (!placed(i)) continue;
    if (els[i].parent != LUMARD_NONE) members[els[i].parent].push_back(i);
    else others.push_back(*points_[i]);
  }
  const PointSet foreign(std::move(others));
  const auto textsMet = [&](const Rect &r) {
    return texts_.free(r) ? 0 : std::count_if(textFrames_.begin(), textFrames_.end(), [&](const Rect &t) {
      return t.intersects(r);
    });
  };
  // The links between components in no pipeline stand where they are
  // drawn: a bar keeps its members' names off them where it can.
  LabelRoom foreignLinks;
  for (const LumardDiagramElement &e : els)
    if (e.kind == kLink && placed(e.a) && placed(e.b) && els[e.a].parent == LUMARD_NONE &&
        els[e.b].parent == LUMARD_NONE)
      foreignLinks.takeLine(*points_[e.a], *points_[e.b]);
  struct Drawn {
    Point center;
    std::optional<Rect> frame;
  };
  std::unordered_map<uint32_t, Drawn> bars;
  LabelRoom standing;  // the bars placed so far, with their members and names
  for (uint32_t i = 0; i < els.size(); ++i) {
    if (els[i].kind != kPipeline || !placed(els[i].a)) continue;
    const Point c = *points_[els[i].a];
    const uint32_t first = firstOf[els[i].a];
    const auto known = bars.find(first);
    if (known == bars.end() || known->second.center.x != c.x || known->second.center.y != c.y) {
      Drawn drawn{c, std::nullopt};
      if (const auto group = members.find(first); group != members.end() && !group->second.empty()) {
        // The links rising (or falling) to the component leave the row on
        // the side away from the names, so they pass none.
        // Whether a member's circle would stand on a foreign one, or nearer
        // it than circles set beside one another do.
        const auto onCircle = [&](const Bar &b) {
          return std::any_of(group->second.begin(), group->second.end(), [&](uint32_t m) {
            const double x = points_[m]->x;
            return foreign.any(Rect{{x - kBesideApart, b.row - kBesideApart}, {2 * kBesideApart, 2 * kBesideApart}});
          });
        };
        // A bar over a text or another bar (its names or members on
        // another's) is worse than one holding a foreign circle, and that
        // worse than one a link crosses.
        const auto fault = [&](const Bar &b) {
          // A circle whose rim reaches into the bar counts, but for the
          // component's own circle at its near edge.
          const bool below = b.row > c.y;
          const Rect reach{{b.frame.minX() - 6, b.frame.minY() - (below ? 0 : 6)},
                           {b.frame.width() + 12, b.frame.height() + 6}};
          return 4 * (textsMet(b.frame) + (standing.free(b.frame) ? 0 : 1)) + (foreign.any(reach) ? 2 : 0) +
                 (foreignLinks.free(b.frame) ? 0 : 1);
        };
        // An anchor is its name: the bar stands clear of the name's frame,
        // as of a component's circle, else the name's letters lie on the
        // bar's edge and its members' circles.
        const auto gap = [&](bool below) {
          if (els[els[i].a].kind != kAnchor) return kBarGap;
          const Rect &name = anchorFrames_[els[i].a];
          return std::max(kBarGap, (below ? name.maxY() - c.y : c.y - name.minY()) + kBarGap - kRing);
        };
        // So too for another anchor's name the bar would hold: its members'
        // circles would lie on the letters. Where both sides hold a text,
        // the bar stands past the name, and on past a circle its members
        // would then stand on, where that is freer and no farther off its
        // component than a name moves off its point.
        const auto namesHeld = [&](const Bar &b, bool below) {
          double past = 0;
          for (uint32_t k = 0; k < els.size(); ++k)
            if (placed(k) && els[k].kind == kAnchor && k != els[i].a && anchorFrames_[k].intersects(b.frame))
              past = std::max(past, (below ? anchorFrames_[k].maxY() - c.y : c.y - anchorFrames_[k].minY()) + kBarGap);
          return past;
        };
        const auto pastNames = [&](bool below, Bar b) {
          const double from = gap(below);
          double g = from;
          for (size_t step = 0; step < kBarPushes; ++step) {
            double past = std::max(g, namesHeld(b, below));
            if (past == g && g > from && onCircle(b)) past = g + kBesideApart;
            if (past == g || past - from > kNameReach) break;
            g = past;
            b = barOf(group->second, c, below, g, foreign);
          }
          return b;
        };
        Bar bar = barOf(group->second, c, true, gap(true), foreign);
        if (const int below = fault(bar); below > 0)
          if (Bar above = barOf(group->second, c, false, gap(false), foreign); fault(above) < below)
            bar = std::move(above);
        if (textsMet(bar.frame) > 0)
          for (const bool below : {true, false})
            if (Bar past = pastNames(below, barOf(group->second, c, below, gap(below), foreign)); fault(past) < fault(bar))
              bar = std::move(past);
        for (size_t k = 0; k < group->second.size(); ++k) {
          points_[group->second[k]]->y = bar.row;
          barNames_[group->second[k]] = bar.names[k];
        }
        drawn.frame = bar.frame;
        standing.take(bar.frame);
      }
      bars.insert_or_assign(first, drawn);
    }
    if (const std::optional<Rect> &frame = bars[first].frame) {
      scene_.items.push_back(shape(Path::rect(*frame), std::nullopt, paint(Role::nodeStroke), 1.2));
      takeBar(*frame);
    }
  }
  // The members' names, once every bar stands where it stays: texts placed
  // later keep clear of them.
  for (const std::optional<Rect> &name : barNames_)
    if (name) takeTextOnly(*name);
}


void Map::evolveMark(const LumardDiagramElement &e) {
  if (!placed(e.a)) return;
  const Point p = *points_[e.a];
  const Point target = evolvedAt(e);
  const DiagramPaint error = paint(Role::error);
  // An evolution to where the component stands has no arrow to show, only
  // its circle and name. On a short arrow the head shrinks to keep clear
  // of the component's ring, else its base would butt against the circle
  // and read as part of it; where even half a head finds no room between
  // the two circles, they stand side by side without one.
  const double scale = std::min(1.0, (std::fabs(target.x - p.x) - 2 * kRing - kHeadClear) / kHeadLength);
  if (arrowDrawn(p, target)) {
    scene_.items.push_back(
        shape(SceneParts::segment(p, pulled(target, p, 8)), std::nullopt, error, 1.2, {4, 3}));
    takeLine(p, pulled(target, p, 8));
    Path head = arrowhead(target, p, 6, scale);
    take(head.bounds());
    scene_.items.push_back(shape(std::move(head), error, error, 1));
  }
  scene_.items.push_back(shape(circle(target, 6), paint(Role::labelBackground), error, 1.2));
  take({{target.x - 6, target.y - 6}, {12, 12}});
}

// Up and right of the evolved place, else around it.
void Map::evolveName(const LumardDiagramElement &e) {
  if (!placed(e.a)) return;
  const Point target = evolvedAt(e);
  const DiagramText::Block name = small_.block(str(element(e.a).label), false, false);
  std::vector<Rect> places = LabelRoom::around(target, 6, 4, name.size);
  places.insert(places.begin(), {{target.x + 10, target.y - 10 - name.size.height / 2}, name.size});
  const Rect r = place(places);
  append(scene_, name.items({r.midX(), r.midY()}, paint(Role::error)));
}

// An anchor is its name, at its point: its frame is taken before the
// bars, so that they and every other text keep clear of it.
void Map::anchorFrames() {
  for (uint32_t i = 0; i < source_.elements.size(); ++i)
    if (placed(i) && element(i).kind == kAnchor) {
      anchorFrames_[i] = anchorPlace(i);
      takeText(anchorFrames_[i]);
    }
}

DiagramText::Block Map::anchorName(uint32_t i) const { return text_.block(str(element(i).label), false, true); }

void Map::componentMark(uint32_t i) {
  const LumardDiagramElement &e = element(i);
  const Point p = *points_[i];
  if (e.kind == kAnchor) return;
  const DiagramText::Block b = small_.block(str(e.label), false, false);
  const Rect name = namePlace(i, b).first;
  if (e.flags & kInertia) {
    // Beside the circle, but below the name when the name stands there.
    double top = p.y - 10, bottom = p.y + 10;
    if (name.intersects(Rect{{p.x + 12, top}, {5, 20}})) {
      top = std::max(top, name.maxY() + 2);
      bottom = std::max(bottom, top + 12);
    }
    const Rect bar{{p.x + 12, top}, {5, bottom - top}};
    scene_.items.push_back(shape(Path::rect(bar), paint(Role::text), std::nullopt, 0));
    take(bar);
  }
  for (const auto &[bit, series] : {std::pair{kBuild, 2}, std::pair{kBuy, 1}, std::pair{kOutsource, 3}}) {
    if (!(e.flags & bit)) continue;
    scene_.items.push_back(
        shape(circle(p, 13), DiagramPaint::faded(DiagramRole::series(series), 0.4), std::nullopt, 0));
    break;
  }
  scene_.items.push_back(shape(circle(p, 6), paint(Role::labelBackground), paint(Role::nodeStroke), 1.5));
  takeRound(p, 6);
}

// Label offsets: 5 to the right, 10 up (a pipeline member's name where its
// bar stacks it), unless given; one whose place would not be finite is not
// given. Whether both were given.
std::pair<Rect, bool> Map::namePlace(uint32_t i, const DiagramText::Block &b) const {
  const Point p = *points_[i];
  const std::string positionText = str(element(i).style);
  const std::vector<std::string_view> position = split(positionText, kField);
  int given = 0;
  const auto offset = [&](size_t k, double base, double fallback) {
    const std::optional<double> v = k < position.size() ? fieldNumber(position[k]) : std::nullopt;
    const bool ok = v && std::isfinite(base + *v);
    given += ok;
    return ok ? *v : fallback;
  };
  const double lx = offset(2, p.x, 5), ly = offset(3, p.y, -10);
  if (given < 2 && barNames_[i]) return {*barNames_[i], false};
  return {Rect{{p.x + lx, p.y + ly - b.size.height / 2}, b.size}, given == 2};
}

// Where a set line's glyphs have ink; none for a line without any.
std::optional<Rect> inkOf(const DiagramTextLine &line) {
  const Rect image = line.line ? line.line->imageBounds() : Rect{};
  if (image.width() <= 0) return std::nullopt;
  return Rect{{line.at.x + image.minX(), line.at.y - image.maxY()}, image.size};
}

// Where a block set in `frame` has its letters: a point inside it across,
// from a capital's top over its first baseline to a descender's foot under
// its last, and up or down wherever its glyphs' ink reaches beyond (an
// emoji stands deeper below its baseline than letters do). A mark or line
// that only grazes the frame leaves them clear.
Rect letters(const DiagramText::Block &b, const Rect &frame) {
  if (b.baselines.empty()) return frame;
  const double top = frame.minY() + b.baselines.front() - 0.72 * b.ascent;
  const double bottom = frame.minY() + b.baselines.back() + 0.16 * b.ascent;
  double inkTop = top, inkBottom = bottom;
  for (const DiagramItem &item : b.leftItems(frame.origin, paint(Role::text)))
    if (const auto *line = std::get_if<DiagramTextLine>(&item.payload); line && line->line)
      if (const Rect image = line->line->imageBounds(); image.width() > 0) {
        inkTop = std::min(inkTop, line->at.y - image.maxY());
        inkBottom = std::max(inkBottom, line->at.y - image.minY());
      }
  return Rect{{frame.minX() + 1, inkTop}, {std::max(0.0, frame.width() - 2), std::max(0.0, inkBottom - inkTop)}};
}

// Whether the letters of `b` set in `frame` stand clear of every
// component's ring (radius 6, stroked 1.5 wide): they may touch one at
// their corner, as a name up and right of its point does, never along
// their side.
bool Map::clearOfRings(const DiagramText::Block &b, const Rect &frame) const {
  const Rect ink = letters(b, frame);
  return rings_.first(ink.insetBy(-1, -1), [&](int id) {
    const Point c = centres_[size_t(id)];
    const double dx = std::max({ink.minX() - c.x, c.x - ink.maxX(), 0.0});
    const double dy = std::max({ink.minY() - c.y, c.y - ink.maxY(), 0.0});
    const double d = std::hypot(dx, dy);
    return d < 6 || (d < 6.75 && std::min(dx, dy) < 2);
  }) < 0;
}

// How far a name set in `frame` stands from its circle at `p`, as a reader
// pairs them: 0 beside it (within a line of its ring), 1 farther but
// nearer it than any other circle, 2 nearer another circle than its own.
int Map::away(Point p, const Rect &frame, double line) const {
  const auto gap = [&](Point c) {
    const double dx = std::max({frame.minX() - (c.x + kRing), (c.x - kRing) - frame.maxX(), 0.0});
    const double dy = std::max({frame.minY() - (c.y + kRing), (c.y - kRing) - frame.maxY(), 0.0});
    return std::hypot(dx, dy);
  };
  const double own = gap(p);
  const bool nearer = rings_.first(frame.insetBy(-own - kRing, -own - kRing), [&](int id) {
    const Point c = centres_[size_t(id)];
    return (c.x != p.x || c.y != p.y) && gap(c) < own;
  }) >= 0;
  return nearer ? 2 : own > line ? 1 : 0;
}

// The first of `places` free of marks and texts whose letters keep off
// every ring and that stands no nearer another circle than its own at
// `p`; else the first such that stands nearer another; else the first
// free one that touches a ring.
std::optional<Rect> Map::firstFree(const DiagramText::Block &b, const std::vector<Rect> &places, Point p) const {
  const double line = b.size.height / double(std::max<size_t>(1, b.baselines.size()));
  for (const Rect &r : places)
    if (room_.free(r) && clearOfRings(b, r) && away(p, r, line) < 2) return r;
  for (const Rect &r : places)
    if (room_.free(r) && clearOfRings(b, r)) return r;
  return room_.first(places);
}

// The places no farther from `p` than a reader still takes a name to be
// its point's.
void nearby(std::vector<Rect> &places, const std::vector<Rect> &candidates, Point p) {
  for (const Rect &r : candidates) {
    const double dx = std::max({r.minX() - p.x, p.x - r.maxX(), 0.0}), dy = std::max({r.minY() - p.y, p.y - r.maxY(), 0.0});
    if (std::hypot(dx, dy) <= kNameReach) places.push_back(r);
  }
}

// The frames of `b` whose letters stand a little off the ring of the
// circle at `p`, the usual place first: right of it, above and below it
// starting near it, left of it, and at its corners.
std::vector<Rect> besideFrames(const DiagramText::Block &b, Point p, const Rect &usual) {
  const Rect ink = letters(b, Rect{{0, 0}, b.size});
  const double w = ink.width(), h = ink.height(), d = kRing + 0.75 + kBesideGap;
  const auto frame = [&](double x, double y) { return Rect{{x - ink.minX(), y - ink.minY()}, b.size}; };
  std::vector<Rect> out{usual};
  for (const double y : {p.y - h / 2, p.y - h + 3, p.y - 3}) out.push_back(frame(p.x + d, y));
  for (const double x : {p.x - 3, p.x - w / 2, p.x - w + 3}) {
    out.push_back(frame(x, p.y - d - h));
    out.push_back(frame(x, p.y + d));
  }
  for (const double y : {p.y - h / 2, p.y - h + 3, p.y - 3}) out.push_back(frame(p.x - d - w, y));
  const double corner = kRing * M_SQRT1_2 + kBesideGap / 2;
  for (const auto &[sx, sy] : {std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, -1}, std::pair{-1, 1}})
    out.push_back(frame(sx > 0 ? p.x + corner : p.x - corner - w, sy > 0 ? p.y + corner : p.y - corner - h));
  return out;
}

// The first frame beside the circle at `p` free of every mark, line and
// text, whose letters keep off every ring and stand nearer it than any
// other circle.
// `bar`: a pipeline's bar that holds the circle, where its name may stand
// beside it, wholly inside, as a member's does.
std::optional<Rect> Map::besideFree(const DiagramText::Block &b, Point p, const Rect &usual, const Rect *bar) const {
  const double line = b.size.height / double(std::max<size_t>(1, b.baselines.size()));
  const auto free = [&](const Rect &r) {
    if (!bar) return room_.free(r);
    const Rect inside = bar->insetBy(1, 1);
    return inside.contains(r.origin) && inside.contains({r.maxX(), r.maxY()}) && solid_.free(r) && linkLines_.free(r);
  };
  for (const Rect &r : besideFrames(b, p, usual))
    if (free(r) && clearOfRings(b, r) && away(p, letters(b, r), line) == 0) return r;
  return std::nullopt;
}

// Whether the backings of `b` set in `frame` (each line's ink and a point
// round it, as drawn where a link crosses it) hide no part of a mark, a
// ring's rim among them: where one would, the name is left unbacked.
bool Map::backable(const DiagramText::Block &b, const Rect &frame) const {
  for (const DiagramItem &item : b.leftItems(frame.origin, paint(Role::text))) {
    const auto *line = std::get_if<DiagramTextLine>(&item.payload);
    const std::optional<Rect> ink = line ? inkOf(*line) : std::nullopt;
    if (!ink) continue;
    const Rect back = ink->insetBy(-1, -1);
    if (hidesRim(back) || !marks_.free(back)) return false;
  }
  return true;
}

// Whether a backing would hide part of a component's ring, its stroke's
// width with it.
bool Map::hidesRim(const Rect &back) const {
  return rings_.first(back, [&](int id) {
    const Point c = centres_[size_t(id)];
    const double dx = std::max({back.minX() - c.x, c.x - back.maxX(), 0.0});
    const double dy = std::max({back.minY() - c.y, c.y - back.maxY(), 0.0});
    return std::hypot(dx, dy) < kRing + 0.75;
  }) >= 0;
}

// The frame beside the circle at `p` that the fewest links cross, and no
// more than a couple, free of every other mark, line and text: the name
// stands on a backing there, and the links break round its letters.
std::optional<Rect> Map::besideOverLinks(const DiagramText::Block &b, Point p, const Rect &usual) const {
  const double line = b.size.height / double(std::max<size_t>(1, b.baselines.size()));
  std::optional<Rect> best;
  size_t fewest = kLinksUnder + 1;
  for (const Rect &r : besideFrames(b, p, usual)) {
    const Rect ink = letters(b, r);
    // Its letters' box and each line's ink, a point wider: the backing.
    const Rect back = ink.insetBy(-1, -1);
    if (!texts_.free(r) || !marks_.free(back) || hidesRim(back) || !backable(b, r) || away(p, ink, line) != 0) continue;
    if (const size_t met = linkLines_.met(ink); met < fewest) {
      fewest = met;
      best = r;
    }
  }
  return best;
}

// The name at the nearest free place a leader from its circle's ring
// reaches crossing nothing, else crossing links only; false where none is.
// `outOfBar`: the circle stands inside a pipeline's bar, which holds no
// room for its name, and the leader may cross the bar's edge out of it.
bool Map::ledName(const DiagramText::Block &b, Point p, double reach, bool outOfBar) {
  const auto clear = [&](const Rect &r) { return clearOfRings(b, r); };
  const LabelRoom &lines = outOfBar ? solid_ : marks_;
  std::optional<LabelRoom::Led> led;
  if (!outOfBar) led = room_.led(p, kRing + 0.75, b.size, reach, clear);
  if (!led || !clear(led->frame)) led = room_.led(p, kRing + 0.75, b.size, reach, clear, &lines);
  // Else at a place a few links cross, on a backing that breaks them, as
  // beside its circle: a name led there still reads as its circle's,
  // which one loose farther off does not.
  const auto fewLinks = [&](const Rect &r) {
    return clear(r) && linkLines_.met(letters(b, r)) <= kLinksUnder && backable(b, r);
  };
  if (!led || !clear(led->frame)) led = marks_.led(p, kRing + 0.75, b.size, reach, fewLinks, &lines);
  if (!led || !fewLinks(led->frame)) return false;
  scene_.items.push_back(ChartLayouts::polyline({led->from, led->to}, paint(Role::mutedText), 0.75));
  takeLeader(led->from, led->to);
  takeText(led->frame);
  nameAt(b, led->frame);
  return true;
}

// The grid bent leaders find their way on: every text and leader standing
// closes its cells, every circle and bar costs a way through it.
LeaderGrid &Map::leaderGrid() {
  if (grid_) return *grid_;
  grid_.emplace(Rect{{kLeft - kBendMargin, kTop - kBendMargin}, {kWidth + 2 * kBendMargin, kHeight + 2 * kBendMargin}},
                kBendCell);
  for (const Rect &r : textFrames_) grid_->block(r);
  for (const auto &[a, b] : leaders_) grid_->blockLine(a, b);
  for (const Point &c : centres_) grid_->mark({{c.x - kRing - 1, c.y - kRing - 1}, {2 * kRing + 2, 2 * kRing + 2}});
  for (const Rect &bar : bars_) grid_->mark(bar);
  return *grid_;
}

// Whether a line from `a` to `b` keeps a point off every ring but the one
// at `own`.
bool Map::clearOfOtherRings(Point a, Point b, Point own) const {
  const Rect span = rectSpanning(a, b);
  return rings_.first(span.insetBy(-kRing - 1, -kRing - 1), [&](int id) {
    const Point c = centres_[size_t(id)];
    return (c.x != own.x || c.y != own.y) && gapTo(c, {a, b}) < kRing + 1;
  }) < 0;
}

// A name every straight leader from its circle meets a text or a mark on
// the way to any free place: a leader that bends round them, pieces
// crossing no text, leader, circle or arrow, to the nearest place free of
// every mark and line (`overLinks`: or crossed by a few links, on a
// backing that breaks them).
bool Map::bentName(const DiagramText::Block &b, Point p, bool overLinks) {
  if (bent_ >= kMostBent) return false;
  const Rect own{{p.x - kRing - 2, p.y - kRing - 2}, {2 * kRing + 4, 2 * kRing + 4}};
  const auto free = [&](const Rect &r) {
    if (!clearOfRings(b, r)) return false;
    if (!overLinks) return room_.free(r);
    return marks_.free(r) && linkLines_.met(letters(b, r)) <= kLinksUnder && backable(b, r);
  };
  const auto straight = [&](Point a, Point c) { return solid_.freeLine(a, c, own) && clearOfOtherRings(a, c, p); };
  const std::optional<LeaderGrid::Led> led = leaderGrid().route(p, kRing + 0.75, b.size, free, straight);
  if (!led) return false;
  // No longer than a straight leader may reach: a reader follows it.
  double length = 0;
  for (size_t k = 1; k < led->points.size(); ++k)
    length += std::hypot(led->points[k].x - led->points[k - 1].x, led->points[k].y - led->points[k - 1].y);
  if (length > kFarLeaderReach) return false;
  ++bent_;
  scene_.items.push_back(ChartLayouts::polyline(led->points, paint(Role::mutedText), 0.75));
  for (size_t k = 1; k < led->points.size(); ++k) takeLeader(led->points[k - 1], led->points[k]);
  takeText(led->frame);
  nameAt(b, led->frame);
  return true;
}

// A name stands where the source puts it, or at its usual place when that
// is free, else at the first free place around its point.
void Map::componentName(uint32_t i) {
  const LumardDiagramElement &e = element(i);
  const Point p = *points_[i];
  const std::string name = str(e.label);
  names_.push_back(unicode::decodeUtf8(name));
  if (e.kind == kAnchor) {
    const DiagramText::Block b = anchorName(i);
    const Rect &r = anchorFrames_[i];
    append(scene_, b.items({r.midX(), r.midY()}, paint(Role::text)));
    scene_.labels.push_back({b.plain, r});
    return;
  }
  const DiagramText::Block b = small_.block(name, false, false);
  const auto [usual, given] = namePlace(i, b);
  // A pipeline member's name stands where its bar stacked it (taken with
  // the bar). A name the source places stays there unless it would meet
  // another text: then it moves to the nearest free place on its side,
  // where one is near. Others (and those) move out from their point,
  // nearest first, on a crowded map, and then wrap narrower.
  if (!given && barNames_[i]) return nameAt(b, usual);
  if (given) {
    const std::optional<Rect> r =
        room_.free(letters(b, usual)) && clearOfRings(b, usual) ? usual : sidePlace(p, usual);
    if (r) {
      takeText(*r);
      return nameAt(b, *r);
    }
  }
  // Beside its circle where that is free (inside a bar that holds the
  // circle, as a member's name stands); else beside it over links, on a
  // backing that breaks them; else at the end of a leader from its ring,
  // out of such a bar last; the whole name before the narrow at each step.
  // Only then a place farther off with no leader.
  const DiagramText::Block narrow = narrow_.block(name, false, false);
  const auto holding = std::find_if(bars_.begin(), bars_.end(), [&](const Rect &bar) { return bar.contains(p); });
  const bool inBar = holding != bars_.end();
  std::vector<const Rect *> within{nullptr};
  if (inBar) within.push_back(&*holding);
  for (const Rect *bar : within)
    for (const DiagramText::Block *block : {&b, &narrow})
      if (const std::optional<Rect> r = besideFree(*block, p, usual, bar)) {
        takeText(*r);
        return nameAt(*block, *r);
      }
  for (const DiagramText::Block *block : {&b, &narrow})
    if (const std::optional<Rect> r = besideOverLinks(*block, p, usual)) {
      takeText(*r);
      return nameAt(*block, *r);
    }
  // A long leader out of a crowd still ties a name to its circle, which a
  // name loose farther off does not.
  for (const double reach : {kLeaderReach, kFarLeaderReach})
    for (const DiagramText::Block *block : {&b, &narrow})
      if (ledName(*block, p, reach)) return;
  if (inBar)
    for (const double reach : {kLeaderReach, kFarLeaderReach})
      for (const DiagramText::Block *block : {&b, &narrow})
        if (ledName(*block, p, reach, true)) return;
  for (const bool overLinks : {false, true})
    for (const DiagramText::Block *block : {&b, &narrow})
      if (bentName(*block, p, overLinks)) return;
  std::vector<Rect> places{usual};
  for (const double gap : {3.0, 14.0, 28.0}) nearby(places, LabelRoom::around(p, 6, gap, b.size), p);
  if (const std::optional<Rect> r = firstFree(b, places, p)) return nameAt(b, place({*r}));
  std::vector<Rect> narrowPlaces;
  for (const double gap : {3.0, 14.0, 28.0}) nearby(narrowPlaces, LabelRoom::around(p, 6, gap, narrow.size), p);
  if (const std::optional<Rect> r = firstFree(narrow, narrowPlaces, p)) return nameAt(narrow, place({*r}));
  // No place near is free of every mark: one a little farther that is,
  // else the one near clear of every text and ring that the fewest marks
  // and lines meet (the whole name before the narrow), else one clear of
  // texts.
  narrowPlaces.insert(narrowPlaces.begin(), Rect{{usual.midX() - narrow.size.width / 2, usual.minY()}, narrow.size});
  if (const std::optional<Rect> r = freePlace(room_, narrowPlaces, std::span(kFartherRings).first(kClearRings))) {
    takeText(*r);
    return nameAt(narrow, *r);
  }
  std::optional<std::pair<Rect, bool>> best;
  std::pair<int, size_t> fewest{3, SIZE_MAX};
  for (const auto &[block, list, isNarrow] :
       {std::tuple{&b, &places, false}, std::tuple{&narrow, &narrowPlaces, true}})
    for (const Rect &r : *list)
      if (texts_.free(r) && clearOfRings(*block, r))
        if (const std::pair<int, size_t> met{away(p, r, block->size.height / double(std::max<size_t>(1, block->baselines.size()))),
                                              room_.met(letters(*block, r))};
            met < fewest) {
          fewest = met;
          best = {r, isNarrow};
        }
  if (best) {
    takeText(best->first);
    return nameAt(best->second ? narrow : b, best->first);
  }
  nameAt(narrow, place(narrowPlaces));
}

// The nearest place round `usual` on the same side of `p` as it (left or
// right, or above or below for a name centred over its point) that is
// clear of every mark and line as well as every text, where one stands in
// the nearer rings; else the nearest clear of every text and mark (a link
// it crosses breaks round it on a backing); none where no such place is
// near: the name then looks for room as one the source does not place.
std::optional<Rect> Map::sidePlace(Point p, const Rect &usual) const {
  const double dx = usual.midX() - p.x, dy = usual.midY() - p.y;
  const bool across = std::fabs(dx) > 2;
  const auto offSide = [&](const Rect &r) {
    return across ? (r.midX() - p.x) * dx <= 0 : (r.midY() - p.y) * dy < 0;
  };
  const auto ring = [&](double gap) {
    std::vector<Rect> places = LabelRoom::around({usual.midX(), usual.midY()}, 0, gap, usual.size);
    std::erase_if(places, offSide);
    return places;
  };
  const std::span<const double> rings(kFartherRings);
  for (const double gap : rings.first(kClearRings))
    if (const std::optional<Rect> r = room_.first(ring(gap))) return *r;
  // At each distance, clear of marks before clear of texts only: never
  // farther than the nearest place clear of texts, which moved names off
  // a pipeline's bar 50 points from their circles.
  for (const double gap : rings)
    if (const std::optional<Rect> r = marks_.first(ring(gap))) return *r;
  return std::nullopt;
}

void Map::nameAt(const DiagramText::Block &b, const Rect &r) {
  appendLines(scene_, b, r.origin, Role::text);
  scene_.labels.push_back({b.plain, r});
}

// An anchor's name is centred on its point, unless it meets a text or a
// ring there (a stage or axis word, an anchor or component near by): then
// it slides the least way clear of them that still keeps its point inside
// it, so its links still end at it.
Rect Map::anchorPlace(uint32_t i) const {
  const Point p = *points_[i];
  const graphics::Size size = anchorName(i).size;
  const Rect centred{{p.x - size.width / 2, p.y - size.height / 2}, size};
  // Shifts 4 points apart across and 2 up and down, nearest first.
  const int across = int(std::max(0.0, size.width / 2 - 2) / 4), upDown = int(std::max(0.0, size.height / 2 - 2) / 2);
  std::vector<std::pair<double, double>> shifts;
  for (int i = -across; i <= across; ++i)
    for (int j = -upDown; j <= upDown; ++j) shifts.push_back({4.0 * i, 2.0 * j});
  std::stable_sort(shifts.begin(), shifts.end(), [](const auto &a, const auto &b) {
    return std::hypot(a.first, a.second) < std::hypot(b.first, b.second);
  });
  std::vector<Rect> places;
  for (const auto &[dx, dy] : shifts) places.push_back(centred.offsetBy(dx, dy));
  // Clear of every component's ring and evolved place too where it can
  // be: a ring under the name hides letters, and the name's links would
  // seem to end at it.
  std::vector<Point> rings;
  for (uint32_t k = 0; k < points_.size(); ++k) {
    const LumardDiagramElement &e = element(k);
    if (e.kind == kComponent && points_[k]) rings.push_back(*points_[k]);
    if (e.kind == kEvolve && shown(e) && placed(e.a)) rings.push_back({mapX(double(e.value)), points_[e.a]->y});
  }
  const auto ringFree = [&](const Rect &r) {
    return std::none_of(rings.begin(), rings.end(), [&](Point c) { return r.insetBy(-7, -7).contains(c); });
  };
  std::vector<Rect> ringless;
  std::copy_if(places.begin(), places.end(), std::back_inserter(ringless), ringFree);
  if (const std::optional<Rect> r = texts_.first(ringless)) return *r;
  return texts_.first(places).value_or(centred);
}

// A note's top left corner is its point, unless the note would stand over
// a text placed before it (an anchor's name, another note) or a mark (a
// circle, a head, a bar; a link it may cross, on a backing): then the
// nearest place a little way round it clear of them, else the nearest
// clear of texts.
// How far past the map's edge a note may move to stand clear.
constexpr double kNoteMargin = 24;

Rect Map::notePlace(const LumardDiagramElement &e) {
  const Rect given{pointOf(str(e.style)), notes_.block(str(e.label), false, false).size};
  // A note moved off its point stays on the map, or no farther past its
  // edges than its point puts it: standing out beside the map, it would
  // widen the picture and shrink all of it on the page.
  const Rect map = Rect{{mapX(0), mapY(1)}, {mapX(1) - mapX(0), mapY(0) - mapY(1)}}.unionWith(given);
  const auto within = [](const Rect &area, const Rect &r) {
    const Rect grown = area.insetBy(-0.5, -0.5);
    return grown.contains(r.origin) && grown.contains({r.maxX(), r.maxY()});
  };
  const auto onMap = [&](const Rect &r) { return within(map, r); };
  // Its backing, a point wider, must hide no mark either, and it keeps a
  // little way off every circle. (The index hands out every circle filed
  // in a cell the probe covers: only one truly near keeps the note away,
  // or on a crowded map no place is clear and the note stands over a
  // circle at its point, with no backing, the links to it striking
  // through its letters.)
  const auto offRings = [&](const Rect &r) {
    return rings_.first(r.insetBy(-kRing - 2, -kRing - 2), [&](int id) {
      const Point c = centres_[size_t(id)];
      const double dx = std::max({r.minX() - c.x, 0.0, c.x - r.maxX()}), dy = std::max({r.minY() - c.y, 0.0, c.y - r.maxY()});
      return std::hypot(dx, dy) < kRing + 2;
    }) < 0;
  };
  const auto clear = [&](const Rect &r, const Rect &area) {
    return within(area, r) && texts_.free(r) && marks_.free(r.insetBy(-1, -1)) && offRings(r);
  };
  std::optional<Rect> found = clear(given, given) ? std::optional(given) : std::nullopt;
  // On the map first; else a little past its edge, in the margin it has.
  for (const Rect &area : {map, map.insetBy(-kNoteMargin, -kNoteMargin)})
    for (const double gap : std::span(kFartherRings).first(kClearRings))
      for (const Rect &r : LabelRoom::around({given.midX(), given.midY()}, 0, gap, given.size))
        if (!found && clear(r, area)) found = r;
  if (!found)
    if (const std::optional<Rect> free = freePlace(texts_, {given}, kFartherRings); free && onMap(*free)) found = free;
  const Rect r = found.value_or(given);
  takeText(r);
  return r;
}

void Map::note(const LumardDiagramElement &e, const Rect &r) {
  const DiagramText::Block b = notes_.block(str(e.label), false, false);
  appendLines(scene_, b, r.origin, Role::mutedText);
  scene_.labels.push_back({b.plain, Rect{r.origin, b.size}});
}

// Each annotation's numbered circles, the number inside its own circle.
void Map::annotationMarks() {
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kAnnotation || !annotations_.take()) continue;
    const std::string number = str(e.id), pairs = str(e.style);
    for (std::string_view coordinates : split(pairs, ';')) {
      if (coordinates.empty()) continue;
      const Point p = pointOf(std::string(coordinates));
      scene_.items.push_back(shape(circle(p, 9), paint(Role::labelBackground), paint(Role::nodeStroke), 1.2));
      take({{p.x - 9, p.y - 9}, {18, 18}});
      block(number, p, Role::text);
    }
    if (legend_) *legend_ += '\n';
    legend_ = legend_.value_or("") + number + ". " + str(e.label);
  }
}

void Map::legend() {
  if (!legend_) return;
  const std::string &legend = *legend_;
  std::vector<double> corner;
  for (const LumardDiagramElement &e : source_.elements)
    if (e.kind == kBox) {
      corner = pair(str(e.style));
      break;
    }
  const DiagramText::Block b = small_.block(legend, false, false);
  const Point origin = legendCorner({b.size.width + 16, b.size.height + 12},
                                    {mapX(at(corner, 1, 0.02)), mapY(at(corner, 0, 0.95))});
  scene_.items.push_back(shape(Path::rect(Rect{origin, {b.size.width + 16, b.size.height + 12}}),
                               paint(Role::labelBackground), paint(Role::nodeStroke), 1));
  appendLines(scene_, b, {origin.x + 8, origin.y + 6}, Role::text);
}

// On a crowded map a name may find no place clear of every link: where a
// link crosses a text, the text stands on a backing of paper,
// so the line breaks round its letters rather than striking them. A text
// whose backing would hide part of a mark (a circle, a head, a bar) is left
// as it is: a mark lost is worse than a line through a name.
void Map::backTexts(size_t from) {
  RectIndex marks(64);
  std::vector<Rect> markBounds;
  std::vector<bool> round;  // a circle, met only within its radius
  for (size_t i = 0; i < from; ++i) {
    const auto *shape = std::get_if<DiagramShape>(&scene_.items[i].payload);
    if (!shape || !shape->path) continue;
    if (shape->fill) {
      const Rect r = shape->path->bounds().insetBy(-shape->lineWidth / 2, -shape->lineWidth / 2);
      const auto &elements = shape->path->elements();
      const bool curved = std::any_of(elements.begin(), elements.end(),
                                      [](const PathElement &e) { return e.kind == PathElementKind::curveTo; });
      marks.insert(int(markBounds.size()), r);
      markBounds.push_back(r);
      round.push_back(curved && std::fabs(r.width() - r.height()) < 0.5);
      continue;
    }
  }
  // A block's lines are backed before its first line, so that no backing
  // covers the line above it.
  std::vector<DiagramItem> items(std::make_move_iterator(scene_.items.begin()),
                                 std::make_move_iterator(scene_.items.begin() + std::ptrdiff_t(from)));
  const auto isText = [&](size_t i) { return std::holds_alternative<DiagramTextLine>(scene_.items[i].payload); };
  for (size_t i = from; i < scene_.items.size();) {
    size_t end = i + 1;
    while (isText(i) && end < scene_.items.size() && isText(end)) ++end;
    for (size_t k = i; k < end && isText(k); ++k) {
      // The glyphs' ink, not the line's typographic box: a name just under
      // its circle keeps the circle whole.
      const std::optional<Rect> ink = inkOf(std::get<DiagramTextLine>(scene_.items[k].payload));
      const Rect back = ink ? ink->insetBy(-1, -1) : Rect{};
      // The index hands out every mark filed in a cell the backing
      // covers: only one it truly overlaps keeps the backing away.
      const auto meets = [&](int m) {
        const Rect &r = markBounds[size_t(m)];
        if (!round[size_t(m)]) return r.intersects(back);
        const double dx = std::max({back.minX() - r.midX(), 0.0, r.midX() - back.maxX()});
        const double dy = std::max({back.minY() - r.midY(), 0.0, r.midY() - back.maxY()});
        return std::hypot(dx, dy) < r.width() / 2;
      };
      if (ink && !linkLines_.free(*ink) && marks.first(back, meets) < 0)
        items.push_back(shape(Path::rect(back), paint(Role::labelBackground), std::nullopt, 0));
    }
    for (; i < end; ++i) items.push_back(std::move(scene_.items[i]));
  }
  scene_.items = std::move(items);
}

// The wanted corner when the legend covers nothing there; else the first
// free corner inside the map; else beside the map, where nothing stands.
Point Map::legendCorner(graphics::Size size, Point wanted) const {
  const auto free = [&](Point corner) {
    const Rect r{corner, size};
    return room_.free(r);
  };
  constexpr double inset = 8;
  for (const Point corner : {wanted, Point{kLeft + inset, kTop + inset}, Point{kRight - inset - size.width, kTop + inset},
                             Point{kLeft + inset, kBottom - inset - size.height},
                             Point{kRight - inset - size.width, kBottom - inset - size.height}})
    if (free(corner)) return corner;
  return {kRight + 16, kTop};
}

void Map::accelerator(const LumardDiagramElement &e) {
  const Point p = pointOf(str(e.style));
  const bool de = e.flags & 1;
  const double s = de ? -1 : 1;
  Path arrow;
  arrow.addLines({{p.x - 30 * s, p.y - 8}, {p.x + 10 * s, p.y - 8}, {p.x + 10 * s, p.y - 16}, {p.x + 30 * s, p.y},
                  {p.x + 10 * s, p.y + 16}, {p.x + 10 * s, p.y + 8}, {p.x - 30 * s, p.y + 8}});
  arrow.closeSubpath();
  scene_.items.push_back(shape(std::move(arrow), DiagramPaint::faded(DiagramRole::series(de ? 3 : 2), 0.35),
                               paint(Role::nodeStroke), 1));
  take({{p.x - 30, p.y - 16}, {60, 32}});
}

// Under its arrow, else around it.
void Map::acceleratorName(const LumardDiagramElement &e) {
  const Point p = pointOf(str(e.style));
  const DiagramText::Block b = small_.block(str(e.label), false, false);
  std::vector<Rect> places = LabelRoom::around(p, 16, 2, b.size);
  places.insert(places.begin(), {{p.x - b.size.width / 2, p.y + 26 - b.size.height / 2}, b.size});
  const Rect r = place(places);
  append(scene_, b.items({r.midX(), r.midY()}, paint(Role::text)));
}

DiagramScene Map::scene() {
  const auto &els = source_.elements;
  bound();
  axes();
  stages();
  for (uint32_t i = 0; i < els.size(); ++i) {
    if ((els[i].kind != kComponent && els[i].kind != kAnchor) || !shown_[i]) continue;
    const std::vector<double> v = pair(str(els[i].style));
    points_[i] = Point{mapX(at(v, 1, 0.5)), mapY(at(v, 0, 0.5))};
  }
  setBeside();
  // Every mark first, then the texts: no mark hides a text, and names find
  // room clear of every mark and of the notes the source places.
  anchorFrames();
  pipelines();
  for (uint32_t i = 0; i < els.size(); ++i)
    if (placed(i) && els[i].kind == kComponent) {
      const Point c = *points_[i];
      rings_.insert(int(centres_.size()), {{c.x - 6, c.y - 6}, {12, 12}});
      centres_.push_back(c);
    }
  evolvedPlaces();
  links();
  for (const LumardDiagramElement &e : els)
    if (e.kind == kEvolve && shown(e)) evolveMark(e);
  for (uint32_t i = 0; i < els.size(); ++i)
    if (placed(i)) componentMark(i);
  for (const LumardDiagramElement &e : els)
    if (e.kind == kAccelerator && shown(e)) accelerator(e);
  annotationMarks();
  std::vector<Rect> notes;
  for (const LumardDiagramElement &e : els)
    if (e.kind == kNote && shown(e)) notes.push_back(notePlace(e));
  const size_t textsFrom = scene_.items.size();
  for (uint32_t i = 0; i < els.size(); ++i)
    if (placed(i)) componentName(i);
  for (const LumardDiagramElement &e : els)
    if (e.kind == kEvolve && shown(e)) evolveName(e);
  for (const Pending &label : linkLabels_) {
    const Rect r = place(label.places);
    append(scene_, label.block.items({r.midX(), r.midY()}, paint(label.role)));
  }
  for (size_t n = 0; const LumardDiagramElement &e : els)
    if (e.kind == kNote && shown(e)) note(e, notes[n++]);
  for (const LumardDiagramElement &e : els)
    if (e.kind == kAccelerator && shown(e)) acceleratorName(e);
  backTexts(textsFrom);
  for (uint32_t i = 0; i < els.size(); ++i)
    if ((els[i].kind == kComponent || els[i].kind == kAnchor) && !shown_[i])
      names_.push_back(unicode::decodeUtf8(str(els[i].label)));
  grid();
  // The legend last, placed clear of everything the map shows.
  legend();
  std::u16string description = u"Wardley map: ";
  for (size_t i = 0; i < names_.size(); ++i) description += (i > 0 ? u", " : u"") + names_[i];
  scene_.description = std::move(description);
  DiagramBudget::addMoreLineBelowItems(scene_, text_, links_.leftOut(), u"link", u"links");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, annotations_.leftOut(), u"annotation", u"annotations");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, components_.leftOut(), u"component", u"components");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, notesShown_.leftOut(), u"note", u"notes");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, evolves_.leftOut(), u"evolution", u"evolutions");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, accelerators_.leftOut(), u"accelerator", u"accelerators");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, stagesLeftOut_, u"stage", u"stages");
  return std::move(scene_);
}


}  // namespace lumard::WardleyMap

namespace lumard::MapLayouts {

std::vector<double> pair(std::string_view text) {
  std::vector<double> out;
  for (std::string_view field : WardleyMap::split(text, WardleyMap::kField)) out.push_back(WardleyMap::fieldNumber(field).value_or(0));
  return out;
}

DiagramScene wardley(const DiagramSource &source, const DiagramText &text) { return WardleyMap::Map(source, text).scene(); }

}  // namespace lumard::MapLayouts
