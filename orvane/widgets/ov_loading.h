#pragma once

#include <QString>
#include <QtGlobal>

namespace ov {

// The modal loading box: a text above a turning spinner, centred over a mask that catches every
// click. There is one at a time: showing it again replaces it. Esc closes it.
class OVLoading {
public:
    // Shows `ovMsg`, or the catalogue's "Loading..." when it is empty. Returns before it is on
    // screen; nothing is shown on a window without an overlay layer.
    static void show(const QString &ovMsg = {});
    // Closes the loading box when one is shown; leaves toasts and dialogs alone.
    static void dismiss();
};

// One showing of the loading box, for work that may end after its page is gone: closing it
// closes the box only while no other showing has replaced it since. Closed when destroyed.
class OVLoadingTicket {
public:
    explicit OVLoadingTicket(const QString &ovMsg = {});
    ~OVLoadingTicket();
    OVLoadingTicket(const OVLoadingTicket &) = delete;
    OVLoadingTicket &operator=(const OVLoadingTicket &) = delete;

    void close();

private:
    quint64 mark_;
    bool open_ = true;
};

}  // namespace ov
