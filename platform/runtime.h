// Run-time library.
#pragma once
namespace platform {
class Machine;
class Runtime {
public:
    explicit Runtime(Machine& m);
private:
    Machine& m_;
};
}  // namespace platform
