/*
 * Runs one pop-up layer from opening to deletion. The constructor adopts the content and stretches
 * the layer over the root widget; open() places the content, shows the layer and fades it in.
 * Resizes and layout requests lead back to placeContent(), so the content follows both the window
 * and its own size. Esc is only reported through backRequested(), while close() hands back the
 * focus, runs the callback, delivers the result and fades out before deletion. Both fades go
 * through fadeTo(), which runs one animation at a time.
 */
#include "orvane/route/overlay_entry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

#include "orvane/widgets/fade_effect.h"

namespace ov {

OverlaySettings &OverlaySettings::shared() {
    static OverlaySettings settings;
    return settings;
}

OverlayEntry::OverlayEntry(Kind kind, QWidget *content, const OverlayPlacement &placement, QWidget *root)
    : QWidget(root), kind_(kind), content_(content), placement_(placement) {
    setObjectName(kind == Kind::Dialog ? QStringLiteral("overlayDialog")
                  : kind == Kind::Loading ? QStringLiteral("overlayLoading")
                                          : QStringLiteral("overlayToast"));
    if (kind == Kind::Toast) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    } else {
        setFocusPolicy(Qt::StrongFocus);
    }
    // The content becomes a child of the layer and is deleted with it.
    content->setParent(this);
    // The content can change its size (a text, an image that arrived): place it again.
    content->installEventFilter(this);
    // Nothing lays out the layer inside the root, so it takes the root's size here and follows
    // later resizes through the event filter.
    setGeometry(root->rect());
    root->installEventFilter(this);
    hide();
}

OverlayEntry::~OverlayEntry() {
    // Stopping a fade halfway does not emit finished(), so its `done` callback does not run on a
    // layer being destroyed.
    if (fade_) fade_->stop();
    // A layer taken down with its window never closed: whoever waits for it goes on.
    ending_.settle(QVariant());
}

void OverlayEntry::open(std::chrono::milliseconds fade) {
    placeContent();
    // Remembered before show(), because showing the content may already move the focus. close()
    // gives it back.
    if (kind_ != Kind::Toast) previousFocus_ = QApplication::focusWidget();
    show();
    raise();
    // Content that gave the focus to one of its fields as it showed keeps it.
    if (kind_ != Kind::Toast && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    if (fade > std::chrono::milliseconds::zero()) fadeTo(1.0, fade, {});
}

void OverlayEntry::close(const QVariant &result, std::chrono::milliseconds fade) {
    if (closing_) return;
    // Set before any outside code runs, so a callback or slot that calls close() again returns at
    // once.
    closing_ = true;
    result_ = result;
    // A closing layer lets clicks through to whatever is under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The focus goes back only if it is still inside this layer; a widget elsewhere that took it
    // meanwhile keeps it. The QPointer is null if the earlier widget has been deleted.
    if (hasFocus() || isAncestorOf(QApplication::focusWidget())) {
        clearFocus();
        if (previousFocus_) previousFocus_->setFocus(Qt::OtherFocusReason);
    }
    QPointer<OverlayEntry> self(this);
    // Moved into a local, the callback and what it captured stay alive while it runs, even if it
    // deletes the layer. That is also why `self` is checked before any member is used again.
    if (auto dismiss = std::move(onDismiss)) dismiss();
    if (!self) return;
    ending_.settle(result_);
    emit closed(result_);
    if (!self) return;
    if (fade > std::chrono::milliseconds::zero() && isVisible()) {
        fadeTo(0.0, fade, [self] {
            if (self) self->deleteLater();
        });
    } else {
        hide();
        // Deferred deletion matters because close() can be called from the layer's own
        // mousePressEvent(), which is still on the stack.
        deleteLater();
    }
}

OverlayEntry *OverlayEntry::enclosing(const QWidget *widget) {
    // The search starts at the parent, so passing a layer itself finds a layer around it, not that
    // same one.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *entry = qobject_cast<OverlayEntry *>(w)) return entry;
    }
    return nullptr;
}

QCoro::Task<QVariant> OverlayEntry::closedResult(QPointer<OverlayEntry> entry) {
    // A layer already closing has its result stored, so there is nothing to wait for. Otherwise
    // the wait ends in close() or, with an empty value, in the destructor. The entry is not
    // touched after the wait, since it may be gone by then.
    if (!entry) co_return QVariant();
    if (entry->isClosing()) co_return entry->result();
    const QVariant result = co_await OnceResult::wait(entry->ending_);
    co_return result;
}

bool OverlayEntry::event(QEvent *event) {
    // Esc may reach the layer through a child that did not use it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && kind_ != Kind::Toast) {
            // Accepting the override makes Qt deliver Esc as an ordinary key press instead of
            // triggering a shortcut, so it arrives in keyPressEvent().
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool OverlayEntry::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The new geometry triggers resizeEvent(), which places the content again.
        setGeometry(parentWidget()->rect());
    } else if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayEntry::paintEvent(QPaintEvent *) {
    if (barrierColor.alpha() == 0) return;
    QPainter painter(this);
    painter.fillRect(rect(), barrierColor);
}

void OverlayEntry::mousePressEvent(QMouseEvent *event) {
    event->accept();  // the pages under a dialog or the loading box get nothing
    if (closing_ || !barrierDismissible) return;
    // Presses the content's widgets ignore travel up to this handler, so a click inside the
    // content must be told apart from one on the barrier.
    if (content_ && content_->geometry().contains(event->position().toPoint())) return;
    // Called without a fade, so a click on the barrier removes the layer at once.
    close();
}

void OverlayEntry::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && kind_ != Kind::Toast) {
        event->accept();
        emit backRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayEntry::resizeEvent(QResizeEvent *) { placeContent(); }

// Works out the content's rectangle from the placement. In an 800 by 600 layer with margins of 20,
// the space is 760 by 560; centred content that hints 300 by 200 lands at (250, 200).
void OverlayEntry::placeContent() {
    if (!content_) return;
    const QRect space = rect().marginsRemoved(placement_.margins);
    QSize size;
    switch (placement_.size) {
    case OverlayPlacement::Size::Fill:
        content_->setGeometry(space);
        return;
    case OverlayPlacement::Size::FullWidth:
        size.setWidth(space.width());
        break;
    case OverlayPlacement::Size::Content:
        // The hint is first held within the content's own limits and then cut to the space: a hint
        // of 900 in a space of 760 gives 760.
        size.setWidth(std::min(space.width(), std::clamp(content_->sizeHint().width(), content_->minimumWidth(),
                                                         content_->maximumWidth())));
        break;
    }
    // The width has to be settled first, as wrapped text gets taller when narrower. A negative
    // answer falls back to the size hint.
    int height = content_->hasHeightForWidth() ? content_->heightForWidth(size.width()) : -1;
    if (height < 0) height = content_->sizeHint().height();
    size.setHeight(std::min(space.height(), height));
    content_->setGeometry(QStyle::alignedRect(layoutDirection(), placement_.alignment, size, space));
}

void OverlayEntry::fadeTo(double opacity, std::chrono::milliseconds duration, std::function<void()> done) {
    if (!opacity_) {
        opacity_ = new FadeEffect(this);
        // A new effect starts at the opposite end: 0 for a fade in, 1 for a fade out, because a
        // fully shown layer carries no effect.
        opacity_->setOpacity(opacity > 0 ? 0.0 : 1.0);
        setGraphicsEffect(opacity_);
    }
    if (fade_) fade_->stop();
    auto *animation = new QVariantAnimation(this);
    fade_ = animation;
    // Starts from the present opacity, so closing a layer that has only reached 0.4 fades from 0.4
    // down to 0 without a jump.
    animation->setStartValue(opacity_->opacity());
    animation->setEndValue(opacity);
    animation->setDuration(int(duration.count()));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { opacity_->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, done = std::move(done)] {
        // A fully shown layer draws without the effect, which would otherwise cache it.
        if (opacity_->opacity() >= 1.0) {
            // Qt deletes the installed effect here, so the pointer must be cleared for the next
            // fade to create a new one.
            setGraphicsEffect(nullptr);
            opacity_ = nullptr;
        }
        if (done) done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace ov

#include "moc_overlay_entry.cpp"
