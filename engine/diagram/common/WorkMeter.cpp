#include "engine/diagram/common/WorkMeter.h"

namespace lumard::DiagramBudget {

namespace {

// The meter of the diagram being laid out on this thread.
thread_local WorkMeter *current = nullptr;

}  // namespace

MeterScope::MeterScope(WorkMeter &meter) : outer_(current) { current = &meter; }
MeterScope::~MeterScope() { current = outer_; }
WorkMeter *meter() { return current; }

}  // namespace lumard::DiagramBudget
