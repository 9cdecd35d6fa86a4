#include "engine/diagram/layered/RankCompaction.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumard::LayeredLayout {

namespace {

using graphics::Point;
using graphics::Rect;

// Past these a drawing stays as laid out: every pair of pieces near one
// another across is weighed.
constexpr size_t mostPieces = 4000;
constexpr size_t mostConstraints = 500'000;
constexpr int mostPasses = 40;
constexpr double eps = 0.5;

enum class Kind { box, label, line, wall, slant };

// Something that stands in the drawing: its extent, and the body it moves
// with. A slant is the box a slanting leg takes, from the atom of its end
// farther back to that of its front end.
struct Piece {
  size_t atom;
  double x0, x1, y0, y1;
  Kind kind;
  size_t front = 0;
};

// body[to] − body[from] ≥ least, in shifts along x.
struct Constraint {
  size_t from, to;
  double least;
};

struct Atoms {
  std::vector<size_t> parent;
  size_t add() {
    parent.push_back(parent.size());
    return parent.size() - 1;
  }
  size_t find(size_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  }
  void join(size_t a, size_t b) { parent[find(a)] = find(b); }
};

// A leg of a route that goes some way along the rank axis, between the
// atoms of its ends (the one farther back first): it shortens or
// lengthens along x as they move, turning steeper or flatter.
struct Leg {
  size_t back, front;
  double x0, x1;
};

class Compactor {
public:
  Compactor(Result &result, const CompactionInput &in) : r_(result), in_(in) {}

  bool run() {
    gather();
    if (pieces_.size() > mostPieces) return false;
    bodies();
    if (!constrain()) return false;
    std::vector<double> shift;
    if (!solve(shift)) return false;
    return apply(shift);
  }

private:
  // The room a piece keeps along x from its neighbours, itself and
  // theirs adding up: two boxes stand as far apart as ranks do.
  double room(Kind k) const { return k == Kind::box ? in_.boxApart / 2 : in_.lineApart / 2; }

  void addRect(size_t atom, const Rect &f, Kind kind) { pieces_.push_back({atom, f.minX(), f.maxX(), f.minY(), f.maxY(), kind}); }
  void addLine(size_t atom, Point p, Point q) {
    pieces_.push_back({atom, std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y), Kind::line});
  }

  bool isCluster(int64_t v) const { return v >= 0 && size_t(v) < in_.cluster.size() && in_.cluster[size_t(v)]; }

  // The atom a route's end at `p` moves with: its node, or the nearer side
  // of a cluster it was cut at.
  size_t endAtom(int64_t v, Point p) const {
    if (!isCluster(v)) return nodeAtom_[size_t(v)];
    const Rect &f = r_.frames[size_t(v)];
    return std::abs(p.x - f.minX()) <= std::abs(p.x - f.maxX()) ? leftWall_[size_t(v)] : rightWall_[size_t(v)];
  }

  void gather() {
    const size_t n = r_.frames.size();
    nodeAtom_.assign(n, 0);
    leftWall_.assign(n, 0);
    rightWall_.assign(n, 0);
    for (size_t v = 0; v < n; ++v) {
      const Rect &f = r_.frames[v];
      if (isCluster(int64_t(v))) {
        leftWall_[v] = atoms_.add();
        rightWall_[v] = atoms_.add();
        pieces_.push_back({leftWall_[v], f.minX(), f.minX(), f.minY(), f.maxY(), Kind::wall});
        pieces_.push_back({rightWall_[v], f.maxX(), f.maxX(), f.minY(), f.maxY(), Kind::wall});
        // The box stays as wide as its title, or as it was where narrower.
        const double title = v < in_.titleWidth.size() ? in_.titleWidth[v] : 0;
        fixed_.push_back({leftWall_[v], rightWall_[v], -(f.width() - std::min(f.width(), title))});
      } else {
        nodeAtom_[v] = atoms_.add();
        if (f.width() > 0 || f.height() > 0) addRect(nodeAtom_[v], f, Kind::box);
      }
    }
    pointAtom_.resize(r_.edges.size());
    labelAtom_.assign(r_.edges.size(), 0);
    for (size_t e = 0; e < r_.edges.size(); ++e) gatherRoute(e);
  }

  void gatherRoute(size_t e) {
    const Route &route = r_.edges[e];
    std::vector<size_t> &at = pointAtom_[e];
    for (size_t k = 0; k < route.points.size(); ++k) at.push_back(atoms_.add());
    const auto [from, to] = e < in_.ends.size() ? in_.ends[e] : std::pair<int64_t, int64_t>{-1, -1};
    const size_t n = r_.frames.size();
    if (!at.empty() && from >= 0 && size_t(from) < n) atoms_.join(at.front(), endAtom(from, route.points.front()));
    if (!at.empty() && to >= 0 && size_t(to) < n) atoms_.join(at.back(), endAtom(to, route.points.back()));
    // A loop keeps its shape beside its box.
    const bool loop = from == to && from >= 0;
    if (loop)
      for (size_t a : at) atoms_.join(a, at.front());
    for (size_t k = 0; k < route.points.size(); ++k) {
      const Point p = route.points[k];
      pieces_.push_back({at[k], p.x, p.x, p.y, p.y, Kind::line});
      if (k + 1 == route.points.size()) break;
      const Point q = route.points[k + 1];
      if (std::abs(p.x - q.x) <= eps) {
        atoms_.join(at[k], at[k + 1]);
        addLine(at[k], p, q);
        continue;
      }
      // Each end stands for the leg across all it spans: what stands across
      // from the leg stays before it, after it, or between its ends.
      const double y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
      const size_t back = p.x < q.x ? at[k] : at[k + 1], front = p.x < q.x ? at[k + 1] : at[k];
      const double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
      legs_.push_back({back, front, x0, x1});
      pieces_.push_back({back, x0, x0, y0, y1, Kind::line});
      pieces_.push_back({front, x1, x1, y0, y1, Kind::line});
      if (y1 - y0 > eps) pieces_.push_back({back, x0, x1, y0, y1, Kind::slant, front});
    }
    if (route.label && e < in_.labels.size() && (in_.labels[e].width > 0 || in_.labels[e].height > 0)) {
      labelAtom_[e] = atoms_.add();
      const graphics::Size s = in_.labels[e];
      addRect(labelAtom_[e], {route.label->x - s.width / 2, route.label->y - s.height / 2, s.width, s.height}, Kind::label);
      // A label beside its line rather than centred on it (a loop's) keeps
      // its place beside the nearest point of the line.
      if (const auto [k, d] = nearestPoint(route.points, *route.label); loop || d > eps)
        atoms_.join(labelAtom_[e], at[k]);
    }
  }

  // The point of `points` nearest to `p`, by the legs between them, and
  // how far the nearest leg passes from `p`.
  static std::pair<size_t, double> nearestPoint(const std::vector<Point> &points, Point p) {
    std::pair<size_t, double> best{0, INFINITY};
    for (size_t k = 0; k < points.size(); ++k) {
      const Point a = points[k], b = k + 1 < points.size() ? points[k + 1] : a;
      const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
      const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
      const double d = std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
      if (d < best.second) best = {t < 0.5 ? k : k + 1, d};
    }
    return best;
  }

  void bodies() {
    std::vector<size_t> index(atoms_.parent.size(), SIZE_MAX);
    body_.resize(atoms_.parent.size());
    for (size_t a = 0; a < atoms_.parent.size(); ++a) {
      const size_t root = atoms_.find(a);
      if (index[root] == SIZE_MAX) index[root] = count_++;
      body_[a] = index[root];
    }
  }

  // `b` stands after `a` along x: its gap may close to the pieces' room,
  // never below what it was.
  void order(size_t a, double aEnd, size_t b, double bStart, double apart) {
    const double gap = std::max(0.0, bStart - aEnd);
    constraints_.push_back({a, b, -(gap - std::min(gap, apart))});
  }
  void tie(size_t a, size_t b) {
    constraints_.push_back({a, b, 0});
    constraints_.push_back({b, a, 0});
  }

  // Whatever stands within a slanting leg's box keeps its place between
  // the leg's ends: the leg turning steeper or flatter would sweep across
  // it.
  void within(const Piece &slant, const Piece &q) {
    if (q.x1 <= slant.x0 + eps || q.x0 >= slant.x1 - eps || q.y1 <= slant.y0 || q.y0 >= slant.y1) return;
    const size_t Q = body_[q.atom];
    for (size_t end : {slant.atom, slant.front})
      if (body_[end] != Q) tie(body_[end], Q);
    if (q.kind == Kind::slant && body_[q.front] != body_[slant.atom]) tie(body_[q.front], body_[slant.atom]);
  }

  void pair(const Piece &a, const Piece &b) {
    if (a.kind == Kind::slant || b.kind == Kind::slant) {
      if (a.kind == Kind::slant) within(a, b);
      else within(b, a);
      return;
    }
    const size_t A = body_[a.atom], B = body_[b.atom];
    if (A == B) return;
    const double apart = room(a.kind) + room(b.kind);
    if (a.x1 <= b.x0 + eps) order(A, a.x1, B, b.x0, apart);
    else if (b.x1 <= a.x0 + eps) order(B, b.x1, A, a.x0, apart);
    else tie(A, B);
  }

  bool constrain() {
    const double m = in_.lineApart;
    for (const Constraint &c : fixed_) constraints_.push_back({body_[c.from], body_[c.to], c.least});
    for (const Leg &leg : legs_) {
      const double length = leg.x1 - leg.x0;
      constraints_.push_back({body_[leg.back], body_[leg.front], -(length - std::min(length, 2 * in_.lineApart))});
    }
    std::vector<size_t> byTop(pieces_.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return pieces_[a].y0 < pieces_[b].y0; });
    for (size_t i = 0; i < byTop.size(); ++i) {
      const Piece &a = pieces_[byTop[i]];
      for (size_t j = i + 1; j < byTop.size() && pieces_[byTop[j]].y0 < a.y1 + m; ++j) {
        pair(a, pieces_[byTop[j]]);
        if (constraints_.size() > mostConstraints) return false;
      }
    }
    // Relaxing in the order of the pieces along x settles in few passes.
    std::vector<double> start(count_, INFINITY);
    for (const Piece &p : pieces_) start[body_[p.atom]] = std::min(start[body_[p.atom]], p.x0);
    std::sort(constraints_.begin(), constraints_.end(),
              [&](const Constraint &a, const Constraint &b) { return start[a.from] < start[b.from]; });
    return constraints_.size() <= mostConstraints;
  }

  // Pushes every body as far left as the constraints let it, which gives
  // the narrowest width, and as far right within that width; between the
  // two each body takes the place the drawing shrunk evenly would give it,
  // then moves on where a neighbour before it needs the room: lines keep
  // their bends and tracks where they were relative to their ends.
  bool solve(std::vector<double> &shift) {
    std::vector<double> lo(count_, INFINITY), hi(count_, -INFINITY);
    for (const Piece &p : pieces_) {
      if (p.kind == Kind::slant) continue;  // its ends are pieces of their own
      lo[body_[p.atom]] = std::min(lo[body_[p.atom]], p.x0);
      hi[body_[p.atom]] = std::max(hi[body_[p.atom]], p.x1);
    }
    std::vector<double> left(count_), right(count_);
    for (size_t b = 0; b < count_; ++b) left[b] = std::isfinite(lo[b]) ? std::min(0.0, in_.margin - lo[b]) : 0;
    if (!relax(left, true)) return false;
    double width = 0, was = 0;
    for (size_t b = 0; b < count_; ++b)
      if (std::isfinite(hi[b])) {
        width = std::max(width, hi[b] + left[b]);
        was = std::max(was, hi[b]);
      }
    for (size_t b = 0; b < count_; ++b) right[b] = std::isfinite(hi[b]) ? std::max(left[b], width - hi[b]) : 0;
    if (!relax(right, false)) return false;
    const double k = was > in_.margin ? (width - in_.margin) / (was - in_.margin) : 1;
    shift.resize(count_);
    for (size_t b = 0; b < count_; ++b) {
      const double mid = std::isfinite(lo[b]) ? (lo[b] + hi[b]) / 2 : in_.margin;
      const double even = in_.margin + (mid - in_.margin) * k - mid;
      shift[b] = std::clamp(even, left[b], right[b]);
    }
    return relax(shift, true);
  }

  bool relax(std::vector<double> &s, bool up) {
    for (int pass = 0; pass < mostPasses; ++pass) {
      bool changed = false;
      if (up) {
        for (const Constraint &c : constraints_)
          if (s[c.to] < s[c.from] + c.least - 1e-9) {
            s[c.to] = s[c.from] + c.least;
            changed = true;
          }
      } else {
        for (auto it = constraints_.rbegin(); it != constraints_.rend(); ++it)
          if (s[it->from] > s[it->to] - it->least + 1e-9) {
            s[it->from] = s[it->to] - it->least;
            changed = true;
          }
      }
      if (!changed) return true;
    }
    return false;
  }

  bool apply(const std::vector<double> &shift) {
    const auto moved = [&](size_t atom) { return shift[body_[atom]]; };
    double right = 0;
    for (const Piece &p : pieces_)
      if (p.kind != Kind::slant) right = std::max(right, p.x1 + moved(p.atom));
    if (right + in_.margin >= r_.size.width - eps) return false;
    for (size_t v = 0; v < r_.frames.size(); ++v) {
      Rect &f = r_.frames[v];
      if (!isCluster(int64_t(v))) {
        f = f.offsetBy(moved(nodeAtom_[v]), 0);
        continue;
      }
      const double x0 = f.minX() + moved(leftWall_[v]), x1 = f.maxX() + moved(rightWall_[v]);
      f = {x0, f.minY(), x1 - x0, f.height()};
    }
    for (size_t e = 0; e < r_.edges.size(); ++e) {
      Route &route = r_.edges[e];
      for (size_t k = 0; k < route.points.size(); ++k) route.points[k].x += moved(pointAtom_[e][k]);
      if (route.label && e < in_.labels.size() && (in_.labels[e].width > 0 || in_.labels[e].height > 0))
        route.label->x += moved(labelAtom_[e]);
    }
    r_.size.width = right + in_.margin;
    return true;
  }

  Result &r_;
  const CompactionInput &in_;
  Atoms atoms_;
  std::vector<Piece> pieces_;
  std::vector<Leg> legs_;
  std::vector<Constraint> fixed_;  // in atoms, until bodies are known
  std::vector<Constraint> constraints_;
  std::vector<size_t> nodeAtom_, leftWall_, rightWall_, labelAtom_;
  std::vector<std::vector<size_t>> pointAtom_;
  std::vector<size_t> body_;
  size_t count_ = 0;
};

}  // namespace

bool compactAlongRanks(Result &result, const CompactionInput &input) { return Compactor(result, input).run(); }

}  // namespace lumard::LayeredLayout
