#pragma once

#include <QWidget>

#include "orvane/generated/locale.h"

namespace ov {

class Navigator;

// The application's root view: it scales design units to its size, fixes text sizes in
// pixels, applies the theme's colours (again on every theme change) and holds the root
// navigator, which starts on the splash page, under the overlay layer of toasts, loading boxes
// and dialogs.
class MyApp : public QWidget {
    Q_OBJECT

public:
    enum class Layout { desktop, tv };

    explicit MyApp(const Locale &startLocale, QWidget *parent = nullptr, Layout layout = Layout::desktop);
    ~MyApp() override;

    static QString getInitialRoute();
    const Locale &startLocale() const { return startLocale_; }
    Navigator *navigator() const { return navigator_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();

    Locale startLocale_;
    Layout layout_;
    Navigator *navigator_;
};

}  // namespace ov
