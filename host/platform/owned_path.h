#pragma once

#include <QString>

namespace ov::host {

// Whether a program can be changed by nobody but `owner`: the file itself (a regular file, no
// link) and every folder on its resolved path belong to `owner` and are writable by no one else
// (a sticky folder such as /tmp above it aside, where nobody may rename what is not theirs).
// pkexec runs only such a program.
class OwnedPath {
public:
    static bool isProgramOf(const QString &path, uint owner);
};

}  // namespace ov::host
