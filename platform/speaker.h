// PC speaker: PIT channel 2 and the port 61h gate.
#pragma once
#include <cstdint>
namespace platform {
class Machine;
class Speaker {
public:
    explicit Speaker(Machine& m);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
private:
    Machine& m_;
};
}  // namespace platform
