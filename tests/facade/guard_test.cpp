// The wrapper every C ABI function goes through: unmet needs and exceptions become the failure
// value with a cause, and a met need runs the work untouched.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "facade/guard.h"
#include "foundation/last_error.h"

namespace {

using kx::facade::Guard;
using kx::facade::Need;
using kx::facade::NeedNothing;
using kx::facade::NeedObject;

// One call takes -1 as its failure value and returns the work's result; the other has no failure
// value because its work returns nothing. Each runs its work once, so runs ends at 2, and the
// earlier cause survives both.
TEST(FacadeGuard, MetNeedRunsTheWorkAndLeavesTheCause) {
    kx::io::SetLastError("earlier cause");
    int runs = 0;
    EXPECT_EQ(Guard(NeedNothing(), -1, [&] { return ++runs; }), 1);
    Guard(NeedNothing(), [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_STREQ(kx::io::LastError(), "earlier cause");
}

TEST(FacadeGuard, UnmetNeedGivesTheFailureWithoutRunningTheWork) {
    int runs = 0;
    const Need missing = NeedObject(nullptr, "no widget (null pointer)");
    EXPECT_EQ(Guard(missing, -1, [&] { return ++runs; }), -1);
    EXPECT_STREQ(kx::io::LastError(), "no widget (null pointer)");
    // Clearing here makes the form without a result set the cause by itself.
    kx::io::ClearLastError();
    Guard(missing, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_STREQ(kx::io::LastError(), "no widget (null pointer)");
    // A pointer that is not null meets the need, so its message goes unused and the work's 7 comes
    // back.
    int object = 0;
    EXPECT_EQ(Guard(NeedObject(&object, "unused"), -1, [] { return 7; }), 7);
}

struct Thrower {
    const char* name;
    void (*raise)();
    const char* cause;
};

// A standard exception's text follows the prefix. bad_alloc also derives from std::exception but
// gets its own cause, and a thrown int has no text, so the prefix stands alone.
const Thrower kThrowers[] = {
    {"runtime_error", [] { throw std::runtime_error("disk on fire"); },
     "unexpected error: disk on fire"},
    {"bad_alloc", [] { throw std::bad_alloc(); }, "out of memory"},
    {"not an exception class", [] { throw 42; }, "unexpected error"},
};

TEST(FacadeGuard, NoExceptionCrossesAndEachLeavesItsCause) {
    for (const Thrower& t : kThrowers) {
        kx::io::ClearLastError();
        // The work would return 1.0f, so 0.5f can only be the failure value.
        EXPECT_EQ(Guard(NeedNothing(), 0.5f,
                        [&]() -> float {
                            t.raise();
                            return 1.0f;
                        }),
                  0.5f)
            << t.name;
        EXPECT_STREQ(kx::io::LastError(), t.cause) << t.name;
        kx::io::ClearLastError();
        Guard(NeedNothing(), [&] { t.raise(); });
        EXPECT_STREQ(kx::io::LastError(), t.cause) << t.name;
    }
}

TEST(FacadeGuard, PointerResultsFailAsNull) {
    const char* none = nullptr;
    EXPECT_EQ(Guard(NeedNothing(), none, []() -> const char* { throw std::bad_alloc(); }), nullptr);
    // Checked at compile time: the Guard call itself is noexcept.
    static_assert(noexcept(Guard(NeedNothing(), 0, [] { return 1; })));
}

}  // namespace
