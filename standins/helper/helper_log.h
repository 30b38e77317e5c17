#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include "standins/helper/service_folder.h"

namespace ov::standins {

// The helper's log in its service folder, kept small whatever its callers do: once a write
// would take it past `maxSize`, the file becomes the one old copy ("<name>.1") and a new one
// starts. Qt's messages and the core's output go through it while it is installed.
class HelperLog {
public:
    static constexpr qint64 kDefaultMaxSize = 1024 * 1024;

    HelperLog(ServiceFolder folder, QString name, qint64 maxSize = kDefaultMaxSize);
    ~HelperLog();
    HelperLog(const HelperLog &) = delete;
    HelperLog &operator=(const HelperLog &) = delete;

    // Opens the log, never through a link. False when it cannot.
    bool open();
    void write(const QByteArray &text);

    // Qt's messages go here while this log lives; with `standardStreams` also whatever the
    // process writes to its standard output and error.
    void install(bool standardStreams);

    // Into the installed log, or to standard error when none is.
    static void append(const QByteArray &text);

    QString path() const { return folder_.filePath(name_); }
    QString oldCopyPath() const { return path() + QStringLiteral(".1"); }

private:
    bool reopen();

    ServiceFolder folder_;
    QString name_;
    qint64 maxSize_;
    QMutex mutex_;
    int fd_ = -1;
    qint64 size_ = 0;
    bool standardStreams_ = false;
    bool installed_ = false;
};

}  // namespace ov::standins
