// The program's view of the PC: each call goes to the bus or the run's values.
#include "platform/pc.h"

#include <utility>

namespace platform {

void Pc::Int(uint8_t n, Regs& r) {
    bus_.Int(n, r);
}
void Pc::CallFar(FarPtr target, Regs& r) {
    bus_.CallFar(target, r);
}
FarPtr Pc::GetVector(uint8_t n) const {
    return bus_.GetVector(n);
}
void Pc::SetVector(uint8_t n, FarPtr target) {
    bus_.SetVector(n, target);
}
FarPtr Pc::RegisterHandler(Handler fn) {
    return bus_.RegisterHandler(std::move(fn));
}
void Pc::RegisterHandlerAt(FarPtr where, Handler fn) {
    bus_.RegisterHandlerAt(where, std::move(fn));
}
void Pc::UnregisterHandler(FarPtr where) {
    bus_.UnregisterHandler(where);
}

const std::vector<SettingOverride>& Pc::SettingOverrides() const {
    return run_.SettingOverrides();
}

bool Pc::InLockerWindow() const {
    return run_.InLockerWindow();
}

bool Pc::EndRequested() const {
    return run_.EndRequested();
}

}  // namespace platform
