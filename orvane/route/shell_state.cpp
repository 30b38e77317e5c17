/*
 * Keeps two replaceable callbacks and answers each query by calling the installed one at that
 * moment, so no answer is cached.
 */
#include "orvane/route/shell_state.h"

namespace ov {

namespace {
std::function<bool()> &sheetProbe() {
    static std::function<bool()> probe;
    return probe;
}
std::function<QString()> &routeProbe() {
    static std::function<QString()> probe;
    return probe;
}
}  // namespace

// Tested before the call, because calling an empty std::function throws.
bool ShellState::isSignInSheetShown() { return sheetProbe() && sheetProbe()(); }

QString ShellState::currentRoute() { return routeProbe() ? routeProbe()() : QString(); }

void ShellState::setSignInSheetProbe(std::function<bool()> probe) { sheetProbe() = std::move(probe); }

void ShellState::setCurrentRouteProbe(std::function<QString()> probe) { routeProbe() = std::move(probe); }

}  // namespace ov
