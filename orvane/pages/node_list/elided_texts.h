#pragma once

#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;
class QRect;

namespace ov {

// The rows' texts elided and laid out once per text, font and width: a row painted again (every
// scroll step paints its rows) draws what it laid out before instead of measuring, eliding and
// shaping its text anew. UI thread only.
class ElidedTexts {
public:
    static constexpr qsizetype kLimit = 4096;  // past this many, the cache starts afresh

    // Draws `text` on one line in `box`, elided at its end, vertically centred and left aligned,
    // with the painter's font and pen.
    void draw(QPainter &painter, const QRect &box, const QString &text);
    void clear() { texts_.clear(); }

private:
    QHash<QString, QStaticText> texts_;  // by font, width and text
};

}  // namespace ov
