#pragma once

#include <QImage>
#include <QString>
#include <QVector>

#include <optional>

namespace ov {

// The modules of a QR code (error correction level M, 8-bit bytes of the UTF-8 text).
struct QrCode {
    int size = 0;              // modules per side
    QVector<bool> dark;        // row by row, size * size entries

    bool isDark(int x, int y) const { return dark.at(y * size + x); }

    // None for an empty text or one too long for a QR code of this level.
    static std::optional<QrCode> encode(const QString &text);
    // The code drawn black on white in a square of `side` pixels with a quiet zone of
    // `quietModules` around it.
    QImage render(int side, int quietModules = 2) const;
};

}  // namespace ov
