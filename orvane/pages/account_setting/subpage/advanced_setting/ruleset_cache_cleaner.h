#pragma once

#include <QString>
#include <QStringList>

namespace ov {

// What one clearing of the working directory did.
struct RulesetCacheClearing {
    QStringList deleted;  // names, in the order they went
    QString error;        // empty when every delete succeeded
    bool ok() const { return error.isEmpty(); }
};

// Deletes the core's cached rule sets and caches at the top level of the working directory:
// folders whose names end in "__MACOSX", "ruleset" or "ruleset_download" with their contents,
// and files whose names end in "cache.db". Entries are classified without following links, so
// a link stays whatever it points at, and nothing outside the directory is touched. Blocking:
// run it off the UI thread. Safe on any thread.
class RulesetCacheCleaner {
public:
    // A missing directory deletes nothing; the first failed delete ends the run.
    static RulesetCacheClearing clear(const QString &workingDir);
};

}  // namespace ov
