// Graphics library.
#pragma once
namespace platform {
class Machine;
class Bgi {
  public:
    explicit Bgi(Machine& m);

  private:
    Machine& m_;
};
}  // namespace platform
