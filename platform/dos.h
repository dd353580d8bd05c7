// DOS services.
#pragma once
#include <string>
#include "platform/regs.h"
namespace platform {
class Machine;
// Each handler takes its arguments from the Regs passed by reference and leaves its results there.
class Dos {
  public:
    Dos(Machine& m, std::string driveC);
    void Int1B(Regs& r);
    void Int21(Regs& r);
    void Int23(Regs& r);
    void Int24(Regs& r);

  private:
    Machine& m_;
    std::string driveC_;
};
}  // namespace platform
