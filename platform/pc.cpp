// The program's view of the PC, handed on to the Machine.
#include "platform/pc.h"

#include "platform/machine.h"

namespace platform {

Pc::Pc(Machine& m) : memory(m.memory), bgi(m.bgi), runtime(m.runtime), m_(m) {}

uint8_t Pc::Read8(uint16_t seg, uint16_t off) {
    return m_.Read8(seg, off);
}
void Pc::Write8(uint16_t seg, uint16_t off, uint8_t v) {
    m_.Write8(seg, off, v);
}
uint16_t Pc::Read16(uint16_t seg, uint16_t off) {
    return m_.Read16(seg, off);
}
void Pc::Write16(uint16_t seg, uint16_t off, uint16_t v) {
    m_.Write16(seg, off, v);
}

uint8_t Pc::In(uint16_t port) {
    return m_.In(port);
}
void Pc::Out(uint16_t port, uint8_t v) {
    m_.Out(port, v);
}
void Pc::OutW(uint16_t port, uint16_t v) {
    m_.OutW(port, v);
}

void Pc::Int(uint8_t n, Regs& r) {
    m_.Int(n, r);
}
void Pc::CallFar(FarPtr target, Regs& r) {
    m_.CallFar(target, r);
}
FarPtr Pc::GetVector(uint8_t n) const {
    return m_.GetVector(n);
}
void Pc::SetVector(uint8_t n, FarPtr target) {
    m_.SetVector(n, target);
}
FarPtr Pc::RegisterHandler(Handler fn) {
    return m_.RegisterHandler(std::move(fn));
}
void Pc::RegisterHandlerAt(FarPtr where, Handler fn) {
    m_.RegisterHandlerAt(where, std::move(fn));
}
void Pc::UnregisterHandler(FarPtr where) {
    m_.UnregisterHandler(where);
}

const std::vector<SettingOverride>& Pc::SettingOverrides() const {
    return m_.SettingOverrides();
}

bool Pc::InLockerWindow() const {
    return m_.InLockerWindow();
}

bool Pc::EndRequested() const {
    return m_.EndRequested();
}

Pc& PcOf(Machine& m) {
    return m.pc;
}

}  // namespace platform
