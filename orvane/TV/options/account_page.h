#pragma once

#include <QWidget>

#include "orvane/utils/event_bus.h"

class QLabel;

namespace ov {

class AccountController;
class TvAccountButton;

// The account panel of the TV Options tab: the account's picture, ID and e-mail lines, then
// Delete Account ("account-btn-0") and Sign Out ("account-btn-1").
class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    AccountController *logic_;
    QWidget *card_;
    QLabel *idLine_;
    QLabel *emailLine_;
    TvAccountButton *deleteButton_;
    TvAccountButton *signOutButton_;
    EventSubscription language_;
};

// A full-width account action: white with dark text while focused, else an inset grey face.
class TvAccountButton : public QWidget {
    Q_OBJECT
public:
    TvAccountButton(int index, QWidget *parent = nullptr);
    ~TvAccountButton() override;
    void setText(const QString &text);
    const QString &text() const { return text_; }
    void setOnSelect(std::function<void()> select);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    class TvFocusItem *item_;
    class TvFocusAnimation *focus_;
};

}  // namespace ov
