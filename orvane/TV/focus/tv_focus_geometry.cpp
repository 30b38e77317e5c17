/*
 * Chooses where the focus goes purely from rectangles, without widgets or stored state. A search
 * returns an index into the list it was given, or -1 when nothing fits. For a move in a direction,
 * candidates must lie beyond the start; they are then ranked by overlap across the direction, gap
 * and offset of the centres. Between equals the earlier one stays, so the order of the list breaks
 * ties. All rectangles must use the same coordinates.
 */
#include "orvane/TV/focus/tv_focus_geometry.h"

#include <limits>

namespace ov {

namespace {

bool horizontal(TvDirection d) { return d == TvDirection::Left || d == TvDirection::Right; }

// The candidate lies beyond `from` in the direction: its centre and its far edge both past
// `from`'s.
bool lies(const QRect &from, TvDirection d, const QRect &c) {
    // QRect::center() rounds to whole pixels: widths 9 and 10 starting at 0 both give 4, while
    // QRectF gives 4.5 and 5.
    const QPointF fc = QRectF(from).center();
    const QPointF cc = QRectF(c).center();
    switch (d) {
    case TvDirection::Right:
        return cc.x() > fc.x() && c.right() > from.right();
    case TvDirection::Left:
        return cc.x() < fc.x() && c.left() < from.left();
    case TvDirection::Down:
        return cc.y() > fc.y() && c.bottom() > from.bottom();
    case TvDirection::Up:
        return cc.y() < fc.y() && c.top() < from.top();
    }
    return false;
}

// Overlap on the axis across the direction.
bool inLine(const QRect &from, TvDirection d, const QRect &c) {
    // right() and bottom() of a QRect are the last pixels inside, so one shared pixel is enough:
    // after a bottom of 99, a top of 99 is in line and 100 is not.
    if (horizontal(d)) return c.top() <= from.bottom() && c.bottom() >= from.top();
    return c.left() <= from.right() && c.right() >= from.left();
}

// Counts the free pixels between the facing edges. For Right, a start ending at 99 and a candidate
// beginning at 120 give 120 - 99 - 1 = 20. Overlapping rectangles come out negative and count as
// 0.
qint64 gap(const QRect &from, TvDirection d, const QRect &c) {
    qint64 g = 0;
    switch (d) {
    case TvDirection::Right:
        g = c.left() - from.right() - 1;
        break;
    case TvDirection::Left:
        g = from.left() - c.right() - 1;
        break;
    case TvDirection::Down:
        g = c.top() - from.bottom() - 1;
        break;
    case TvDirection::Up:
        g = from.top() - c.bottom() - 1;
        break;
    }
    return std::max<qint64>(0, g);
}

qint64 across(const QRect &from, TvDirection d, const QRect &c) {
    const QPoint fc = from.center();
    const QPoint cc = c.center();
    return horizontal(d) ? std::abs(cc.y() - fc.y()) : std::abs(cc.x() - fc.x());
}

}  // namespace

int TvFocusGeometry::best(const QRect &from, TvDirection direction, const QList<QRect> &candidates) {
    int found = -1;
    bool foundInLine = false;
    qint64 foundMajor = 0;
    qint64 foundScore = 0;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRect &c = candidates[i];
        if (c == from || !lies(from, direction, c)) continue;
        const bool line = inLine(from, direction, c);
        const qint64 major = gap(from, direction, c);
        const qint64 minor = across(from, direction, c);
        // In line: nearest along the direction, then across. Off line: a weighted distance
        // that prefers what lies straight ahead over what is close but aside.
        const qint64 score = line ? minor : 13 * major * major + minor * minor;
        // Being in line beats any distance. Going Right from a 100 x 100 box at (0, 0), a
        // same-sized box at (300, 50) wins over one at (110, 120), though its gap is 200 and not
        // 10. Between two off-line boxes the score decides: (110, 120) gives 13 * 10 * 10 + 120 *
        // 120 = 15700 and beats (140, 110) with 13 * 40 * 40 + 110 * 110 = 32900.
        bool better = false;
        if (found < 0) {
            better = true;
        } else if (line != foundInLine) {
            better = line;
        } else if (line) {
            better = major < foundMajor || (major == foundMajor && score < foundScore);
        } else {
            better = score < foundScore;
        }
        if (better) {
            found = i;
            foundInLine = line;
            foundMajor = major;
            foundScore = score;
        }
    }
    return found;
}

int TvFocusGeometry::wrap(const QRect &from, TvDirection direction, const QList<QRect> &candidates) {
    int found = -1;
    qint64 foundPos = 0;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRect &c = candidates[i];
        if (c == from || !inLine(from, direction, c)) continue;
        const QPoint cc = c.center();
        // Left wraps to the right end of the row, Up to the bottom of the column, and so on.
        qint64 pos = 0;
        // The sign makes the largest `pos` the end to jump to. For Right, centres at 50, 200 and
        // 350 give -50, -200 and -350, so the leftmost wins.
        switch (direction) {
        case TvDirection::Left:
            pos = cc.x();
            break;
        case TvDirection::Right:
            pos = -cc.x();
            break;
        case TvDirection::Up:
            pos = cc.y();
            break;
        case TvDirection::Down:
            pos = -cc.y();
            break;
        }
        // `pos` can be negative, so the first candidate is accepted by the index test and not by
        // comparing with the initial 0.
        if (found < 0 || pos > foundPos) {
            found = i;
            foundPos = pos;
        }
    }
    if (found < 0) return -1;
    // Already at that end: nothing to wrap to.
    const QPoint fc = from.center();
    const QPoint cc = candidates[found].center();
    const bool beyond = direction == TvDirection::Left    ? cc.x() > fc.x()
                        : direction == TvDirection::Right ? cc.x() < fc.x()
                        : direction == TvDirection::Up    ? cc.y() > fc.y()
                                                          : cc.y() < fc.y();
    return beyond ? found : -1;
}

// Compares squared distances, which order like real ones and need no root. The squares use 64
// bits, since an offset of 50000 already gives 2500000000, more than a 32-bit int holds. An empty
// list gives -1.
int TvFocusGeometry::nearest(const QRect &to, const QList<QRect> &candidates) {
    int found = -1;
    qint64 best = std::numeric_limits<qint64>::max();
    const QPoint t = to.center();
    for (int i = 0; i < candidates.size(); ++i) {
        const QPoint c = candidates[i].center();
        const qint64 dx = c.x() - t.x();
        const qint64 dy = c.y() - t.y();
        const qint64 d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

int TvFocusGeometry::topLeft(const QList<QRect> &candidates) {
    int found = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRect &c = candidates[i];
        if (found < 0) {
            found = i;
            continue;
        }
        const QRect &f = candidates[found];
        // Tops are compared exactly: a box at top 100 comes before one at 101, even if the latter
        // is further left.
        if (c.top() < f.top() || (c.top() == f.top() && c.left() < f.left())) found = i;
    }
    return found;
}

}  // namespace ov
