#pragma once

#include <QLabel>

namespace ov {

// A label that shows its text as written, never as markup: no styling, links or images are read
// from the text, whatever its source (the catalogue, the service, a link, a stored record). Every
// label of the application is one of these, except a few compositions of our own markup that
// escape every text they insert.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};

}  // namespace ov
