/*
 * Prepares the node picker: the chosen country node is stored, its sub-nodes are sorted and the
 * focus goes back to the first row before the route is pushed, so a page built by that push finds
 * its data ready.
 */
#include "orvane/TV/selnode/tv_sel_node_logic.h"

#include <algorithm>

#include "orvane/pages/node_list/pinyin_keys.h"
#include "orvane/route/navigator.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"

namespace ov {

TvSelNodeLogic *TvSelNodeLogic::obtain() {
    return ControllerRegistry::shared().findOrPut<TvSelNodeLogic>([] { return std::make_unique<TvSelNodeLogic>(); });
}

void TvSelNodeLogic::setNode(const NodePtr &node) {
    countryNode = node;
    if (node) {
        // A stable sort keeps cities with equal initials in their present order.
        node->subNodes.modify([](NodeList &children) {
            std::stable_sort(children.begin(), children.end(), [](const NodePtr &a, const NodePtr &b) {
                return PinyinKeys::shortPinyin(a->city()) < PinyinKeys::shortPinyin(b->city());
            });
        });
    }
    // Must be reset before update, as listening pages read it when they rebuild.
    focusedIndex = 0;
    update();
}

void TvSelNodeLogic::open(const NodePtr &node) {
    obtain()->setNode(node);
    Routes::pushGuarded(Navigator::withId(Routes::kRootNavigatorId), Routes::tvSelNode);
}

}  // namespace ov

#include "moc_tv_sel_node_logic.cpp"
