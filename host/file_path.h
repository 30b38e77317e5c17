#pragma once

#include <QString>

#include <optional>

namespace ov::host {

// Where the helper, the core and their data live. The two home folders are created (0700, with
// parents) each time they are asked for and found missing, so a user who deletes them gets them
// back at the next question.
namespace FilePath {

// ~/.corvantis
QString homeRootDirectory();
// ~/.corvantis/Working: helper, core, configuration pipe, rule-set and ui folders.
QString homeWorkingDirectory();

// The application group's shared folder; looked up once per process. Absent without a home.
std::optional<QString> groupContainer();
// groupContainer/Library/Caches/Working; never created. Empty when there is no container.
QString workingDirectory();

// Creates `path` and its missing parents with mode 0700. A folder of the user's already at `path`
// is put back to 0700; anything else there (a link, a file) is left as it is. On failure writes
// "create dir error ..." and returns false.
bool ensurePrivateFolder(const QString &path);

// One of our libraries: beside the executable (a build tree), else in ../lib/corvantis-vpn
// (installed).
QString libraryBesideApp(const QString &fileName);
// The same for an executable in `folder` (before the QApplication exists).
QString libraryBeside(const QString &folder, const QString &fileName);

}  // namespace FilePath

}  // namespace ov::host
