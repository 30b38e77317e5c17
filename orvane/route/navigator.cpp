/*
 * Keeps a stack of page widgets and animates the moves between them. A push builds a record from
 * the name, appends it to routes_ and brings its page in; a pop moves the top record to leaving_
 * until its page is out. The closing work of a move, hiding covered pages and releasing records,
 * runs in a callback when the animation finishes, or at once when nothing is animated. Pushes and
 * pops first call finishTransition, so that callback has run before they read the stack.
 */
#include "orvane/route/navigator.h"

#include <QApplication>
#include <QHash>
#include <QVariantAnimation>

#include "orvane/route/route_parameters.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/widgets/fade_effect.h"

namespace ov {

namespace {
// One frame at 60 Hz, the animation timer's step.
constexpr std::chrono::milliseconds kFirstFrame(16);

// Holds guarded pointers, so an entry does not keep its navigator alive. A second navigator with
// the same id takes over the entry.
QHash<int, QPointer<Navigator>> &navigators() {
    static QHash<int, QPointer<Navigator>> byId;
    return byId;
}

bool slides(RouteTransition transition) {
    return transition == RouteTransition::SlideFromRight || transition == RouteTransition::SlideFadeFromRight;
}
bool fades(RouteTransition transition) {
    return transition == RouteTransition::SlideFadeFromRight || transition == RouteTransition::Fade;
}
}  // namespace

NavigatorSettings &NavigatorSettings::shared() {
    static NavigatorSettings settings;
    return settings;
}

QString RouteRecord::path() const { return RouteParameters::pathOf(name_); }

QCoro::Task<QVariant> RouteRecord::result(QPointer<RouteRecord> record) {
    if (!record) co_return QVariant();
    const QVariant value = co_await OnceResult::wait(record->ending_);
    co_return value;
}

Navigator::Navigator(int id, Resolver resolver, const QString &initialRoute, RouteTransition defaultTransition,
                     QWidget *parent)
    : QWidget(parent), id_(id), resolver_(std::move(resolver)), defaultTransition_(defaultTransition) {
    setObjectName(QStringLiteral("navigator%1").arg(id));
    // Registered before the first page is built, so code in that page's builder can already find
    // this navigator by its id.
    navigators().insert(id_, this);
    if (RouteRecord *record = build(initialRoute)) {
        routes_.append(record);
        record->page_->show();
    }
}

Navigator::~Navigator() {
    if (animation_) {
        // Disconnected first, so no handler of the animation runs while the records below are
        // being released.
        animation_->disconnect();
        delete animation_;
    }
    for (qsizetype i = routes_.size() - 1; i >= 0; --i) {
        if (routes_[i]) release(routes_[i], QVariant());
    }
    routes_.clear();
    // The callbacks that would have released these popped records are gone with the animation, so
    // it is done here.
    for (const QPointer<RouteRecord> &record : std::as_const(leaving_)) {
        if (record) release(record, QVariant());
    }
    // The entry may by now belong to a later navigator with the same id, which must stay findable.
    if (navigators().value(id_) == this) navigators().remove(id_);
}

Navigator *Navigator::withId(int id) { return navigators().value(id); }

RouteRecord *Navigator::build(const QString &name) {
    std::optional<RouteEntry> entry = resolver_ ? resolver_(RouteParameters::pathOf(name)) : std::nullopt;
    if (!entry || !entry->build) return nullptr;
    // Set after the name is resolved, so an unknown name leaves the current parameters alone, and
    // before the build, so the page can read its own while it is constructed.
    RouteParameters::setFromName(name);
    auto *record = new RouteRecord(name, *entry, this);
    QWidget *page = nullptr;
    {
        // The scope ends with this block: controllers registered later are not tied to the page
        // and are not removed with it.
        ControllerRegistry::Scope scope(ControllerRegistry::shared());
        page = entry->build();
        record->controllers_ = scope.types();
    }
    // A builder may return no page; a blank one takes its place, because the callers use page_
    // without testing it.
    if (!page) page = new QWidget;
    page->setParent(this);
    if (entry->opaque) page->setAutoFillBackground(true);
    page->setGeometry(rect());
    record->page_ = page;
    return record;
}

void Navigator::release(RouteRecord *record, const QVariant &result) {
    const std::vector<std::type_index> controllers = std::move(record->controllers_);
    record->controllers_.clear();
    // Whoever waits in RouteRecord::result gets this value. It has to be settled before the
    // record's destructor, which settles with an empty one.
    record->ending_.settle(result);
    // The focus leaves while the page is whole: the focus handlers of its widgets never run on a
    // page that is half destroyed.
    QWidget *focus = QApplication::focusWidget();
    if (focus && record->page_ && record->page_->isAncestorOf(focus)) focus->clearFocus();
    delete record->page_.data();
    // The page goes first: the controllers it used are deleted from the event loop afterwards.
    for (const std::type_index &type : controllers) ControllerRegistry::shared().remove(type);
    // The record outlives this call until the event loop deletes it, so guarded pointers to it do
    // not turn null at once.
    record->deleteLater();
}

RouteRecord *Navigator::push(const QString &name) {
    finishTransition();
    RouteRecord *record = build(name);
    if (!record) return nullptr;
    routes_.append(record);
    record->page_->show();
    record->page_->raise();
    emit currentRouteChanged(name);
    // The pages below stay visible while the new one moves over them; they are hidden only when it
    // has landed.
    animateIn(record, [this] { showOnlyVisibleRoutes(); });
    return record;
}

RouteRecord *Navigator::pushReplacement(const QString &name) {
    finishTransition();
    RouteRecord *record = build(name);
    if (!record) return nullptr;
    // The old top stays on the stack under the new page until the animation ends: a depth of 3
    // goes to 4 and back to 3.
    QPointer<RouteRecord> replaced = routes_.isEmpty() ? nullptr : routes_.last().data();
    routes_.append(record);
    record->page_->show();
    record->page_->raise();
    emit currentRouteChanged(name);
    animateIn(record, [this, replaced] {
        // Released only if it was still on the stack, so a record that has been taken off
        // elsewhere is not released twice.
        if (replaced && routes_.removeAll(replaced) > 0) release(replaced, QVariant());
        showOnlyVisibleRoutes();
    });
    return record;
}

void Navigator::pop(const QVariant &result) {
    // Must precede canPop: during a replacement of the only page the stack holds two records, and
    // just one after landing, which may not be popped.
    finishTransition();
    if (!canPop()) return;
    QPointer<RouteRecord> top = routes_.takeLast();
    // Shown before the top page starts to leave, since it may have been hidden and is uncovered by
    // the movement.
    if (routes_.last()) routes_.last()->page_->show();
    leaving_.append(top);
    emit currentRouteChanged(currentRoute());
    animateOut(top, [this, top, result] {
        leaving_.removeAll(top);
        // The result is delivered here, at the end of the exit animation, not when pop is called.
        if (top) release(top, result);
        showOnlyVisibleRoutes();
    });
}

void Navigator::popUntil(const QString &path) {
    finishTransition();
    qsizetype target = -1;
    // Searched from the top, so of several pages with the same path the nearest one is the target.
    for (qsizetype i = routes_.size() - 1; i >= 0; --i) {
        if (routes_[i] && routes_[i]->path() == path) {
            target = i;
            break;
        }
    }
    if (target < 0 || target == routes_.size() - 1) return;
    // The pages between leave at once; only the top one is seen leaving.
    while (routes_.size() > target + 2) {
        QPointer<RouteRecord> hidden = routes_.takeAt(target + 1);
        if (hidden) release(hidden, QVariant());
    }
    pop(QVariant());
}

QString Navigator::currentRoute() const {
    return routes_.isEmpty() || !routes_.last() ? QString() : routes_.last()->name();
}

QList<RouteRecord *> Navigator::routes() const {
    QList<RouteRecord *> list;
    for (const auto &record : routes_) {
        if (record) list.append(record);
    }
    return list;
}

QWidget *Navigator::currentPage() const {
    return routes_.isEmpty() || !routes_.last() ? nullptr : routes_.last()->page_.data();
}

void Navigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No layout manages the pages, so hidden ones are resized as well and fit when they are shown
    // again.
    for (const auto &record : std::as_const(routes_)) {
        if (record && record->page_) record->page_->setGeometry(rect());
    }
}

RouteTransition Navigator::transitionOf(const RouteRecord *record) const {
    const RouteTransition declared = record->entry_.transition;
    return declared == RouteTransition::Default ? defaultTransition_ : declared;
}

void Navigator::animateIn(RouteRecord *record, std::function<void()> done) { animate(record, true, std::move(done)); }

void Navigator::animateOut(RouteRecord *record, std::function<void()> done) { animate(record, false, std::move(done)); }

// Slides and/or fades a route's page in (from the right, from transparent) or out (the reverse).
void Navigator::animate(RouteRecord *record, bool entering, std::function<void()> done) {
    const std::chrono::milliseconds duration = NavigatorSettings::shared().transition;
    const RouteTransition transition = transitionOf(record);
    QPointer<QWidget> page = record->page_.data();
    // Without an animation the callback runs before animate returns, so push and pop leave a
    // settled stack behind them.
    if (duration <= std::chrono::milliseconds::zero() || !page || (!slides(transition) && !fades(transition))) {
        done();
        return;
    }
    FadeEffect *effect = nullptr;
    if (fades(transition)) {
        effect = new FadeEffect(page);
        if (entering) effect->setOpacity(0);
        page->setGraphicsEffect(effect);
    }
    const bool slide = slides(transition);
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(entering ? 0.0 : 1.0);
    animation->setEndValue(entering ? 1.0 : 0.0);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(entering ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // At width 800 and progress 0.25 the page stands at x = 600. The page is the context object:
    // when it is deleted the handler goes too, and with it the use of the effect the page owns.
    connect(animation, &QVariantAnimation::valueChanged, page, [this, page, effect, slide](const QVariant &value) {
        const double progress = value.toDouble();
        if (slide) page->move(qRound((1 - progress) * width()), 0);
        if (effect) effect->setOpacity(progress);
    });
    if (entering) {
        // Bound to the navigator rather than the page, so the callback still runs when the page
        // has been deleted meanwhile.
        connect(animation, &QVariantAnimation::finished, this, [page, done = std::move(done)] {
            if (page) {
                page->move(0, 0);
                // Removing the effect also deletes it, as the page owns it.
                page->setGraphicsEffect(nullptr);
            }
            done();
        });
        if (slide) page->move(width(), 0);
    } else {
        connect(animation, &QVariantAnimation::finished, this, std::move(done));
    }
    // Becomes null by itself once the stopped animation is deleted; isTransitioning relies on
    // that.
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // The frame at time zero shows nothing of an entering page: the first one drawn is a frame in.
    if (entering && duration > kFirstFrame) animation->setCurrentTime(int(kFirstFrame.count()));
}

void Navigator::finishTransition() {
    // A push or pop during a transition lands the running one first, so the stack is settled.
    if (animation_) animation_->setCurrentTime(animation_->totalDuration());
}

// Goes from the top down until an opaque page covers the rest. With opaque A and B under a
// non-opaque C, C and B are visible and A is hidden.
void Navigator::showOnlyVisibleRoutes() {
    bool covered = false;
    for (qsizetype i = routes_.size() - 1; i >= 0; --i) {
        RouteRecord *record = routes_[i];
        if (!record || !record->page_) continue;
        record->page_->setVisible(!covered);
        if (record->entry_.opaque) covered = true;
    }
}

}  // namespace ov

#include "moc_navigator.cpp"
