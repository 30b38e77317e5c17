#pragma once

#include <QCoro/QCoroTask>

#include "orvane/utils/pref.h"
#include "orvane/utils/preference_store.h"
#include "orvane/utils/prefs.h"
#include "orvane/utils/sp_util.h"

namespace ov::test {

// Removes every preference declared in orvane/utils/prefs.h from the App's store, so each reads
// as its default again, and waits until the file holds that. Keys built from a family (a user
// or notice id) are left alone.
inline void resetToDefaults() {
    QCoro::waitFor(SpUtil::getInstance());
    engine::PreferenceFile &file = PreferenceStore::shared().file();
    for (const QString &key : declaredPreferenceKeys()) file.remove(key);
    QCoro::waitFor(file.waitSaved());
}

}  // namespace ov::test
