/*
 * Keeps the declared preference keys, each once, in a list created on first use, whatever the
 * initialisation order.
 */
#include "orvane/utils/pref.h"

namespace ov {

namespace {

QStringList &keys() {
    static QStringList declared;
    return declared;
}

}  // namespace

const QStringList &declaredPreferenceKeys() { return keys(); }

void declarePreferenceKey(const QString &key) {
    if (!keys().contains(key)) keys().append(key);
}

}  // namespace ov
