/*
 * Each setter stores first and emits after, so a slot reading back sees the new value; an
 * unchanged mode or offset emits nothing, while a list is announced on every call, uncompared.
 */
#include "orvane/pages/node_list/node_list_state.h"

namespace ov {

void NodeListState::setModeIndex(int index) {
    if (modeIndex_ == index) return;
    modeIndex_ = index;
    emit modeIndexChanged();
}

void NodeListState::setScrollOffset(double offset) {
    if (scrollOffset_ == offset) return;
    scrollOffset_ = offset;
    emit scrollOffsetChanged();
}

void NodeListState::setAreaList(NodeList list) {
    areaList_ = std::move(list);
    emit areaListChanged();
}

void NodeListState::setCountryList(NodeList list) {
    countryList_ = std::move(list);
    emit countryListChanged();
}

}  // namespace ov

#include "moc_node_list_state.cpp"
