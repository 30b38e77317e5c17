#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace ov {

// The TV layout's timings; tests shorten them (or drive Clock::shared()).
struct TvSettings {
    // From a connection change to the failover check.
    std::chrono::milliseconds failoverDelay{8000};
    // Latency test of the current node, and of each candidate.
    std::chrono::milliseconds currentNodeTimeout{6000};
    std::chrono::milliseconds candidateTimeout{3000};
    // From a select on a settings row to its flip.
    std::chrono::milliseconds flipDelay{50};
    // From a finished catalogue load to the views' refresh.
    std::chrono::milliseconds refreshDelay{200};
    // Focus and scroll animations; 0 jumps.
    std::chrono::milliseconds animation{300};
    static TvSettings &shared();
    // Runs `fire` once after `delay` unless `context` is gone, on Clock::shared().
    void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> fire) const;
};

}  // namespace ov
