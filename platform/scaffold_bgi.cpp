// Temporary: replaced by the unit's own source.
#include "platform/bgi.h"
namespace platform {
Bgi::Bgi(Machine& m) : m_(m) {}
}  // namespace platform
