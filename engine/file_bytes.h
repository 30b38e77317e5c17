#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

#include "engine/engine_export.h"

namespace ov::engine {

// Bytes shared read-only: a file mapped into memory, or a byte array. A mapping is no copy and
// takes no memory of its own: reading through it faults in the page cache's pages, far cheaper
// than fresh ones for files of tens of megabytes. The file must not be changed in place while it
// is mapped (replaced by a rename or removed, the mapping stays whole): the preference file
// writes each value file once, under a new name.
class OV_ENGINE_EXPORT FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // The file's bytes; none, with the reason in `error`, when it cannot be opened or mapped.
    static std::optional<FileBytes> map(const QString &path, QString *error = nullptr);

    QByteArrayView view() const;
    qsizetype size() const { return view().size(); }
    bool isEmpty() const { return size() == 0; }

private:
    struct Mapping;
    std::shared_ptr<const Mapping> mapping_;
    QByteArray bytes_;
};

}  // namespace ov::engine
