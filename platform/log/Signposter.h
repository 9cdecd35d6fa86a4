// Named intervals marking work worth timing ("layout.full"). Free when not
// traced; when LUMARD_SIGNPOSTS is set to "1", "all" or a list of categories
// that includes this one, each ended interval writes its duration to
// standard error.
#pragma once

#include <chrono>
#include <string>

namespace lumard::log {

class Signposter {
 public:
  class Interval {
   public:
    Interval(Interval&& other) noexcept;
    Interval& operator=(Interval&&) = delete;
    Interval(const Interval&) = delete;
    // Ends the interval if end() was not called.
    ~Interval();
    // Ends the interval; later calls do nothing.
    void end();
    const std::string& name() const { return name_; }

   private:
    friend class Signposter;
    Interval(const Signposter* owner, std::string name);
    const Signposter* owner_;
    std::string name_;
    std::chrono::steady_clock::time_point start_;
    bool open_;
  };

  Signposter(std::string subsystem, std::string category);

  bool isTraced() const { return traced_; }
  // The interval must not outlive its signposter.
  Interval beginInterval(std::string name) const;

 private:
  void report(const Interval& interval) const;
  std::string subsystem_;
  std::string category_;
  bool traced_;
};

}  // namespace lumard::log
