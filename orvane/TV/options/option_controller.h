#pragma once

#include <QPointer>
#include <QStringList>

#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

class TvFocusRegion;

struct OptionState {
    // The panel shown: 0 Account, 1 Setting, 2 Get help, 3 Privacy policy, 4 Terms of services.
    int selectedIndex = 0;
    QStringList titles;
};

// The Options tab's controller: the menu of five entries and which panel follows the focus.
// Registered once; it re-titles the menu on a language change. UI thread only.
class OptionController : public OVLogic {
    Q_OBJECT
public:
    static constexpr int kEntries = 5;

    static OptionController *obtain();

    OptionState state;
    int selectedIndex = 0;
    QPointer<TvFocusRegion> panelRegion;
    QPointer<TvFocusRegion> menuRegion;

    void onInit();
    // Shows panel `index`.
    void refreshLeft(int index);
    // Focuses the first item of the shown panel; false when it has none.
    bool focusOptRight();
    // Focuses the menu entry its restore rule chooses; false when the menu is not built.
    bool focusLeftMenu();

private:
    void initTab();

    EventSubscription language_;
};

}  // namespace ov
