#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace ov::host {

// The named pipe through which the core receives its configuration, so the configuration never
// lands in a regular file. Writing never waits without end: a core that never opens the pipe, or
// stops reading, only delays the writer until a time limit.
class ConfigPipe {
public:
    struct Timing {
        std::chrono::milliseconds openTimeout{10000};   // for a reader to open the pipe
        std::chrono::milliseconds stallTimeout{10000};  // for the reader to take more bytes
        std::chrono::milliseconds openRetry{20};        // between attempts to open
    };
    enum class WriteResult {
        Written,     // the reader took every byte, and the pipe was closed
        NoReader,    // nobody opened the pipe in time
        ReaderGone,  // the reader closed before taking everything
        Stalled,     // the reader stopped taking bytes, or never took those in the pipe
        Failed,      // no pipe at the path, or another error
    };

    // Removes whatever is at `path` (a link itself, never its target; a folder with its content)
    // and creates a named pipe that only the owner can read and write.
    static bool recreate(const QString &path);

    // Blocks the calling thread until the bytes are written or a limit passes. Never raises
    // SIGPIPE: the process ignores it from the first call on.
    static WriteResult write(const QString &path, const QByteArray &bytes, const Timing &timing);
};

}  // namespace ov::host
