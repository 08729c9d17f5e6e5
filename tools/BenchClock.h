#pragma once
// The one clock of the benchmark programs: the monotonic clock, on which a starting process's time
// (MORVIK_BENCH_T0, in nanoseconds) is read as well.

#include <chrono>

namespace morvik::tools {

using BenchClock = std::chrono::steady_clock;

inline double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

inline double millisecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// The clock's reading now, in nanoseconds and in milliseconds.
inline long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(BenchClock::now().time_since_epoch()).count();
}
inline double monotonicMs() {
    return std::chrono::duration<double, std::milli>(BenchClock::now().time_since_epoch()).count();
}

} // namespace morvik::tools
