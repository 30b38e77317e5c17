/*
 * Registers the program as the current user's handler for its URL scheme and recognises links of
 * that scheme. install() writes a desktop entry under the data home and makes it the default in
 * mimeapps.list; when an installed entry lies beside the program, it calls removeOwnEntry()
 * instead, which takes the private one back. Files are rewritten only when their text would
 * change. The bytes from entry() serve both as the text to write and as the test of whether an
 * existing file belongs to this program.
 */
#include "url_scheme_handler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "host/platform/desktop_entry.h"

namespace ov::host {

namespace {

constexpr qsizetype kMaxLinkLength = 4096;
const QString kDefaultsGroup = QStringLiteral("[Default Applications]");

// QSaveFile collects the bytes in a temporary file that commit() renames over the old one, so
// readers see the old text or the new, not a part. A failed write makes commit() return false.
bool writeAtomically(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

// `text` of a mimeapps.list with the scheme's default set to `entry`; other lines stay.
QString withDefault(const QString &text, const QString &mimeType, const QString &entry) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final newline leaves an empty last element. Dropping it lets the join plus one newline
    // give back a text that already has the right default exactly, which install() relies on to
    // skip the write.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QString line = mimeType + QLatin1Char('=') + entry + QLatin1Char(';');
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // The next header ends the group, so the same key under another group, such as [Added
            // Associations], is not touched.
            if (group >= 0) break;
            if (trimmed == kDefaultsGroup) group = i;
            continue;
        }
        if (group >= 0 && trimmed.startsWith(mimeType + QLatin1Char('='))) {
            lines[i] = line;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    if (group < 0) {
        // A blank line sets the new group off from the text before it; an empty file begins with
        // the group itself.
        if (!lines.isEmpty()) lines << QString();
        lines << kDefaultsGroup << line;
    } else {
        lines.insert(group + 1, line);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

UrlSchemeHandler::UrlSchemeHandler(QString executable, QString dataHome, QString configHome)
    : executable_(std::move(executable)), dataHome_(std::move(dataHome)), configHome_(std::move(configHome)) {
    if (executable_.isEmpty()) executable_ = QCoreApplication::applicationFilePath();
    if (dataHome_.isEmpty()) dataHome_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (configHome_.isEmpty()) configHome_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString UrlSchemeHandler::entryPath() const {
    return QDir(dataHome_).filePath(QStringLiteral("applications/") + kEntryFileName);
}

QString UrlSchemeHandler::mimeAppsPath() const { return QDir(configHome_).filePath(QStringLiteral("mimeapps.list")); }

QString UrlSchemeHandler::installedEntryPath() const {
    // A program in /usr/bin looks in /usr/share/applications.
    return QDir::cleanPath(QFileInfo(executable_).absoluteDir().filePath(QStringLiteral("../share/applications/") +
                                                                         kInstalledEntryName));
}

QByteArray UrlSchemeHandler::entry() const {
    // The two-argument arg() fills both markers in one pass, so a "%2" inside the path is not
    // replaced; %u is no marker and stays as the field code for the link.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Corvantis VPN\n"
               "Exec=%1 %u\n"
               "Terminal=false\n"
               "NoDisplay=true\n"
               "MimeType=%2;\n")
        .arg(DesktopEntry::quoteExecArgument(executable_), kMimeType)
        .toUtf8();
}

bool UrlSchemeHandler::install() const {
    if (QFileInfo(installedEntryPath()).isFile()) return removeOwnEntry();
    const QByteArray wanted = entry();
    QFile current(entryPath());
    const bool same = current.open(QIODevice::ReadOnly) && current.read(64 * 1024) == wanted;
    if (!same && !writeAtomically(entryPath(), wanted)) return false;

    QString list;
    QFile mimeApps(mimeAppsPath());
    if (mimeApps.open(QIODevice::ReadOnly)) list = QString::fromUtf8(mimeApps.read(1024 * 1024));
    mimeApps.close();
    const QString updated = withDefault(list, kMimeType, kEntryFileName);
    return updated == list || writeAtomically(mimeAppsPath(), updated.toUtf8());
}

bool UrlSchemeHandler::removeOwnEntry() const {
    // Only the entry of this very program: another copy (a build tree) keeps its own.
    QFile current(entryPath());
    // The entry contains the executable's path, so that of a copy elsewhere compares unequal. This
    // counts as success, as does a missing file: there is nothing to take back.
    if (!current.open(QIODevice::ReadOnly) || current.read(64 * 1024) != entry()) return true;
    current.close();
    if (!QFile::remove(entryPath())) return false;
    QFile mimeApps(mimeAppsPath());
    if (!mimeApps.open(QIODevice::ReadOnly)) return true;
    const QString list = QString::fromUtf8(mimeApps.read(1024 * 1024));
    mimeApps.close();
    const QString ours = kMimeType + QLatin1Char('=') + kEntryFileName + QLatin1Char(';');
    QStringList lines = list.split(QLatin1Char('\n'));
    bool named = false;
    for (QString &line : lines) {
        // Only a line naming our entry alone is redirected to the installed one; a default set to
        // another application stays.
        if (line.trimmed() != ours) continue;
        line = kMimeType + QLatin1Char('=') + kInstalledEntryName + QLatin1Char(';');
        named = true;
    }
    return !named || writeAtomically(mimeAppsPath(), lines.join(QLatin1Char('\n')).toUtf8());
}

bool UrlSchemeHandler::isOurLink(const QString &text) {
    if (text.isEmpty() || text.size() > kMaxLinkLength) return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(kScheme, Qt::CaseInsensitive) == 0;
}

QString UrlSchemeHandler::linkIn(const QStringList &arguments) {
    // Index 0 is the program itself; of several links the first one wins.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (isOurLink(arguments.at(i))) return arguments.at(i);
    return {};
}

}  // namespace ov::host
