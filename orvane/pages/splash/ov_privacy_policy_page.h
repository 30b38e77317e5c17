#pragma once

#include <QWidget>

namespace ov {

// The privacy consent page: the logo of the language, the policy in a scrolling card and the
// button that accepts it ("agree" := true) and opens the main window.
class OvPrivacyPolicyPage : public QWidget {
    Q_OBJECT

public:
    explicit OvPrivacyPolicyPage(QWidget *parent = nullptr);

    // One item: the title (when not empty), a small gap, the text.
    static QWidget *getItemContent(const QString &title, const QString &content);
    // The logo's light and dark names under "assets/svg/".
    static QString logoName(bool chinese, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The page shown to an address the service blocks: a card with the notice and a button that
// opens the official website.
class IpBanPage : public QWidget {
    Q_OBJECT

public:
    explicit IpBanPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace ov
