#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace ov::standins {

// The web base's static files, drawn on demand: icons, banners in three formats, and pages
// for link previews.
class WebFiles {
public:
    // A rounded tile in a colour of its own with the title's first letter.
    static QByteArray navigationIcon(const QString &key, const QString &title, bool dark);
    // A round badge with the name's first letter.
    static QByteArray communityIcon(const QString &name);
    // A banner picture, 686 by 240, in "png", "jpeg" or "gif".
    static QByteArray banner(const QString &name, const QByteArray &format);
    // A page whose "og:" tags describe it, with an image under `base`.
    static QByteArray previewPage(const QString &base);
    // A page larger than any preview may read.
    static QByteArray oversizePage();

    // An 8-bit GIF of `image` (web-safe palette).
    static QByteArray gif(const QImage &image);
    static QColor colourOf(const QString &key);
};

}  // namespace ov::standins
