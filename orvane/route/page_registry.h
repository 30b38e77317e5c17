#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

namespace ov {

// Which page class each route name builds. Pages register themselves here (a
// PageRegistration in their source file); a name without a page builds a PlaceholderPage, so
// every route name resolves. UI thread only.
class PageRegistry {
public:
    using Factory = std::function<QWidget *()>;

    static PageRegistry &shared();

    // Makes `name` build `factory`'s page, replacing an earlier one.
    void add(const QString &name, Factory factory);
    bool contains(const QString &name) const { return factories_.contains(name); }
    // A new page for `name`; the placeholder when no page is registered under it.
    QWidget *build(const QString &name) const;

private:
    QHash<QString, Factory> factories_;
};

// Registers a page when the library is loaded: `static PageRegistration r("/x", [] { ... });`
struct PageRegistration {
    PageRegistration(const QString &name, PageRegistry::Factory factory) {
        PageRegistry::shared().add(name, std::move(factory));
    }
};

}  // namespace ov
