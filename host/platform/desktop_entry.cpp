/*
 * Reads the main group of a desktop entry into raw key and value pairs, and converts Exec values
 * to argument lists and back. Values stay escaped as in the file until they are asked for. An Exec
 * value carries two layers, string escapes outside and argument quoting inside, so splitExec
 * undoes the string escapes first and quoteExecArgument adds them last. programOf works on the
 * list that splitExec returns.
 */
#include "desktop_entry.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ov::host {

namespace {

constexpr qint64 kMaxFileBytes = 1 << 20;  // desktop entries are a few KiB; anything bigger is not one
const QString kGroup = QStringLiteral("Desktop Entry");

// The characters that force an Exec argument into double quotes.
bool isReserved(QChar c) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Undoes the string escapes: a\sb becomes "a b". An unknown escape keeps its backslash, which
// splitExec relies on: \" must reach its quote handling intact. A lone backslash at the end is
// kept too.
QString unescapeString(const QString &raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: out += c; out += next; break;  // unknown escape: kept as written
        }
    }
    return out;
}

// Spaces are left as they are, since unescapeString reads a plain space and \s alike.
QString escapeString(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

// "%%" becomes "%", any other field code (%f, %U, %i...) goes away.
QString dropFieldCodes(const QString &arg) {
    QString out;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        // A percent sign at the very end has no code letter after it and is kept. So "100%%" gives
        // "100%", and "--url=%u" gives "--url=".
        if (arg.at(i) != u'%' || i + 1 == arg.size()) {
            out += arg.at(i);
            continue;
        }
        if (arg.at(++i) == u'%') out += u'%';
    }
    return out;
}

bool isAssignment(const QString &arg) {
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    return assignment.match(arg).hasMatch();
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QString &text) {
    // The key may carry a locale in brackets, as in Name[de], which makes it a key of its own.
    // Blanks around the equals sign are not part of the key or the value.
    static const QRegularExpression entryLine(QStringLiteral("^([A-Za-z0-9-]+(?:\\[[^\\]=]+\\])?)\\s*=\\s*(.*)$"));
    DesktopEntry entry;
    bool inGroup = false;
    bool seenGroup = false;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']')) return std::nullopt;
            const QString name = trimmed.mid(1, trimmed.size() - 2);
            inGroup = name == kGroup;
            if (inGroup && seenGroup) return std::nullopt;  // a group name may appear once
            seenGroup = seenGroup || inGroup;
            continue;
        }
        // Lines of other groups are skipped unchecked, while a malformed line inside the wanted
        // group rejects the whole text.
        if (!inGroup) continue;
        const auto match = entryLine.match(trimmed);
        if (!match.hasMatch()) return std::nullopt;
        // The first value of a repeated key wins.
        if (!entry.values_.contains(match.captured(1))) entry.values_.insert(match.captured(1), match.captured(2));
    }
    if (!seenGroup) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path) {
    const QFileInfo info(path);
    // Only regular files: a FIFO named *.desktop would block the open.
    if (!info.isFile() || info.size() > kMaxFileBytes) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The limit is repeated here because the file can grow after its size was checked.
    return parse(QString::fromUtf8(file.read(kMaxFileBytes)));
}

QString DesktopEntry::string(const QString &key) const {
    const QString raw = value(key);
    return raw.isNull() ? QString() : unescapeString(raw);
}

// Yields nothing when a quote is left open. Four backslashes inside double quotes in the file
// become two after unescapeString and one in the argument.
std::optional<QStringList> DesktopEntry::splitExec(const QString &rawExecValue) {
    const QString line = unescapeString(rawExecValue);
    QStringList args;
    QString current;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) args << current;
            current.clear();
            inWord = false;
            continue;
        }
        // Set before the quotes are looked at, so an empty pair of quotes still counts as an
        // argument.
        inWord = true;
        if (c == u'"') {
            for (++i;; ++i) {
                if (i == line.size()) return std::nullopt;  // unterminated quote
                const QChar q = line.at(i);
                if (q == u'"') break;
                // Inside double quotes a backslash escapes only these four characters; before any
                // other it stays in the text.
                if (q == u'\\' && i + 1 < line.size() && QStringLiteral("\"`$\\").contains(line.at(i + 1))) {
                    current += line.at(++i);
                    continue;
                }
                current += q;
            }
        } else if (c == u'\'') {
            // Nothing is escaped inside single quotes, so the next one ends the piece. Pieces that
            // touch join into one argument: a'b c'd gives "ab cd".
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0) return std::nullopt;
            current += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'\\' && i + 1 < line.size()) {
            current += line.at(++i);
        } else {
            current += c;
        }
    }
    if (inWord) args << current;

    QStringList out;
    for (const QString &arg : args) {
        const QString kept = dropFieldCodes(arg);
        // A lone %U disappears from the list, but an argument written as empty quotes stays as an
        // empty string.
        if (kept.isEmpty() && !arg.isEmpty()) continue;  // the argument was only field codes
        out << kept;
    }
    return out;
}

// Finds the program behind a leading env and variable assignments. For env -u LANG A=1 app the
// index goes 1, 3, 4 and stops at app.
QString DesktopEntry::programOf(const QStringList &execArguments) {
    qsizetype i = 0;
    if (i < execArguments.size() && QFileInfo(execArguments.at(i)).fileName() == QLatin1String("env")) {
        ++i;
        while (i < execArguments.size()) {
            const QString &arg = execArguments.at(i);
            if (arg == QLatin1String("-u") || arg == QLatin1String("-C")) i += 2;  // options with a value
            else if (arg.startsWith(u'-') || isAssignment(arg)) ++i;
            else break;
        }
    } else {
        while (i < execArguments.size() && isAssignment(execArguments.at(i))) ++i;
    }
    // The index can run past the end, as when -u is the last argument; the result is then an empty
    // string.
    return i < execArguments.size() ? execArguments.at(i) : QString();
}

// Builds text that splitExec turns back into the same single argument. For 50% $x the quoting
// gives "50% \$x", the percent sign is then doubled, and escapeString doubles the backslash: "50%%
// \\$x". An empty argument becomes a pair of quotes, without which it would vanish from the line.
QString DesktopEntry::quoteExecArgument(const QString &argument) {
    QString quoted;
    if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), isReserved)) {
        quoted = argument;
    } else {
        quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    }
    // Done for unquoted arguments too, because a percent sign does not force quotes yet would be
    // read as a field code.
    quoted.replace(u'%', QLatin1String("%%"));
    return escapeString(quoted);
}

}  // namespace ov::host
