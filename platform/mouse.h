// Mouse driver, interrupt 33h.
#pragma once
#include "platform/regs.h"
namespace platform {
class Machine;
class MouseDriver {
public:
    explicit MouseDriver(Machine& m);
    void Int33(Regs& r);
private:
    Machine& m_;
};
}  // namespace platform
