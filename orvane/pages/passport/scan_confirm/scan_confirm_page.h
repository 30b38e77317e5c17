#pragma once

#include <QPointer>
#include <QWidget>

#include "orvane/pages/passport/scan_confirm/scan_confirm_page_logic.h"

class QLabel;

namespace ov {

class AssetImage;


// The approval page: the other device's picture, model and system version, Confirm and Cancel.
// Making it registers a new ScanConfirmPageLogic holding `model`. Object names:
// "confirmHeading", "confirmDeviceInfo", "confirmSystemVersion", "confirmButton",
// "confirmCancelButton".
class ScanConfirmPage : public QWidget {
    Q_OBJECT

public:
    explicit ScanConfirmPage(const ScanConfirmLoginModel &model, QWidget *parent = nullptr);

    ScanConfirmPageLogic *logic() const { return logic_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<ScanConfirmPageLogic> logic_;
    AssetImage *icon_;
    QLabel *heading_;
    QLabel *deviceInfo_;
    QLabel *systemVersion_;
};

}  // namespace ov
