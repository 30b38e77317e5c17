#pragma once

#include <QColor>
#include <QJsonValue>
#include <QString>
#include <QWidget>

#include "orvane/widgets/page_parts.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ov {

// The portal's app bar: the black back arrow and the title on the yellow gradient.
PageTitleBar *portalTitleBar(QWidget *parent);

// Sets a label's size (design points), weight and colour.
void styleLabel(QLabel *label, double points, int weight, QColor colour);

// A rounded box of the portal home holding a column.
class PortalBox : public QWidget {
    Q_OBJECT

public:
    explicit PortalBox(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return column_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *column_;
};

// A box's header: an optional picture and the title on the left, "更多" with the arrow on the
// right (`more` reacts to taps).
struct PortalBoxHeader {
    QHBoxLayout *row;
    TapCard *more;
};
PortalBoxHeader portalBoxHeader(const QString &picture, const QString &title, const QString &moreText, QWidget *parent);

// The yellow pill button with a dark label.
class PillButton : public TapCard {
    Q_OBJECT

public:
    PillButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One entry of the portal page's lists: a card with the entry's icon, its title over its
// description, and an optional badge picture at the top-right corner.
class PortalEntryRow : public TapCard {
    Q_OBJECT

public:
    PortalEntryRow(const QJsonValue &id, const QString &title, const QString &content, int contentLines,
                   const QString &badge, QWidget *parent = nullptr);
    // The badge's asset; empty when it has none.
    const QString &badge() const { return badge_; }

private:
    QString badge_;
};

}  // namespace ov
