#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace ov {

// How a page comes on screen.
enum class RouteTransition {
    Default,       // the navigator's own
    SlideFromRight,
    SlideFadeFromRight,
    Fade,
};

// One named page a navigator can build, with how it is presented.
struct RouteEntry {
    QString name;
    std::function<QWidget *()> build;
    RouteTransition transition = RouteTransition::Default;
    // False: the pages below stay visible under it.
    bool opaque = true;
    bool fullscreenDialog = false;
};

}  // namespace ov
