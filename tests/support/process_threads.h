#pragma once

#include <QDir>
#include <QFile>
#include <QMap>

#include <sys/types.h>

namespace ov::test {

// What /proc tells of one thread of this process.
struct ThreadStat {
    QByteArray name;   // the system's name of it (15 characters at most)
    qint64 ticks = 0;  // processor time spent so far, in clock ticks
    int nice = 0;
};

// Every thread of this process by its id.
inline QMap<pid_t, ThreadStat> processThreads() {
    QMap<pid_t, ThreadStat> threads;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly)) continue;  // ended meanwhile
        const QByteArray text = stat.readAll();
        // The name is in parentheses and may hold spaces and parentheses. The fields after it,
        // from the state on: utime and stime are the 14th and 15th fields of the line, nice the 19th.
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 17) continue;
        threads[pid_t(task.toInt())] = {text.mid(open + 1, close - open - 1),
                                        fields[11].toLongLong() + fields[12].toLongLong(), fields[16].toInt()};
    }
    return threads;
}

// Of the threads called `name`, the one that spent the most processor time since `before` was
// taken; 0 when none is called so.
inline pid_t busiestThreadSince(const QMap<pid_t, ThreadStat> &before, const QByteArray &name) {
    const QMap<pid_t, ThreadStat> now = processThreads();
    pid_t busiest = 0;
    qint64 most = -1;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (it->name != name) continue;
        const qint64 spent = it->ticks - before.value(it.key()).ticks;
        if (spent > most) {
            most = spent;
            busiest = it.key();
        }
    }
    return busiest;
}

}  // namespace ov::test
