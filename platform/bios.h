// BIOS services.
#pragma once
#include "platform/regs.h"
namespace platform {
// Interrupt handlers take the registers by reference, so a service can answer in them.
class Machine;
class Bios {
  public:
    explicit Bios(Machine& m);
    void PowerOn();
    void Int08(Regs& r);
    void Int09(Regs& r);
    void Int10(Regs& r);
    void Int14(Regs& r);
    void Int16(Regs& r);
    void Int1A(Regs& r);

  private:
    // Held by reference, so the Machine must outlive this object.
    Machine& m_;
};
}  // namespace platform
