#pragma once

#include <QPointer>
#include <QWidget>

#include "orvane/pages/passport/scan_login/scan_to_login_page_logic.h"

class QLabel;

namespace ov {

class LoadingSpinner;


// The square QR area: the code of the sign-in link (the placeholder while there is none or it
// cannot be drawn), the mask, the loading animation and the refresh and success overlays.
// Object names of the overlays: "qrRefreshOverlay", "qrSuccessOverlay".
class QrCodeArea : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeArea(int side, QWidget *parent = nullptr);

    void setLink(const QString &link);
    void setPhase(QrPhase phase);
    // True while a code of the link is drawn (not the placeholder).
    bool showsCode() const { return !code_.isNull(); }
    QWidget *refreshOverlay() const { return refresh_; }
    QWidget *successOverlay() const { return success_; }

signals:
    void refreshTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *overlay(const QString &name, const QString &icon, const QString &text);

    int side_;
    QString link_;
    QImage code_;
    bool mask_ = false;
    LoadingSpinner *spinner_;
    QWidget *refresh_;
    QWidget *success_;
};

// The QR-code sign-in page of the sign-in sheet. Making it registers a new
// ScanToLoginPageLogic; the first code is asked for once it is shown. Object names:
// "qrCodeArea", "qrManualLink".
class ScanToLoginPage : public QWidget {
    Q_OBJECT

public:
    explicit ScanToLoginPage(QWidget *parent = nullptr);

    ScanToLoginPageLogic *logic() const { return logic_; }
    QrCodeArea *area() const { return area_; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<ScanToLoginPageLogic> logic_;
    QrCodeArea *area_;
    bool ready_ = false;
};

}  // namespace ov
