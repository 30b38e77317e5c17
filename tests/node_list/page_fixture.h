#pragma once

#include <QScrollBar>
#include <QTest>

#include "node_list_fixture.h"
#include "orvane/pages/node_list/node_list_page.h"
#include "orvane/pages/node_list/node_rows_model.h"
#include "orvane/pages/node_list/slider_switch.h"
#include "orvane/utils/controller_registry.h"

namespace ov::test {

// Three areas of Chinese names, a free node, customized nodes and a favourite.
inline QList<NodeModel> pageNodes() {
    return {
        node("亚洲", "JP", "日本", "东京 01", "1.2.3.4_trojan_443"),
        node("亚洲", "JP", "日本", "大阪 01", "1.2.3.5_trojan_443"),
        node("亚洲", "HK", "香港", "香港 01", "1.2.4.1_vless_443"),
        node("欧洲", "DE", "德国", "法兰克福 01", "5.6.7.8_vless_8443"),
        node("欧洲", "GB", "英国", "伦敦 01", "5.6.7.9_vless_8443"),
        node("北美", "US", "美国", "洛杉矶 01", "9.9.9.1_ss_8388"),
        node("北美", "US", "美国", "免费 美国", "9.9.9.2_ss_8388", "1"),
        node("亚洲", "KR", "韩国", "首尔 专线", "7.7.7.7_anytls_443_kr", "0", "4"),
    };
}

// The real page over a controller with scripted services, in a window of the page's width.
class NodeListPageTest : public NodeListTest {
protected:
    void SetUp() override {
        NodeListTest::SetUp();
        live = ControllerRegistry::shared().put(std::move(logic));
    }
    void TearDown() override {
        delete page;
        ControllerRegistry::shared().remove<NodeListLogic>();
        ASSERT_TRUE(waitSettled());
        NodeListTest::TearDown();
    }

    void load(const QList<NodeModel> &nodes = pageNodes()) {
        live->setAllNodes(nodes);
        live->nodeSortByCountry(live->allNodes());
    }
    void open(int width = 481, int height = 600) {
        page = new NodeListPage;
        page->resize(width, height);
        page->show();
        ASSERT_TRUE(waitSettled());  // the page's first build and layout
    }
    // Forty Tokyo nodes, their area and country open: a list taller than the page.
    void openLongList() {
        QList<NodeModel> many;
        for (int i = 0; i < 40; ++i) {
            const QString city = QStringLiteral("东京 %1").arg(i, 2, 10, QChar(u'0'));
            many << node("亚洲", "JP", "日本", city.toUtf8().constData(), QString("1.1.1.%1_x_1").arg(i).toUtf8().constData());
        }
        load(many);
        live->state().areaExpanded[QString::fromUtf8("亚洲")] = true;
        live->state().countryExpanded["JP"] = true;
        open();
    }
    NodeRowsModel &rows() { return page->rowsModel(); }
    // The first row of `kind` whose text is `text` (any text when empty); -1 when none.
    int find(NodeRow::Kind kind, const QString &text = {}) {
        for (int i = 0; i < rows().rowCount(); ++i) {
            const QModelIndex index = rows().index(i);
            if (rows().data(index, NodeRowsModel::KindRole).toInt() != int(kind)) continue;
            if (text.isEmpty() || rows().data(index, Qt::DisplayRole).toString() == text) return i;
        }
        return -1;
    }
    int count(NodeRow::Kind kind) {
        int n = 0;
        for (const NodeRow &row : rows().rows()) n += row.kind == kind;
        return n;
    }
    // Clicks the middle of a row, or `at` inside it, with the mouse.
    void click(int row, std::optional<QPoint> at = std::nullopt) {
        ASSERT_GE(row, 0);
        NodeListView *view = page->listView();
        view->scrollTo(rows().index(row), QAbstractItemView::PositionAtCenter);
        ASSERT_TRUE(waitSettled());
        const QRect rect = view->rowRect(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at ? rect.topLeft() + *at : rect.center());
        ASSERT_TRUE(waitSettled());
    }

    NodeListLogic *live = nullptr;
    NodeListPage *page = nullptr;
};

}  // namespace ov::test
