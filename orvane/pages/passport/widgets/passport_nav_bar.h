#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ov {

class ImageButton;

// The bar of the sign-in sheet's pages: one icon button at the left that goes back or closes,
// and an optional centred title. No shadow. Children: "passportNavBarIcon", "passportNavBarTitle".
class PassportNavBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;
    static inline const QString kBackIcon = QStringLiteral("assets/svg/nav_back_black.svg");
    static inline const QString kCloseIcon = QStringLiteral("assets/svg/nav_close_black.svg");

    // `icon` is an asset path; `backgroundColor` the theme's background when absent.
    PassportNavBar(std::function<void()> onBack, const QString &icon, const QString &title = {},
                   std::optional<QColor> backgroundColor = std::nullopt, QWidget *parent = nullptr);

    void setIcon(const QString &icon);
    QString icon() const { return icon_; }
    ImageButton *iconButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    QString icon_;
    std::optional<QColor> background_;
    ImageButton *button_ = nullptr;
    QLabel *title_ = nullptr;
    std::function<void()> onBack_;
};

}  // namespace ov
