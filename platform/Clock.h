#pragma once
// Millisecond tick as a wrapping unsigned 32-bit value, behind an interface that tests replace.
#include <atomic>
#include <cstdint>

namespace corvane {

class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t TickMs() const = 0;
};

class SystemClock final : public IClock {
public:
    uint32_t TickMs() const override;
};

// Manually driven clock for tests; thread-safe.
class TestClock final : public IClock {
public:
    explicit TestClock(uint32_t start = 1000) : now_(start) {}
    uint32_t TickMs() const override { return now_.load(); }
    void Set(uint32_t ms) { now_.store(ms); }
    void Advance(uint32_t ms) { now_.fetch_add(ms); }

private:
    std::atomic<uint32_t> now_;
};

// The program-wide clock; SystemClock unless a test installs another.
IClock &Clock();
void SetClock(IClock *clock);  // nullptr restores the system clock

// Elapsed ms from `from` to `to` on the wrapping tick.
inline uint32_t TickDiff(uint32_t to, uint32_t from) { return to - from; }

}  // namespace corvane
