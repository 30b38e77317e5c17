#pragma once

#include <QString>

#include <functional>

namespace ov {

// The sign-in sheet as the sign-in service drives it: one at a time over the main window. The UI
// layer provides it; tests record the calls.
class PassportSheet {
public:
    virtual ~PassportSheet() = default;
    // Opens a sheet on the sign-up page when `registerPage` is set, else on the sign-in page,
    // replacing one still open. `onClosed` runs once when this sheet closes, whatever closed it.
    virtual void show(bool registerPage, std::function<void()> onClosed) = 0;
    // Closes the open sheet; nothing when none is open.
    virtual void close() = 0;
    // True while a sheet's navigator is on screen.
    virtual bool isMounted() const = 0;
};

}  // namespace ov
