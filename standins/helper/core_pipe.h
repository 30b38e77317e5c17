#pragma once

#include <QString>

namespace ov::standins {

// The configuration pipe the helper hands the core, which runs as root: the user names it, so
// the user may swap any link on its path at any moment. It is opened by a path that goes
// through no link at all, and the core gets the very descriptor opened here.
class CorePipe {
public:
    // How the path is resolved: by the kernel in one step (openat2 with RESOLVE_NO_SYMLINKS),
    // falling back to the walk where the kernel is older; or folder by folder from "/", each
    // opened relative to the one before and never through a link.
    enum class Resolve { Kernel, Walk };

    // The named pipe at the absolute `path`, opened for reading without blocking; -1 unless no
    // component of the path is a link, the pipe belongs to the owner of its folder, and every
    // folder above that belongs to root or to the same user and can be written by nobody else
    // (a sticky folder such as /tmp aside).
    static int open(const QString &path, Resolve resolve = Resolve::Kernel);
};

}  // namespace ov::standins
