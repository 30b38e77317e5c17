#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>

namespace ov::ConversionNodeList {

// The fields of a node the conversion script reads (orvane/assets/sbin/convert.js).
inline constexpr const char *kScriptFields[] = {"area", "country", "ip", "port"};

// The node list as the conversion script is handed it: each node with only the fields the
// script reads, in list order, as compact JSON text. The script reads the same values from it
// as from the whole list and parses a fraction of the text. `json` stays as it is when the
// script's own parse could differ from ours: it is no JSON list (`list` is none), or a string
// holds what JSON.parse refuses (a raw control character, an unknown escape).
// `list` is `json` parsed. Safe on any thread.
QString of(const QString &json, const std::optional<QJsonArray> &list);

}  // namespace ov::ConversionNodeList
