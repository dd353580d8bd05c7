// Serial ports.
#pragma once
#include <cstdint>
namespace platform {
class Machine;
class Uart {
public:
    explicit Uart(Machine& m);
    bool Claims(uint16_t port) const;
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
private:
    Machine& m_;
};
}  // namespace platform
