#include "orvane/widgets/plain_label.h"

namespace ov {

PlainLabel::PlainLabel(QWidget *parent) : PlainLabel(QString(), parent) {}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent) {
    // Set before the text: a label reads markup from the text as soon as it gets it.
    setTextFormat(Qt::PlainText);
    setText(text);
}

}  // namespace ov

#include "moc_plain_label.cpp"
