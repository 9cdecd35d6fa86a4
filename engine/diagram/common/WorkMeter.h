// The work meter of a diagram's layout: one count of search steps that
// every search which can grow faster than its input draws from.
#pragma once

#include <cstdint>

namespace lumard::DiagramBudget {

// Steps of search one diagram's layout may take in all: candidate places
// tried for labels, steps of routes, re-layouts, fault checks, names
// looked up, rectangles compared while clearing overlaps. Each of these
// can grow faster than the diagram; the meter bounds them together, so a
// search nobody has bounded yet cannot run away on a legal source either.
// A step costs some tens of nanoseconds, so a diagram that spends the
// meter has searched for a fraction of a second; the busiest of the
// layout checker's generated diagrams spend a few million steps (the
// checker prints the most each kind spent) and the busiest fixture under
// 6,000.
inline constexpr uint64_t work = 10'000'000;

// The steps one diagram's layout has left. Layouts draw from it through
// draw() below; the renderer gives every diagram a fresh one.
class WorkMeter {
 public:
  explicit WorkMeter(uint64_t size = work) : size_(size) {}

  // Takes `steps`; false once the meter is dry (and from then on), when the
  // search takes its first candidate and stops.
  bool draw(uint64_t steps = 1) {
    if (spent_ >= size_) return false;
    spent_ = steps > size_ - spent_ ? size_ : spent_ + steps;
    return true;
  }
  bool dry() const { return spent_ >= size_; }
  uint64_t spent() const { return spent_; }

 private:
  uint64_t size_;
  uint64_t spent_ = 0;
};

// Makes `meter` the meter of the diagram laid out on this thread while the
// scope lasts (one diagram is laid out on one thread, start to end), so that
// a search deep in a layout draws from it without every caller passing it.
class MeterScope {
 public:
  explicit MeterScope(WorkMeter &meter);
  ~MeterScope();
  MeterScope(const MeterScope &) = delete;
  MeterScope &operator=(const MeterScope &) = delete;

 private:
  WorkMeter *outer_;
};

// The meter of the diagram being laid out on this thread; none outside a
// scope (a layout called alone, as tests do), when searches are unmetered.
WorkMeter *meter();
// Draws from that meter: false once it is dry; always true without one.
inline bool draw(uint64_t steps = 1) {
  WorkMeter *m = meter();
  return !m || m->draw(steps);
}
inline bool dry() {
  const WorkMeter *m = meter();
  return m && m->dry();
}

}  // namespace lumard::DiagramBudget
