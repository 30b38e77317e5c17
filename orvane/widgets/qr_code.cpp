/*
 * Turns text into a module grid with libqrencode and paints that grid as a square image. Encoding
 * stores one dark flag per module, row by row; rendering reads the flags through isDark and scales
 * them so that grid and margin together fill the side.
 */
#include "orvane/widgets/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace ov {

std::optional<QrCode> QrCode::encode(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) return std::nullopt;
    QrCode out;
    out.size = code->width;
    out.dark.resize(out.size * out.size);
    // Only the lowest bit of a libqrencode byte says dark; the higher bits describe the module's
    // role.
    for (int i = 0; i < out.size * out.size; ++i) out.dark[i] = (code->data[i] & 1) != 0;
    return out;
}

QImage QrCode::render(int side, int quietModules) const {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (size <= 0) return image;
    QPainter painter(&image);
    // For side 200, size 21 and quietModules 2 this is 200 / 25 = 8 pixels.
    const double module = double(side) / (size + 2 * quietModules);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!isDark(x, y)) continue;
            const QRectF cell((x + quietModules) * module, (y + quietModules) * module, module, module);
            // Whole-pixel edges keep neighbouring modules from leaving hairlines.
            painter.drawRect(QRect(QPoint(qFloor(cell.left()), qFloor(cell.top())),
                                   QPoint(qCeil(cell.right()) - 1, qCeil(cell.bottom()) - 1)));
        }
    }
    return image;
}

}  // namespace ov
