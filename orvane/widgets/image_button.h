#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

#include <optional>

namespace ov {

// A button that shows an asset image, fitted in `imageSize` and centred in the button's box,
// optionally tinted; no highlight.
class ImageButton : public QAbstractButton {
    Q_OBJECT

public:
    ImageButton(const QString &assetPath, const QSizeF &imageSize, const QSize &boxSize,
                std::optional<QColor> tint = std::nullopt, QWidget *parent = nullptr);

    const QString &assetPath() const { return assetPath_; }
    void setTint(std::optional<QColor> tint);
    void setAssetPath(const QString &assetPath);
    const std::optional<QColor> &tint() const { return tint_; }

    QSize sizeHint() const override { return boxSize_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString assetPath_;
    QSizeF imageSize_;
    QSize boxSize_;
    std::optional<QColor> tint_;
};

}  // namespace ov
