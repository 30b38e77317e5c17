#include "orvane/pages/account_setting/subpage/advanced_setting/ruleset_cache_cleaner.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace ov {

namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string &name, const char *suffix) {
    const std::string tail(suffix);
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

bool isCacheFolder(const std::string &name) {
    return endsWith(name, "__MACOSX") || endsWith(name, "ruleset") || endsWith(name, "ruleset_download");
}

QString describe(const fs::path &path, const std::error_code &error) {
    return QString::fromStdString(path.filename().string()) + QStringLiteral(": ") +
           QString::fromLocal8Bit(error.message().c_str());
}

}  // namespace

RulesetCacheClearing RulesetCacheCleaner::clear(const QString &workingDir) {
    RulesetCacheClearing result;
    std::error_code error;
    const fs::path root = fs::canonical(fs::path(workingDir.toStdString()), error);
    if (error || !fs::is_directory(root, error)) return result;
    fs::directory_iterator entries(root, error);
    if (error) {
        result.error = describe(root, error);
        return result;
    }
    // Listed first, deleted after: the listing is not changed under the iterator.
    std::vector<std::pair<fs::path, bool>> doomed;  // path, is a folder
    for (const fs::directory_entry &entry : entries) {
        const fs::path path = entry.path();
        // Only entries that sit right in the working directory itself.
        if (path.parent_path() != root) continue;
        // lstat: a link is neither a folder nor a file here.
        const fs::file_status status = fs::symlink_status(path, error);
        if (error) {
            result.error = describe(path, error);
            return result;
        }
        const std::string name = path.filename().string();
        if (fs::is_directory(status) && isCacheFolder(name)) doomed.emplace_back(path, true);
        if (fs::is_regular_file(status) && endsWith(name, "cache.db")) doomed.emplace_back(path, false);
    }
    for (const auto &[path, folder] : doomed) {
        // remove_all deletes links inside as links, never what they point at.
        if (folder) {
            fs::remove_all(path, error);
        } else {
            fs::remove(path, error);
        }
        if (error) {
            result.error = describe(path, error);
            return result;
        }
        result.deleted << QString::fromStdString(path.filename().string());
    }
    return result;
}

}  // namespace ov
