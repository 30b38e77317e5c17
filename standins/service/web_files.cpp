/*
 * Draws pictures with QPainter on an in-memory image and returns them as encoded bytes, next to
 * two fixed HTML pages. Colours come from a hash of the name, so the same name looks the same in
 * each run without anything being stored. PNG and JPEG go through Qt's image writers; GIF, which
 * Qt reads but does not write, is assembled here byte by byte: palette, pixel indices, then LZW
 * codes cut into blocks.
 */
#include "standins/service/web_files.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ov::standins {

namespace {

QByteArray encode(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; the fill also keeps the corners around a tile or
    // badge see-through.
    image.fill(Qt::transparent);
    return image;
}

void drawLetter(QPainter &painter, const QRectF &box, const QString &text, int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text.left(1).toUpper());
}

// LZW codes of a GIF image written at 9 bits, with a clear code before the table would grow.
QByteArray lzwNineBit(const QByteArray &indices) {
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](int code) {
        // Codes are packed from the lowest bit up. Clear (256) emits 0x00 and leaves one set bit;
        // index 5 then joins it as 5 * 2 + 1 = 11, emits 0x0B and leaves two bits for the next
        // code.
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            out.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    const int clear = 256, end = 257;
    int sinceClear = 0;
    put(clear);
    for (char index : indices) {
        // A decoder adds a table entry for each code after the first, starting at 258. After 250
        // codes it has reached 506, short of 511, where it would switch to 10-bit codes and
        // misread the rest.
        if (sinceClear == 250) {
            put(clear);
            sinceClear = 0;
        }
        put(quint8(index));
        ++sinceClear;
    }
    put(end);
    // Flushes the last bits, padded with zeros to a full byte.
    if (count > 0) out.append(char(bits & 0xFF));
    return out;
}

}  // namespace

QColor WebFiles::colourOf(const QString &key) {
    static const QColor colours[] = {QColor(0xFF8E15), QColor(0x4C7DFF), QColor(0x11B883), QColor(0xA45CFF),
                                     QColor(0xFF4D6A), QColor(0x14A9C9), QColor(0xE6A100), QColor(0x5A6275)};
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    // The cast matters because char may be signed, and a negative byte would index before the
    // array.
    return colours[quint8(hash.at(0)) % std::size(colours)];
}

// The colour follows `key` and the letter follows `title`, so a renamed entry keeps its colour.
QByteArray WebFiles::navigationIcon(const QString &key, const QString &title, bool dark) {
    QImage image = canvas(96, 96);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = colourOf(key);
    if (dark) colour = colour.darker(135);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 88, 88), 24, 24);
    QLinearGradient gradient(0, 0, 96, 96);
    gradient.setColorAt(0, colour.lighter(120));
    gradient.setColorAt(1, colour);
    painter.fillPath(tile, gradient);
    drawLetter(painter, QRectF(4, 4, 88, 88), title.isEmpty() ? key : title, 44);
    painter.end();
    return encode(image, "PNG");
}

QByteArray WebFiles::communityIcon(const QString &name) {
    QImage image = canvas(96, 96);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(name));
    painter.drawEllipse(QRectF(0, 0, 96, 96));
    drawLetter(painter, QRectF(0, 0, 96, 96), name, 46);
    painter.end();
    return encode(image, "PNG");
}

QByteArray WebFiles::banner(const QString &name, const QByteArray &format) {
    // This image is not cleared first: the gradient below covers its whole area.
    QImage image(686, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colourOf(name);
    QLinearGradient gradient(0, 0, 686, 240);
    gradient.setColorAt(0, colour.lighter(125));
    gradient.setColorAt(1, colour.darker(110));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(QPointF(600, 30), 150, 150);
    painter.drawEllipse(QPointF(520, 250), 90, 90);
    QFont font;
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(48, 60, 560, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvantis ") + name);
    font.setPixelSize(24);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(48, 126, 560, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Banner in %1").arg(QString::fromLatin1(format).toUpper()));
    painter.end();
    // Formats other than "gif" and "jpeg" come out as PNG.
    if (format == "gif") return gif(image);
    return encode(image, format == "jpeg" ? "JPEG" : "PNG");
}

QByteArray WebFiles::gif(const QImage &source) {
    // Fixes the layout at 32 bits per pixel, which the QRgb cast on the scan lines below relies
    // on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QByteArray out("GIF89a");
    // GIF stores numbers low byte first: a width of 686 (0x02AE) is written as AE 02.
    auto word = [&out](int value) {
        out.append(char(value & 0xFF));
        out.append(char((value >> 8) & 0xFF));
    };
    word(image.width());
    word(image.height());
    out.append(char(0xF7));  // global table of 256 entries, 8 bits per primary
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        // Undoes index = 36r + 6g + b with six levels per channel: 100 gives r 2, g 4, b 4, the
        // colour (102, 204, 204). Entries 216 to 255 are black filler, as the header announces
        // 256.
        const int r = i / 36 % 6, g = i / 6 % 6, b = i % 6;
        const bool used = i < 216;
        out.append(char(used ? r * 51 : 0));
        out.append(char(used ? g * 51 : 0));
        out.append(char(used ? b * 51 : 0));
    }
    out.append(',');
    word(0);
    word(0);
    word(image.width());
    word(image.height());
    out.append(char(0));
    out.append(char(8));  // minimum code size
    QByteArray indices;
    indices.reserve(image.width() * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Rounds each channel to the nearest multiple of 51: 127 becomes level 2 (102) and 128
            // level 3 (153). 255 gives 5, so the index stays within 215.
            const int r = (qRed(line[x]) + 25) / 51, g = (qGreen(line[x]) + 25) / 51, b = (qBlue(line[x]) + 25) / 51;
            indices.append(char(r * 36 + g * 6 + b));
        }
    }
    const QByteArray codes = lzwNineBit(indices);
    // Image data travels in blocks led by a length byte, hence at most 255 bytes each; the zero
    // length written after the loop ends them.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    out.append(';');
    return out;
}

// `base` has to end with a slash, since the image path is joined to it directly.
QByteArray WebFiles::previewPage(const QString &base) {
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\">"
               "<title>Corvantis spring offer</title>"
               "<meta property=\"og:title\" content=\"Spring offer: 30 days free\">"
               "<meta property=\"og:description\" content=\"Invite a friend and both of you get a month of Corvantis.\">"
               "<meta property=\"og:image\" content=\"%1img/banner/offer.jpeg\">"
               "</head><body><h1>Spring offer</h1></body></html>")
        .arg(base)
        .toUtf8();
}

QByteArray WebFiles::oversizePage() {
    QByteArray page("<!doctype html><html><head><meta property=\"og:title\" content=\"Too big\"></head><body>");
    // 3 MiB of filler. The title stands ahead of it, so a reader that merely cut the page short
    // would still find a title.
    page.append(QByteArray(3 * 1024 * 1024, 'x'));
    page.append("</body></html>");
    return page;
}

}  // namespace ov::standins
