/*
 * Maps route names to page factories and builds a new page on request; an unknown name, an empty
 * factory or a factory returning null gives a PlaceholderPage.
 */
#include "orvane/route/page_registry.h"

#include "orvane/route/placeholder_page.h"

namespace ov {

PageRegistry &PageRegistry::shared() {
    // Created on first use, so registrations made during static initialisation find it ready.
    static PageRegistry registry;
    return registry;
}

void PageRegistry::add(const QString &name, Factory factory) { factories_.insert(name, std::move(factory)); }

QWidget *PageRegistry::build(const QString &name) const {
    const auto it = factories_.constFind(name);
    if (it != factories_.constEnd() && *it) {
        if (QWidget *page = (*it)()) return page;
    }
    return new PlaceholderPage(name);
}

}  // namespace ov
