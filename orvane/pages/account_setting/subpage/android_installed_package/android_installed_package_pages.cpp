/*
 * Builds the sectioned package list and its search page over one logic object found through the
 * registry. The first page to open creates and starts that object, and a page that finds one
 * registered only borrows it. A tap on a row goes to onChanged(), and the update that follows
 * comes back through listen(): ticks change in place, the list is rebuilt only when its packages
 * differ, and the search results are rebuilt on each update. Page content is made inside a theme
 * builder's callback, so colours are read from the current tokens whenever it is made.
 */
#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/account_setting/subpage/android_installed_package/android_installed_package_logic.h"
#include "orvane/pages/account_setting/subpage/rule_list/list_card.h"
#include "orvane/pages/account_setting/subpage/rule_list/tick_mark.h"
#include "orvane/pages/account_setting/widgets/text_edit.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/app_back_button.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/flat_text_button.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/widgets/plain_label.h"
#include "orvane/widgets/tap_area.h"

namespace ov {

namespace {

const PageRegistration androidInstalledPackageListRegistration(Routes::androidInstalledPackage,
                                                               [] { return new AndroidInstalledPackagePage; });
const PageRegistration androidInstalledPackageSearchRegistration(Routes::androidInstalledPackageSearch,
                                                                 [] { return new AndroidInstalledPackagePageSearch; });

// In design units, turned into widget sizes by du() where they are used.
constexpr int kIconSide = 40;
constexpr int kRowHeight = 64;
constexpr int kHeaderHeight = 36;

// The style has to carry a colour, since it is dereferenced without a check.
QLabel *textLabel(const QString &text, const OVTextStyle &style, QWidget *parent) {
    auto *label = new PlainLabel(text, parent);
    label->setFont(style.font(label->font()));
    setTextColour(label, *style.color);
    return label;
}

// Holds what `make` returns and makes it again on rebuild().
class RebuildingBox : public QWidget {
public:
    // make_ already runs inside this constructor, so whatever it captures must be ready before the
    // box is created.
    RebuildingBox(std::function<QWidget *()> make, QWidget *parent) : QWidget(parent), make_(std::move(make)) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }
    // The old content is destroyed before the new one is made, so a caller that needs something
    // from it, such as a scroll position, must read it first. Destroying the widget also takes it
    // out of the layout, and the QPointer turns null if the content was deleted elsewhere.
    void rebuild() {
        delete shown_;
        shown_ = make_();
        layout()->addWidget(shown_);
    }
    QWidget *shown() const { return shown_; }

private:
    std::function<QWidget *()> make_;
    QPointer<QWidget> shown_;
};

// The package's icon, or an empty space as wide when it has none.
class PackageIcon : public QWidget {
public:
    PackageIcon(const std::optional<QByteArray> &data, QWidget *parent) : QWidget(parent) {
        setFixedSize(du(kIconSide), du(kIconSide));
        // Bytes that do not decode give a null image, which paints nothing. The fixed size above
        // still holds the place, so the names stay aligned.
        if (data) image_ = QImage::fromData(*data);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (image_.isNull()) return;
        QPainter painter(this);
        // Icons are usually scaled to fit: the 198 pixel defaults go into a square of 40 units,
        // which would look jagged without smoothing.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), image_);
    }

private:
    QImage image_;
};

// A section header on the page's background.
QWidget *sectionHeader(const QString &text, QWidget *parent) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *header = textLabel(text, {tokens.color_text_8(), double(sp(13)), 500, {}, {}}, parent);
    header->setFixedHeight(du(kHeaderHeight));
    header->setContentsMargins(du(20), 0, du(20), 0);
    // The pinned copy of a header lies over the scrolling rows, which would show through without
    // an opaque fill.
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, tokens.color_bg_2());
    header->setPalette(palette);
    return header;
}

// A scroll area whose section headers stay pinned at the top while their section scrolls,
// pushed up by the next header.
class PinnedSections : public QScrollArea {
public:
    explicit PinnedSections(QWidget *parent) : QScrollArea(parent) {
        content_ = new QWidget;
        column_ = new QVBoxLayout(content_);
        column_->setContentsMargins(0, 0, 0, du(16));
        column_->setSpacing(0);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(content_);
        // setWidget() switches the content's background fill on, so this has to come after it for
        // the page's own background to show.
        content_->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placePinned(); });
        useThinScrollBar(this);
    }

    // Adds the header twice: one scrolls with the content, the other is a hidden copy that
    // placePinned() shows at the top. Sections must be added from top to bottom, because each one
    // ends where the next header begins, and finish() comes after the last.
    void addSection(QWidget *header, const QString &text, const QList<QWidget *> &rows) {
        column_->addWidget(header);
        auto *card = new ListCard(du(12), content_);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, du(2), 0, du(2));
        cardColumn->setSpacing(0);
        for (QWidget *row : rows) cardColumn->addWidget(row);
        auto *inset = new QHBoxLayout;
        inset->setContentsMargins(du(16), 0, du(16), 0);
        inset->addWidget(card);
        // With no rows the card's own margins would still draw an empty strip, so only the header
        // remains.
        card->setVisible(!rows.isEmpty());
        column_->addLayout(inset);
        // A child of the viewport, not of the content, so scrolling does not move it.
        auto *pinned = sectionHeader(text, viewport());
        pinned->setObjectName(header->objectName() + QStringLiteral("Pinned"));
        pinned->hide();
        sections_.append(Section{header, pinned});
    }
    // The stretch takes up spare height, so short sections keep to the top instead of spreading
    // out.
    void finish() { column_->addStretch(1); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        // A resize changes the viewport's width and can move the headers without changing the
        // scroll value, so the scroll bar's signal alone would miss it.
        placePinned();
    }

private:
    struct Section {
        QWidget *header;
        QWidget *pinned;
    };

    void placePinned() {
        const int top = verticalScrollBar()->value();
        for (int i = 0; i < sections_.size(); ++i) {
            const Section &section = sections_.at(i);
            const int y = section.header->y();
            // The last section has no header after it, so it ends at the bottom of the content.
            const int nextY = i + 1 < sections_.size() ? sections_.at(i + 1).header->y() : content_->height();
            // Both comparisons are strict: when a header sits exactly at the top, the real one is
            // visible and no copy is needed. The ranges do not overlap, so at most one section is
            // pinned at a time.
            const bool pin = top > y && top < nextY;
            section.pinned->setVisible(pin);
            if (!pin) continue;
            const int h = section.header->height();
            // With du() at 1 and two rows in the first section, the next header is at 36 + 2 + 128
            // + 2 = 168. At scroll 100 the offset is min(0, 168 - 100 - 36 = 32) = 0, so the copy
            // rests at the top. At scroll 150 it is -18, so the next header has pushed it up by
            // 18.
            section.pinned->setGeometry(0, std::min(0, nextY - top - h), viewport()->width(), h);
            // Keeps the copy above the content widget, which is its sibling in the viewport.
            section.pinned->raise();
        }
    }

    QWidget *content_;
    QVBoxLayout *column_;
    QList<Section> sections_;
};

}  // namespace

AndroidInstalledPackagePageBase::AndroidInstalledPackagePageBase(QWidget *parent) : QWidget(parent) {
    ControllerRegistry &registry = ControllerRegistry::shared();
    logic_ = registry.find<AndroidInstalledPackageLogic>();
    if (!logic_) {
        // The page is the parent, so the logic dies with the page that created it. Other pages may
        // outlive it, which is why closures here hold it by QPointer.
        auto *logic = new AndroidInstalledPackageLogic(this);
        registry.putIfAbsent(logic);
        logic->onInit();
        logic_ = logic;
        owns_ = true;
        QPointer<AndroidInstalledPackageLogic> ready(logic);
        // Loading waits for the event loop, by which time the derived constructor has built its
        // views and they are listening. Started directly, an early update could pass before
        // anything heard it.
        QTimer::singleShot(0, logic, [ready] {
            if (ready) startDetached(ready->onReady(), "list the installed packages");
        });
    }
}

AndroidInstalledPackagePageBase::~AndroidInstalledPackagePageBase() {
    // A page that borrowed the logic leaves it running for its owner.
    if (!owns_ || !logic_) return;
    logic_->onClose();
    // The logic is a child of this page and is deleted only after this body, so it must leave the
    // registry now. The comparison avoids removing a different instance registered under the same
    // type.
    if (ControllerRegistry::shared().find<AndroidInstalledPackageLogic>() == logic_)
        ControllerRegistry::shared().remove<AndroidInstalledPackageLogic>();
}

void AndroidInstalledPackagePageBase::paintEvent(QPaintEvent *) {
    // Tokens are read at each paint, so a plain update() is enough to show the background in a new
    // theme.
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

// Returns a row without a parent, which the layout it is added to adopts. The closures copy the
// package id rather than refer to the record, because a refresh can replace the list while the row
// still exists.
QWidget *AndroidInstalledPackagePageBase::packageRow(const InstalledAppRecord &record, const QString &name) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPointer<AndroidInstalledPackageLogic> logic(logic_);
    const auto ticked = [logic, id = record.packageName] { return logic && logic->disabledPackages().contains(id); };
    auto *row = new TapArea([logic, id = record.packageName, ticked] {
        // The tick is read at the moment of the tap, not when the row was built, so a change made
        // from another row of the same package is toggled correctly.
        if (logic) startDetached(logic->onChanged(id, !ticked()), "tick a package");
    });
    row->setObjectName(name);
    row->setFixedHeight(du(kRowHeight));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(du(14), 0, du(16), 0);
    line->setSpacing(du(12));
    line->addWidget(new PackageIcon(record.icon, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(du(2));
    texts->addStretch(1);
    QLabel *title = textLabel(record.name, {tokens.color_text_1(), double(sp(15)), 500, {}, {}}, row);
    title->setObjectName(QStringLiteral("packageName"));
    texts->addWidget(title);
    QLabel *id = textLabel(record.packageName, {tokens.color_text_8(), double(sp(12)), 400, {}, {}}, row);
    id->setObjectName(QStringLiteral("packageId"));
    texts->addWidget(id);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    auto *tick = new TickMark(ticked(), du(22), row);
    tick->setObjectName(QStringLiteral("packageTick"));
    line->addWidget(tick);
    // A tap changes the tick in place, here and on the other page's row of the same package.
    if (logic_) logic_->listen(tick, AndroidInstalledPackageLogic::kListUpdate, [tick, ticked] { tick->setTicked(ticked()); });
    return row;
}

AndroidInstalledPackagePage::AndroidInstalledPackagePage(QWidget *parent) : AndroidInstalledPackagePageBase(parent) {
    setObjectName(QStringLiteral("androidInstalledPackagePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        // The background is painted by the page itself, outside the content being replaced, so it
        // needs its own repaint.
        update();
        return makeContent();
    }, this));
}

QWidget *AndroidInstalledPackagePage::makeContent() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new PageTitleBar(S::current().per_app_proxy(), false, content);
    auto *search = new FlatTextButton(AndroidInstalledPackageLogic::kSearchAction, tokens.color_text_1(), sp(15), 500);
    search->setObjectName(QStringLiteral("packageSearchAction"));
    search->setCursor(Qt::PointingHandCursor);
    connect(search, &QAbstractButton::clicked, this, [] { Routes::toNamed(Routes::androidInstalledPackageSearch); });
    bar->setTrailing(search);
    column->addWidget(bar);
    auto *banner = textLabel(S::current().per_app_proxy_tips() + QStringLiteral(",") +
                                 S::current().mine_vpn_setting_system_extension_help(),
                             {tokens.color_text_8(), double(sp(13)), 400, {}, {}}, content);
    banner->setObjectName(QStringLiteral("packageBanner"));
    banner->setWordWrap(true);
    banner->setContentsMargins(du(16), du(10), du(16), du(10));
    banner->setAutoFillBackground(true);
    QPalette palette = banner->palette();
    palette.setColor(QPalette::Window, contentCardColour());
    banner->setPalette(palette);
    column->addWidget(banner);

    // The box calls makeSections() while it is constructed, so shownApps_ is already filled when
    // the listener below first compares against it.
    auto *body = new RebuildingBox([this] { return makeSections(); }, content);
    if (logic()) logic()->listen(body, AndroidInstalledPackageLogic::kListUpdate, [this, body] {
        // Only another list of packages builds the sections again (the ticks follow by themselves);
        // the scroll position stays.
        if (!logic() || logic()->installedApps() == shownApps_) return;
        // Read before the rebuild, which deletes this scroll area. The cast holds because
        // makeSections() returns a PinnedSections.
        const int position = static_cast<QScrollArea *>(body->shown())->verticalScrollBar()->value();
        body->rebuild();
        restoreScrollOffset(static_cast<QScrollArea *>(body->shown()), position);
    });
    column->addWidget(body, 1);
    return content;
}

// Makes one row for each default and each installed package. A default that is also installed gets
// a row in both sections, and both ticks follow the same id.
QWidget *AndroidInstalledPackagePage::makeSections() {
    auto *sections = new PinnedSections(nullptr);
    sections->setObjectName(QStringLiteral("packageSections"));
    QList<QWidget *> defaults;
    const QList<InstalledAppRecord> &defaultApps = AndroidInstalledPackageLogic::defaultApps();
    for (int i = 0; i < defaultApps.size(); ++i)
        defaults << packageRow(defaultApps.at(i), QStringLiteral("defaultPackageRow_%1").arg(i));
    QWidget *defaultHeader = sectionHeader(S::current().default_apps(), nullptr);
    // The name is set before addSection(), which derives the pinned copy's name from it, here
    // "defaultAppsHeaderPinned".
    defaultHeader->setObjectName(QStringLiteral("defaultAppsHeader"));
    sections->addSection(defaultHeader, S::current().default_apps(), defaults);
    QList<QWidget *> installed;
    // Recorded together with the rows built from it, because the update listener compares against
    // this copy to decide whether the rows are out of date.
    shownApps_ = logic() ? logic()->installedApps() : QList<InstalledAppRecord>();
    for (int i = 0; i < shownApps_.size(); ++i)
        installed << packageRow(shownApps_.at(i), QStringLiteral("installedPackageRow_%1").arg(i));
    QWidget *installedHeader = sectionHeader(S::current().installed_apps(), nullptr);
    installedHeader->setObjectName(QStringLiteral("installedAppsHeader"));
    sections->addSection(installedHeader, S::current().installed_apps(), installed);
    sections->finish();
    return sections;
}

AndroidInstalledPackagePageSearch::AndroidInstalledPackagePageSearch(QWidget *parent)
    : AndroidInstalledPackagePageBase(parent) {
    setObjectName(QStringLiteral("androidInstalledPackagePageSearch"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        update();
        return makeContent();
    }, this));
}

QWidget *AndroidInstalledPackagePageSearch::makeContent() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(content);
    bar->setFixedHeight(du(PageTitleBar::kHeight));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(du(8), du(8), du(16), du(8));
    row->setSpacing(du(8));
    row->addWidget(new AppBackButton(bar));
    auto *fieldCard = new ListCard(du(20), bar);
    auto *fieldRow = new QHBoxLayout(fieldCard);
    fieldRow->setContentsMargins(du(14), 0, du(10), 0);
    auto *field = new QLineEdit(fieldCard);
    field->setObjectName(QStringLiteral("packageSearchField"));
    field->setPlaceholderText(AndroidInstalledPackageLogic::kSearchHint);
    field->setFrame(false);
    // Only the font is taken from this style, so its colour stays empty; the palette below sets
    // the colours.
    field->setFont(OVTextStyle{{}, double(sp(15)), 400, {}, {}}.font(field->font()));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.color_text_1());
    palette.setColor(QPalette::PlaceholderText, tokens.color_text_2());
    field->setPalette(palette);
    fieldRow->addWidget(field, 1);
    QPointer<AndroidInstalledPackageLogic> guarded(logic());
    auto *clear = new TapArea([guarded] {
        if (guarded) guarded->clearSearch();
    }, fieldCard);
    clear->setObjectName(QStringLiteral("packageSearchClear"));
    clear->setFixedSize(du(18), du(18));
    auto *clearColumn = new QVBoxLayout(clear);
    clearColumn->setContentsMargins(0, 0, 0, 0);
    clearColumn->addWidget(new AssetImage(OVImgUtils::imgName(QStringLiteral("invate_code_clear.svg")),
                                          QSizeF(du(18), du(18)), std::nullopt, clear));
    fieldRow->addWidget(clear);
    row->addWidget(fieldCard, 1);
    column->addWidget(bar);

    auto *results = new RebuildingBox([this] { return makeResults(); }, content);
    column->addWidget(results, 1);

    AndroidInstalledPackageLogic *logic = this->logic();
    // Without a logic or its controller the field still appears, but nothing is connected to it.
    if (logic && logic->searchController()) {
        TextEditingController *controller = logic->searchController();
        // Filled before the signals are connected, so content made again for a new theme gets its
        // text back without starting a search.
        field->setText(controller->text());
        // textEdited fires for the user's typing and not for setText(), so text coming back from
        // the controller cannot loop. Typing feeds both the controller, which keeps the text, and
        // the query, which filters.
        connect(field, &QLineEdit::textEdited, controller, &TextEditingController::setText);
        connect(controller, &TextEditingController::changed, field, [field](const QString &text) {
            // Setting the same text again would move the cursor to the end while the user types in
            // the middle.
            if (field->text() != text) field->setText(text);
        });
        QPointer<AndroidInstalledPackageLogic> guarded(logic);
        connect(field, &QLineEdit::textEdited, this, [guarded](const QString &text) {
            if (guarded) guarded->updateSearchQuery(text);
        });
        connect(field, &QLineEdit::returnPressed, this, [guarded, field] {
            // Runs the search again with the field's present text, even if the query has not
            // changed.
            if (guarded) guarded->updateSearchQuery(field->text());
        });
        // Only the results and the clear icon follow the controller: the field keeps its focus.
        logic->listen(results, AndroidInstalledPackageLogic::kListUpdate, [results, clear, guarded] {
            results->rebuild();
            clear->setVisible(guarded && !guarded->searchQuery().isEmpty());
        });
    }
    // The listener runs only on a later update, so the icon's first state is set here, for
    // instance when the content is rebuilt with a query still in place.
    clear->setVisible(logic && !logic->searchQuery().isEmpty());
    return content;
}

QWidget *AndroidInstalledPackagePageSearch::makeResults() {
    auto *resultsCard = new ListCard(du(12), nullptr);
    auto *resultsColumn = new QVBoxLayout(resultsCard);
    resultsColumn->setContentsMargins(0, du(2), 0, du(2));
    resultsColumn->setSpacing(0);
    // An empty query finds nothing, so before the first letter is typed the page shows only its
    // search bar.
    const QList<InstalledAppRecord> found = logic() ? logic()->filteredApps() : QList<InstalledAppRecord>();
    for (int i = 0; i < found.size(); ++i)
        resultsColumn->addWidget(packageRow(found.at(i), QStringLiteral("searchPackageRow_%1").arg(i)));
    resultsCard->setVisible(!found.isEmpty());
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("packageSearchResults"));
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(du(16), du(8), du(16), du(16));
    innerColumn->addWidget(resultsCard);
    // Takes the spare height below the card, so a few results do not stretch to fill the page.
    innerColumn->addStretch(1);
    return contentScrollArea(inner, nullptr);
}

}  // namespace ov

#include "moc_android_installed_package_pages.cpp"
