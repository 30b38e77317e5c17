#pragma once

#include <QWidget>

#include "orvane/utils/event_bus.h"

class QLabel;

namespace ov {

// The three information panels of the TV Options tab share one card: a title, a text naming a
// page of the service's web site (shown, never opened) and a picture. No focusable item.
class TvInfoPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { help, privacy, terms };

    explicit TvInfoPanel(Kind kind, QWidget *parent = nullptr);
    QString title() const;
    QString hint() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retext();

    Kind kind_;
    QLabel *title_;
    QLabel *hint_;
    QWidget *picture_;
    EventSubscription language_;
};

class GetHelpPage : public TvInfoPanel {
public:
    explicit GetHelpPage(QWidget *parent = nullptr) : TvInfoPanel(Kind::help, parent) {}
};
class ProtocolPage : public TvInfoPanel {
public:
    explicit ProtocolPage(QWidget *parent = nullptr) : TvInfoPanel(Kind::privacy, parent) {}
};
class ServicePage : public TvInfoPanel {
public:
    explicit ServicePage(QWidget *parent = nullptr) : TvInfoPanel(Kind::terms, parent) {}
};

}  // namespace ov
