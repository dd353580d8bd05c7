// Fibers: a body that suspends part-way and is resumed to its end, an
// exception leaving the body thrown from Resume, and a suspended body unwound
// when its fiber goes.
#include "platform/core/fiber.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

TEST(Fiber, ABodySuspendsAndResumesWhereItStopped) {
    std::string trace;
    Fiber f([&](Fiber& self) {
        trace += "a";
        self.Suspend();
        trace += "b";
        self.Suspend();
        trace += "c";
    });
    EXPECT_FALSE(f.Done());
    f.Resume();
    EXPECT_EQ(trace, "a");
    trace += "-";
    f.Resume();
    EXPECT_EQ(trace, "a-b");
    f.Resume();
    EXPECT_EQ(trace, "a-bc");
    EXPECT_TRUE(f.Done());
    f.Resume();  // an ended body stays ended
    EXPECT_EQ(trace, "a-bc");
}

TEST(Fiber, AnExceptionLeavingTheBodyComesOutOfResume) {
    Fiber f([](Fiber& self) {
        self.Suspend();
        throw std::runtime_error("gone");
    });
    f.Resume();
    EXPECT_THROW(f.Resume(), std::runtime_error);
    EXPECT_TRUE(f.Done());
}

TEST(Fiber, ASuspendedBodyIsUnwoundWhenItsFiberGoes) {
    struct Mark {
        bool& flag;
        ~Mark() { flag = true; }
    };
    bool unwound = false;
    {
        Fiber f([&](Fiber& self) {
            Mark mark{unwound};
            self.Suspend();
            ADD_FAILURE() << "resumed past a cancel";
        });
        f.Resume();
        EXPECT_FALSE(unwound);
    }
    EXPECT_TRUE(unwound);
}

TEST(Fiber, FibersNest) {
    std::string trace;
    Fiber outer([&](Fiber& o) {
        Fiber inner([&](Fiber& i) {
            trace += "i1";
            i.Suspend();
            trace += "i2";
        });
        inner.Resume();
        trace += "o1";
        o.Suspend();
        inner.Resume();
        trace += "o2";
    });
    outer.Resume();
    trace += "|";
    outer.Resume();
    EXPECT_EQ(trace, "i1o1|i2o2");
}

}  // namespace
}  // namespace platform
