/*
 * Shows the user's devices as cards under a header with the device count and the allowance. The
 * page makes and registers its controller, wraps the content in a theme builder and starts the
 * controller from the event loop. The content reads the controller's state and rows, and draws
 * everything again on each refresh it announces. A card asks the controller whether to show the
 * note, allow editing and offer deletion, and its handlers pass the device back to the controller.
 */
#include "orvane/pages/device_manage/device_manage_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/device_manage/device_manage_page_logic.h"
#include "orvane/pages/passport/ov_user.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/image_button.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/ov_theme_builder.h"
#include "orvane/widgets/page_parts.h"

namespace ov {

namespace {

// Constructed during static initialisation; the page is made only when the callback runs.
const PageRegistration deviceManageRegistration(QStringLiteral("/deviceManage"), [] { return new DeviceManagePage; });

constexpr int kPictureSide = 32;

// The text is read as HTML, so callers escape plain text before passing it. The palette colour
// applies where the HTML sets none of its own, as it does for the count in the header.
QLabel *richLine(const QString &html, QColor colour, int size, QWidget *parent) {
    auto *label = new QLabel(html, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    QFont font = label->font();
    font.setPixelSize(sp(size));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The note of a device, with the edit sign on this device's own row, which opens the dialog.
class NoteChip : public QWidget {
public:
    // `editable` only controls the edit sign and the hand cursor; whether a tap acts depends on
    // `onTap`. The caller has to keep the two in agreement, as deviceCard() does by deriving both
    // from `own`.
    NoteChip(const QString &text, bool editable, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("deviceNoteChip"));
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(du(8), du(3), du(8), du(3));
        line->setSpacing(du(4));
        auto *label = new ElidedLabel(text, OVTextStyle{tokens.color_text_secondary_action(), double(sp(12)), 400, {}, {}},
                                      Qt::AlignLeft | Qt::AlignVCenter, this);
        label->setObjectName(QStringLiteral("deviceNoteText"));
        line->addWidget(label);
        if (editable) {
            const bool dark = OVThemeManager::shared().isDarkMode();
            auto *edit = new AssetImage(OVImgUtils::svgImgName(dark ? QStringLiteral("device_manage/edit_dark.svg")
                                                                   : QStringLiteral("device_manage/edit_light.svg")),
                                        QSizeF(du(12), du(12)), std::nullopt, this);
            edit->setObjectName(QStringLiteral("deviceNoteEdit"));
            edit->setFixedSize(du(12), du(12));
            line->addWidget(edit);
            setCursor(Qt::PointingHandCursor);
        }
        // The chip is no wider than its content but may shrink, in which case the label has to
        // give way.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OVThemeManager::shared().tokens().color_card_1());
        // A radius of half the height makes the ends full half circles: a chip 24 high gets a
        // radius of 12.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    // Acts on release and only inside the chip, so dragging out before letting go cancels the tap.
    // An empty callback makes the chip inert.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (onTap_ && rect().contains(event->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Builds one card from left to right: type picture, texts, delete button if allowed, online sign.
// `index` only goes into the object name; the handlers work on a copy of the device, so they do
// not depend on its position in the list.
QWidget *deviceCard(DeviceManagePageLogic &logic, const UserDeviceDetailList &device, int index, QWidget *parent) {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    const bool dark = OVThemeManager::shared().isDarkMode();
    auto *card = new RoundedCard(du(14), contentCardColour(), parent);
    card->setObjectName(QStringLiteral("deviceRow_%1").arg(index));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(du(16), du(14), du(14), du(14));
    row->setSpacing(du(12));

    // Empty for an unknown device type; value() then gives empty strings, and the card is built
    // all the same.
    const QMap<QString, QString> type = DeviceManagePage::getDeviceTypeImageName(device);
    auto *picture = new AssetImage(type.value(QStringLiteral("imageName")), QSizeF(du(kPictureSide), du(kPictureSide)),
                                   tokens.color_symbol_15(), card);
    picture->setObjectName(QStringLiteral("deviceTypePicture"));
    picture->setFixedSize(du(kPictureSide), du(kPictureSide));
    row->addWidget(picture, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(du(3));
    auto *model = new ElidedLabel(device.deviceInfo.value_or(QString()),
                                  OVTextStyle{tokens.color_text_1(), double(sp(15)), 600, {}, {}},
                                  Qt::AlignLeft | Qt::AlignVCenter, card);
    model->setObjectName(QStringLiteral("deviceModel"));
    texts->addWidget(model);
    const QString version = device.spare2.value_or(QString());
    // Type "4" with version "14" reads "Android 14". Without a version the system name is left out
    // as well, but the label stays in the card.
    auto *system = new ElidedLabel(version.isEmpty() ? QString() : type.value(QStringLiteral("osName")) + QLatin1Char(' ') + version,
                                   OVTextStyle{tokens.color_text_8(), double(sp(13)), 400, {}, {}},
                                   Qt::AlignLeft | Qt::AlignVCenter, card);
    system->setObjectName(QStringLiteral("deviceSystem"));
    // Keeps the layout from squeezing this line below the height its text needs.
    system->setMinimumHeight(system->sizeHint().height());
    texts->addWidget(system);
    // The controller decides whether a note shows at all. An empty note is replaced by the edit
    // prompt, and only the current device's chip gets the sign and a callback.
    if (logic.showEidtContent(device)) {
        const QString note = device.deviceDiyName.value_or(QString());
        const bool own = logic.isCurrentDevice(device);
        // The chip keeps a plain std::function, which no connection ends when the controller goes,
        // so the callback checks a guarded pointer. The device is captured by value because the
        // caller's row list is local to rebuild().
        QPointer<DeviceManagePageLogic> guard(&logic);
        auto *chip = new NoteChip(note.isEmpty() ? S::current().device_management_edit_name() : note, own,
                                  own ? std::function<void()>([guard, device] {
                                      if (guard) guard->editDeviceName(device);
                                  })
                                      : std::function<void()>(),
                                  card);
        texts->addWidget(chip, 0, Qt::AlignLeft);
    }
    // The stretch gives the texts the free width, so what follows sits at the right edge.
    row->addLayout(texts, 1);

    if (logic.canDelete(device)) {
        auto *remove = new ImageButton(OVImgUtils::svgImgName(QStringLiteral("device_manage/delete.svg")), QSizeF(du(20), du(20)),
                                       QSize(du(32), du(32)), tokens.color_symbol_1(), card);
        remove->setObjectName(QStringLiteral("deviceDelete"));
        QPointer<DeviceManagePageLogic> guard(&logic);
        // The button is the context, which ties the handler to the button's life; the guard covers
        // the controller's. The tap only asks for confirmation and leaves the card as it is.
        QObject::connect(remove, &ImageButton::clicked, remove, [guard, device] {
            if (guard) guard->confirmDelete(device);
        });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }
    // Added last, so it keeps its place at the right edge whether or not the row has a delete
    // button.
    auto *online = new AssetImage(OVImgUtils::svgImgName(dark ? QStringLiteral("device_manage/online_dark.svg")
                                                               : QStringLiteral("device_manage/online.svg")),
                                  QSizeF(du(12), du(12)), std::nullopt, card);
    online->setObjectName(QStringLiteral("deviceOnline"));
    online->setFixedSize(du(12), du(12));
    row->addWidget(online, 0, Qt::AlignVCenter);
    return card;
}

// The header and the body, redrawn on "RefreshList".
class DeviceManageContent : public QWidget {
public:
    // body_ has to be set before the first rebuild(). That direct call draws the current state, so
    // content made again by the theme builder does not wait for the next refresh.
    explicit DeviceManageContent(DeviceManagePageLogic &logic) : logic_(logic) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new PageTitleBar(S::current().device_management_title(), false, this));
        body_ = new QVBoxLayout;
        column->addLayout(body_, 1);
        logic_.listen(this, DeviceManagePageLogic::kRefreshList, [this] { rebuild(); });
        rebuild();
    }

private:
    // Replaces the header together with the rows, because the count and the allowance can change
    // along with the list. Deleting the old scroll area also takes it out of body_, so one view is
    // in the layout at a time.
    void rebuild() {
        delete shown_;
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        const S &s = S::current();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(du(20), du(4), du(20), du(20));
        column->setSpacing(du(10));

        const std::optional<OVUserInfo> &info = OVUser::shared().userInfo();
        // No user info and info without an allowance both show 0.
        const QString allowed = QString::number(info ? info->onlineDeviceAllow.value_or(0) : 0);
        // %2, the allowance, appears twice. With subtitles "A" and "B", an allowance of 5 and 3
        // devices, the line reads "A5B(3/5)", the 3 bold and coloured. The single arg() call fills
        // all places in one pass, so a percent sign with a digit inside a translated text is not
        // taken for a place. The translated parts are escaped because the label reads HTML.
        const QString header = QStringLiteral("%1%2%3(<span style=\"color:%4;font-weight:700\">%5</span>/"
                                              "<span style=\"font-size:%6px\">%2</span>)")
                                   .arg(s.device_management_subtitle1().toHtmlEscaped(), allowed,
                                        s.device_management_subtitle2().toHtmlEscaped(), tokens.color_text_3().name(),
                                        QString::number(logic_.state().deviceCount), QString::number(sp(12)));
        auto *headerLabel = richLine(header, tokens.color_text_1(), 15, content);
        headerLabel->setObjectName(QStringLiteral("deviceHeader"));
        column->addWidget(headerLabel);
        auto *warning = richLine(s.device_management_warning().toHtmlEscaped(), tokens.color_text_8(), 12, content);
        warning->setObjectName(QStringLiteral("deviceWarning"));
        column->addWidget(warning);
        column->addSpacing(du(6));

        if (logic_.showsEmpty()) {
            auto *empty = new EmptyStateView(OVImgUtils::svgImgName(QStringLiteral("empty.svg")), s.no_dev_record(), content);
            empty->setObjectName(QStringLiteral("emptyView"));
            // The stretch lets the empty view fill the height left under the header and the
            // warning.
            column->addWidget(empty, 1);
        } else {
            const QList<UserDeviceDetailList> rows = logic_.currentRows();
            for (int i = 0; i < rows.size(); ++i) column->addWidget(deviceCard(logic_, rows.at(i), i, content));
            // Takes up the spare height, so a few cards stay at the top instead of spreading out.
            column->addStretch(1);
        }
        auto *scroll = contentScrollArea(content, this);
        scroll->setObjectName(QStringLiteral("deviceList"));
        shown_ = scroll;
        body_->addWidget(shown_);
    }

    DeviceManagePageLogic &logic_;
    QVBoxLayout *body_;
    QPointer<QWidget> shown_;
};

}  // namespace

DeviceManagePage::DeviceManagePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("deviceManagePage"));
    // Made before the theme builder, whose callback dereferences it. As a child of the page it is
    // deleted with it.
    logic_ = new DeviceManagePageLogic(this);
    ControllerRegistry::shared().putIfAbsent(logic_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The page paints its own background from the theme, so it has to be repainted along with the
    // new content.
    column->addWidget(new OVThemeBuilder([this]() -> QWidget * {
        update();
        return new DeviceManageContent(*logic_);
    }, this));
    QPointer<DeviceManagePageLogic> logic(logic_);
    // Waits for the event loop, so the start comes after the constructor is done. onReady()
    // returns a task, which is started detached because nothing here waits for its result.
    QTimer::singleShot(0, logic_, [logic] {
        if (logic) startDetached(logic->onReady(), "My Device start");
    });
}

DeviceManagePage::~DeviceManagePage() {
    // With two of these pages open, the registered controller may be the other page's; comparing
    // first leaves that one in place.
    if (ControllerRegistry::shared().find<DeviceManagePageLogic>() == logic_) {
        ControllerRegistry::shared().remove<DeviceManagePageLogic>();
    }
}

// Maps a device type code to its picture and system name. Several codes share a name: "2" and "12"
// are macOS, "3" and "13" Windows, while "4" and "8" are both Android with different pictures. The
// codes are compared as text, and the table is built once, on the first call.
QMap<QString, QString> DeviceManagePage::getDeviceTypeImageName(const UserDeviceDetailList &device) {
    static const QMap<QString, std::pair<QString, QString>> types{
        {QStringLiteral("1"), {QStringLiteral("apple.svg"), QStringLiteral("iOS")}},
        {QStringLiteral("4"), {QStringLiteral("android.svg"), QStringLiteral("Android")}},
        {QStringLiteral("2"), {QStringLiteral("desktop.svg"), QStringLiteral("macOS")}},
        {QStringLiteral("3"), {QStringLiteral("desktop.svg"), QStringLiteral("Windows")}},
        {QStringLiteral("7"), {QStringLiteral("appletv.svg"), QStringLiteral("tvOS")}},
        {QStringLiteral("8"), {QStringLiteral("androidtv.svg"), QStringLiteral("Android")}},
        {QStringLiteral("10"), {QStringLiteral("chrome.svg"), QStringLiteral("Chrome")}},
        {QStringLiteral("11"), {QStringLiteral("desktop.svg"), QStringLiteral("Linux")}},
        {QStringLiteral("12"), {QStringLiteral("desktop.svg"), QStringLiteral("macOS")}},
        {QStringLiteral("13"), {QStringLiteral("desktop.svg"), QStringLiteral("Windows")}},
    };
    const auto it = types.constFind(device.deviceType.value_or(QString()));
    // A missing or unknown type gives an empty map, so callers read it with value(), which copes
    // with absent keys.
    if (it == types.constEnd()) return {};
    return {{QStringLiteral("imageName"), OVImgUtils::svgImgName(QStringLiteral("device_manage/") + it->first)},
            {QStringLiteral("osName"), it->second}};
}

void DeviceManagePage::paintEvent(QPaintEvent *) {
    // The temporary painter is destroyed at the end of the statement, which ends the painting.
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_device_manage_page.cpp"
