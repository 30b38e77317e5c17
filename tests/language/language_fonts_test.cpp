// The application's font shows every language of the language page: laid out, each name gets
// real glyphs (a missing one has glyph index 0 and is drawn as a box).
#include <QApplication>
#include <QGlyphRun>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "orvane/generated/message_catalogues.h"
#include "orvane/generated/message_keys.h"
#include "orvane/widgets/ov_text_style.h"

using namespace ov;

namespace {

// The characters of `text` that the font (with its fallbacks) has no glyph for.
QList<quint32> missingGlyphs(const QString &text, const QFont &font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<quint32> missing;
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            ++glyphs;
            if (index == 0) missing << index;
        }
    }
    if (glyphs == 0) missing << 0;  // nothing was laid out at all
    return missing;
}

TEST(LanguageFonts, EveryLanguageNameHasRealGlyphs) {
    const QString names = QString::fromUtf8("English Deutsch Español Français 日本語 한국어 русский 简体中文 繁體中文");
    for (int weight : {400, 600}) {
        const QFont font = OVTextStyle{{}, 14.0, weight, {}, {}}.font(QApplication::font());
        for (const QString &name : names.split(' ')) {
            EXPECT_TRUE(missingGlyphs(name, font).isEmpty()) << name.toStdString() << " weight " << weight;
        }
    }
}

// Every character of every catalogue text, including the help texts' bullet U+2981.
TEST(LanguageFonts, EveryCatalogueCharacterHasARealGlyph) {
    const QFont font = QApplication::font();
    for (const l10n::CatalogueLoader &entry : l10n::messageCatalogues()) {
        const l10n::MessageLookup &lookup = entry.load();
        QSet<char32_t> characters;
        auto take = [&](std::u16string_view text) {
            for (char32_t c : QStringView(text).toUcs4()) characters.insert(c);
        };
        for (std::size_t i = 0; i < l10n::kMessageKeyCount; ++i) {
            const l10n::Message *m = lookup.find(static_cast<l10n::MessageKey>(i));
            if (!m) continue;
            take(m->text);
            take(m->after);
            if (m->forms) {
                for (auto form : {m->forms->zero, m->forms->one, m->forms->two, m->forms->few, m->forms->many,
                                  m->forms->other}) {
                    take(form);
                }
            }
        }
        QStringList missing;
        for (char32_t c : characters) {
            // Line breaks and invisible format characters are not drawn.
            const auto category = QChar::category(c);
            if (category == QChar::Other_Control || category == QChar::Other_Format) continue;
            const QString text = QString::fromUcs4(&c, 1);
            if (!missingGlyphs(text, font).isEmpty()) missing << QString("U+%1").arg(quint32(c), 4, 16, QChar('0'));
        }
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << QStringView(entry.name).toString().toStdString() << ": "
                                       << missing.join(' ').toStdString();
    }
}

}  // namespace
