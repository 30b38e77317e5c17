#pragma once

#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ov::test {

// One processor made busy, as other work on the machine makes it: `thread` (a thread id of this
// process) moves onto the processor the caller runs on, and `loops` threads spin there, each for
// at most `atMost`. The other processors stay free for everyone else; `thread` gets its own back
// at the end.
class BusyProcessor {
public:
    BusyProcessor(pid_t thread, int loops, std::chrono::seconds atMost) : thread_(thread) {
        ::sched_getaffinity(thread_, sizeof threadSet_, &threadSet_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ::sched_setaffinity(thread_, sizeof one, &one);
        const auto end = std::chrono::steady_clock::now() + atMost;
        for (int i = 0; i < loops; ++i)
            loops_.emplace_back([this, one, end] {
                ::sched_setaffinity(0, sizeof one, &one);
                while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end) {
                }
            });
    }
    ~BusyProcessor() {
        stop_ = true;
        for (std::thread &loop : loops_) loop.join();
        ::sched_setaffinity(thread_, sizeof threadSet_, &threadSet_);
    }
    BusyProcessor(const BusyProcessor &) = delete;
    BusyProcessor &operator=(const BusyProcessor &) = delete;

private:
    const pid_t thread_;
    cpu_set_t threadSet_{};
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> loops_;  // last: they start once the members they use exist
};

}  // namespace ov::test
