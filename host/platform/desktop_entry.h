#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov::host {

// The "[Desktop Entry]" group of a freedesktop.org desktop entry file, and the Exec quoting
// rules both the application listing and the autostart entry need.
class DesktopEntry {
public:
    // Nullopt when the text has no "[Desktop Entry]" group or a malformed line inside it.
    static std::optional<DesktopEntry> parse(const QString &text);
    // Reads a regular file of sensible size; nullopt when it cannot or the content is malformed.
    static std::optional<DesktopEntry> read(const QString &path);

    // The raw value of an unlocalised key; null when absent.
    QString value(const QString &key) const { return values_.value(key); }
    // A string value with its escapes (\s \n \t \r \\) resolved.
    QString string(const QString &key) const;
    bool boolean(const QString &key) const { return value(key) == QLatin1String("true"); }

    // The Exec value split into arguments with field codes dropped; nullopt when the quoting
    // is broken.
    static std::optional<QStringList> splitExec(const QString &rawExecValue);
    // The program an Exec line starts, past an "env NAME=value ..." prefix; null when none.
    static QString programOf(const QStringList &execArguments);
    // One argument written so splitExec gives it back unchanged (raw value, escapes included).
    static QString quoteExecArgument(const QString &argument);

private:
    QMap<QString, QString> values_;
};

}  // namespace ov::host
