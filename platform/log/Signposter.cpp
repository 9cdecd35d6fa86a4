/*
 * Times named stretches of work and writes each duration to standard error, for the categories
 * that an environment variable selects. The choice is made once, when a Signposter is built; each
 * Interval copies it as its open flag, and ending an open interval calls back into its owner to
 * report.
 */
#include "platform/log/Signposter.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace lumard::log {

namespace {

// Entries match exactly and spaces are not trimmed: "layout, text" names "layout" and " text". "1"
// and "all" count only as the entire value.
bool tracedCategory(const std::string& category) {
  const char* value = std::getenv("LUMARD_SIGNPOSTS");
  if (!value || !*value) return false;
  std::string list = value;
  if (list == "1" || list == "all") return true;
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    if (item == category) return true;
  }
  return false;
}

}  // namespace

// traced_ reads the member, since the parameter has already been moved from.
Signposter::Signposter(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)),
      category_(std::move(category)),
      traced_(tracedCategory(category_)) {}

Signposter::Interval Signposter::beginInterval(std::string name) const {
  return Interval(this, std::move(name));
}

void Signposter::report(const Interval& interval) const {
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                        interval.start_)
                  .count();
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", ms);
  std::string line = subsystem_ + "[" + category_ + "] signpost " + interval.name_ + ": " +
                     duration + " ms\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

Signposter::Interval::Interval(const Signposter* owner, std::string name)
    : owner_(owner), name_(std::move(name)), open_(owner->traced_) {
  if (open_) start_ = std::chrono::steady_clock::now();
}

Signposter::Interval::Interval(Interval&& other) noexcept
    : owner_(other.owner_), name_(std::move(other.name_)), start_(other.start_), open_(other.open_) {
  // Without this the moved-from object's destructor would report the interval a second time.
  other.open_ = false;
}

Signposter::Interval::~Interval() { end(); }

void Signposter::Interval::end() {
  if (!open_) return;
  open_ = false;
  owner_->report(*this);
}

}  // namespace lumard::log
