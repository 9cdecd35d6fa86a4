// Messages tagged with a subsystem (a reverse-DNS id of the product) and a
// category. Errors and faults always go to standard error; lower levels only
// when LUMARD_LOG names them ("debug" shows everything, "info" info and up,
// "notice" notices and up). Lines carry their tags only when LUMARD_LOG is
// set: otherwise the user reads the bare message ("Preview failed: …").
#pragma once

#include <string>

namespace lumard::log {

enum class Level { debug, info, notice, error, fault };

class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }
  bool isEnabled(Level level) const { return level >= threshold_; }

  void debug(const std::string& message) const { write(Level::debug, message); }
  void info(const std::string& message) const { write(Level::info, message); }
  void notice(const std::string& message) const { write(Level::notice, message); }
  void error(const std::string& message) const { write(Level::error, message); }
  void fault(const std::string& message) const { write(Level::fault, message); }
  // One line on standard error, "subsystem[category] level: message" when
  // LUMARD_LOG is set, else the message alone; written whole even when
  // several threads log at once.
  void write(Level level, const std::string& message) const;

 private:
  std::string subsystem_;
  std::string category_;
  Level threshold_;
  bool tagged_;
};

}  // namespace lumard::log
