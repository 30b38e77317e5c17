#pragma once

#include <QVariant>

namespace ov::ReplyMap {

// The value with every map turned into a map of text keys, nested maps and list elements
// alike; keys that are not texts take their text form ("1", "true", "null"). Other values stay.
QVariant withTextKeys(const QVariant &value);

// Whether a reply's code is the number 200; the text "200" does not count.
bool isNumber200(const QVariant &code);

}  // namespace ov::ReplyMap
