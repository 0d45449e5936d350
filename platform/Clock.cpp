/*
 * Supplies the program-wide tick from a steady clock, cut to 32 bits so that it wraps about every
 * 49.7 days, through an atomically replaceable pointer.
 */
#include "platform/Clock.h"

#include <chrono>

namespace corvane {

uint32_t SystemClock::TickMs() const {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {
SystemClock g_system;
std::atomic<IClock *> g_clock{&g_system};
}  // namespace

IClock &Clock() { return *g_clock.load(); }

void SetClock(IClock *clock) { g_clock.store(clock ? clock : &g_system); }

}  // namespace corvane
