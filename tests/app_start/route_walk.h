#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QWidget>

#include <typeindex>
#include <vector>

#include "orvane/route/page_registry.h"
#include "orvane/route/placeholder_page.h"
#include "orvane/utils/controller_registry.h"

namespace ov::test {

// Builds the page of every entry as the running application would and fails on a name without a
// registered page or one that builds the placeholder. The controllers a page made go with it.
inline void expectEveryRouteBuildsItsOwnPage(const QList<RouteEntry> &entries) {
    for (const RouteEntry &entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        if (entry.name != QLatin1String("/")) {
            EXPECT_TRUE(PageRegistry::shared().contains(entry.name));
        }
        std::vector<std::type_index> controllers;
        QWidget *page = nullptr;
        {
            ControllerRegistry::Scope scope(ControllerRegistry::shared());
            page = entry.build();
            controllers = scope.types();
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(qobject_cast<PlaceholderPage *>(page), nullptr);
        delete page;
        for (const std::type_index &type : controllers) ControllerRegistry::shared().remove(type);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace ov::test
