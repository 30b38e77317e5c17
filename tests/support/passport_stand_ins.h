#pragma once

#include <functional>
#include <utility>

#include <QString>

#include "orvane/pages/passport/passport_sheet.h"
#include "orvane/utils/service_ui.h"

namespace ov::test {

// The sign-in sheet without its pages: it counts its openings and stays up until closed; the
// test types for the pages.
struct CountingSheet : PassportSheet {
    int shown = 0;
    bool mounted = false;
    std::function<void()> onClosed;
    void show(bool, std::function<void()> closed) override {
        ++shown;
        mounted = true;
        onClosed = std::move(closed);
    }
    void close() override {
        mounted = false;
        if (onClosed) std::exchange(onClosed, nullptr)();
    }
    bool isMounted() const override { return mounted; }
};

// A service UI that shows nothing.
struct QuietUi : ServiceUi {
    void showLoading(const QString &) override {}
    void dismissLoading() override {}
    void showToast(const QString &) override {}
    void showMainWindow() override {}
};

}  // namespace ov::test
