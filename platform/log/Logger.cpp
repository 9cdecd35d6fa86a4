/*
 * Writes messages that pass the level check to stderr, one line each. LUMARD_LOG is read as each
 * Logger is constructed, setting both its threshold and whether lines carry a subsystem, category
 * and level prefix.
 */
#include "platform/log/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumard::log {

namespace {

// These strings are both printed in tagged lines and matched against LUMARD_LOG, so changing one
// changes the accepted setting too.
const char* name(Level level) {
  switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::notice: return "notice";
    case Level::error: return "error";
    case Level::fault: return "fault";
  }
  return "";
}

// Matching is exact and case-sensitive: "info" gives info, while "INFO", "fault" or an empty value
// gives error.
Level thresholdFromEnvironment() {
  const char* value = std::getenv("LUMARD_LOG");
  if (!value) return Level::error;
  for (Level level : {Level::debug, Level::info, Level::notice}) {
    if (std::strcmp(value, name(level)) == 0) return level;
  }
  return Level::error;
}

// Any non-empty value counts, so "error" adds tags yet leaves the threshold at its default.
bool loggingRequested() {
  const char* value = std::getenv("LUMARD_LOG");
  return value && *value;
}

}  // namespace

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)),
      category_(std::move(category)),
      threshold_(thresholdFromEnvironment()),
      tagged_(loggingRequested()) {}

void Logger::write(Level level, const std::string& message) const {
  if (!isEnabled(level)) return;
  std::string line =
      tagged_ ? subsystem_ + "[" + category_ + "] " + name(level) + ": " + message + "\n" : message + "\n";
  // One fwrite per line: stdio locks the stream for the call.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace lumard::log
