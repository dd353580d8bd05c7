// The program's fatal-error exit as the widget toolkit sees it: the library's
// message call plus the numbered call the toolkit uses for radio items (code 0
// is "Not enough memory to run.\n"). The user of the widgets hands one in; the
// toolkit does not know which program it serves or how that program ends. The
// calls may return (in tests), and the toolkit stays sound after them.
#pragma once

#include <cstdint>

#include "vertexa/fatal.h"

namespace vertexa {

class UiFatalSink : public FatalSink {
  public:
    virtual void FatalByCode(int16_t code) = 0;

  protected:
    ~UiFatalSink() = default;
};

}  // namespace vertexa
