// Clocks that measure how long a stretch of work took, for phase times:
// wall milliseconds on the steady clock, or processor milliseconds of the
// calling thread alone (work shared among threads is summed per thread).
#pragma once

#include <chrono>
#include <ctime>

namespace prask {

// Wall milliseconds since it was made.
class PhaseClock {
public:
    double elapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Processor milliseconds of the calling thread since it was made.
class ThreadClock {
public:
    double elapsedMs() const { return now() - start_; }

    static double now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

private:
    double start_ = now();
};

}  // namespace prask
