// Temporary: replaced by the unit's own source.
#include "platform/runtime.h"
namespace platform {
Runtime::Runtime(Machine& m) : m_(m) {}
Runtime::~Runtime() = default;
}  // namespace platform
