#pragma once

namespace ov {

// Notifies every listener of every controller that views listen to, once (OVLogic::update with no
// ids): the views build again from their state, in the language now in force. UI thread only.
void updateEveryListenedLogic();

}  // namespace ov
