/*
 * Keeps one shared function that finds the router and calls it on every lookup, so no router
 * pointer is cached here.
 */
#include "orvane/route/app_router.h"

namespace ov {

namespace {
std::function<AppRouter *()> &locator() {
    static std::function<AppRouter *()> locate;
    return locate;
}
}  // namespace

void AppRouter::setLocator(std::function<AppRouter *()> locate) { locator() = std::move(locate); }

AppRouter *AppRouter::locate() { return locator() ? locator()() : nullptr; }

}  // namespace ov
