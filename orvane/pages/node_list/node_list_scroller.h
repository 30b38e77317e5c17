#pragma once

#include <chrono>

namespace ov {

// The list's scroll position as the node-list controller drives it from the keyboard. The page
// provides it while its list exists.
class NodeListScroller {
public:
    virtual ~NodeListScroller() = default;
    // The list is on screen and can scroll.
    virtual bool attached() const = 0;
    virtual double offset() const = 0;
    // The largest offset: the list's extent minus what shows.
    virtual double maxOffset() const = 0;
    // Scrolls to `offset` over `duration`, easing in and out.
    virtual void animateTo(double offset, std::chrono::milliseconds duration) = 0;
};

}  // namespace ov
