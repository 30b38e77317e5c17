#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace ov::test {

// A fresh, empty HOME for one test; the previous one comes back afterwards.
struct TempHome {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("HOME");

    explicit TempHome(const QString &name = QStringLiteral("home")) {
        home = QDir(dir.path()).filePath(name);
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
    }
    ~TempHome() { qputenv("HOME", previous); }

    QString home;
    QString working() const { return QDir(home).filePath(QStringLiteral(".corvantis/Working")); }
    QString workingFile(const QString &name) const { return QDir(working()).filePath(name); }
};

}  // namespace ov::test
