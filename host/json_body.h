#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace ov::host::JsonBody {

// The compact JSON text of `map`, or nothing when a value has no JSON form (a number that is not
// finite, a byte list, a kind JSON lacks): such a value is never quietly sent as null.
std::optional<QByteArray> encode(const QVariantMap &map);

}  // namespace ov::host::JsonBody
