#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <typeindex>
#include <vector>

#include "orvane/route/navigator_host.h"
#include "orvane/route/route_entry.h"
#include "orvane/utils/once_result.h"

class QVariantAnimation;

namespace ov {

// Transition timings of the navigators; tests set 0 (no animation).
struct NavigatorSettings {
    std::chrono::milliseconds transition{300};

    static NavigatorSettings &shared();
};

// One page on a navigator's stack: its requested name (query included), its entry and page, and
// the controllers registered while the page was built, which go with it.
class RouteRecord : public QObject {
    Q_OBJECT

public:
    const QString &name() const { return name_; }
    // The name without its query.
    QString path() const;
    const RouteEntry &entry() const { return entry_; }
    QWidget *page() const { return page_; }

    // Completes with the result the route is popped with; none when it is already gone, is
    // removed without a result or goes with its navigator.
    static QCoro::Task<QVariant> result(QPointer<RouteRecord> record);

private:
    friend class Navigator;
    RouteRecord(QString name, RouteEntry entry, QObject *parent) : QObject(parent), name_(std::move(name)), entry_(std::move(entry)) {}
    ~RouteRecord() override { ending_.settle(QVariant()); }

    QString name_;
    RouteEntry entry_;
    QPointer<QWidget> page_;
    std::vector<std::type_index> controllers_;
    OnceResult ending_;
};

// A stack of named pages in one widget, the top one on screen. Names are resolved to entries
// when pushed; every generated route sets the route parameters from its name's query. Popping
// removes the page and releases the controllers registered while it was built. A navigator with
// an id can be found by it while it lives. UI thread only.
class Navigator : public QWidget, public NavigatorHost {
    Q_OBJECT

public:
    // The entry for a name (query removed); none for an unknown name.
    using Resolver = std::function<std::optional<RouteEntry>(const QString &path)>;

    // Builds `initialRoute` at once. `defaultTransition` applies to entries that declare none.
    Navigator(int id, Resolver resolver, const QString &initialRoute, RouteTransition defaultTransition,
              QWidget *parent = nullptr);
    ~Navigator() override;

    // The living navigator with `id`; nullptr when none.
    static Navigator *withId(int id);
    int id() const { return id_; }

    // Pushes the page `name`; nullptr (and nothing shown) for an unknown name.
    RouteRecord *push(const QString &name);
    // Pushes `name` and removes the page under it once it is on screen.
    RouteRecord *pushReplacement(const QString &name);
    // Removes the top page with `result`; never the last one.
    void pop(const QVariant &result);
    // Pops until the top page's path is `path`; nothing when no page has it.
    void popUntil(const QString &path);

    bool canPop() const override { return routes_.size() > 1; }
    void pop() override { pop(QVariant()); }

    // The name of the top page; empty when none.
    QString currentRoute() const;
    int depth() const { return int(routes_.size()); }
    QList<RouteRecord *> routes() const;
    QWidget *currentPage() const;
    // True while a page slides in or out.
    bool isTransitioning() const { return !animation_.isNull(); }

signals:
    void currentRouteChanged(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RouteRecord *build(const QString &name);
    void release(RouteRecord *record, const QVariant &result);
    void animateIn(RouteRecord *record, std::function<void()> done);
    void animateOut(RouteRecord *record, std::function<void()> done);
    void animate(RouteRecord *record, bool entering, std::function<void()> done);
    void finishTransition();
    void showOnlyVisibleRoutes();
    RouteTransition transitionOf(const RouteRecord *record) const;

    int id_;
    Resolver resolver_;
    RouteTransition defaultTransition_;
    QList<QPointer<RouteRecord>> routes_;
    QList<QPointer<RouteRecord>> leaving_;  // popped, still sliding out
    QPointer<QVariantAnimation> animation_;
};

}  // namespace ov
