#pragma once

#include <functional>
#include <memory>

namespace ov {

class HomePageLogic;

// Where the TV layout gets the home controller it shares with the desktop: the registered one,
// else one the application's factory makes (registered, then started as on the desktop).
class TvHomeBinding {
public:
    using Factory = std::function<std::unique_ptr<HomePageLogic>()>;

    static void setFactory(Factory factory);
    // nullptr when none is registered and no factory is set.
    static HomePageLogic *obtain();
};

}  // namespace ov
