// The program's fatal-error exit as the library sees it. The program hands one
// in; library code reports a failed allocation or a graphics error through it
// with a short text ("Mem:vvect", "Out of memory"). The library does not know
// how the program ends: in the program the call never returns, but in tests it
// may, so library code always returns safely after making it.
#pragma once

namespace vertexa {

class FatalSink {
  public:
    virtual void Fatal(const char* message) = 0;

  protected:
    ~FatalSink() = default;
};

}  // namespace vertexa
