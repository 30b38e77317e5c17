#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

namespace ov {

// Shows an asset image fitted inside the widget (proportions kept, centred), optionally tinted.
// Its preferred size is the size it was given. The image is drawn once per path, tint, size and
// pixel ratio, not on every paint: a vector image costs milliseconds to draw.
class AssetImage : public QWidget {
    Q_OBJECT

public:
    AssetImage(const QString &assetPath, const QSizeF &size, std::optional<QColor> tint = std::nullopt,
               QWidget *parent = nullptr);

    const QString &assetPath() const { return assetPath_; }
    void setAssetPath(const QString &assetPath);
    const std::optional<QColor> &tint() const { return tint_; }
    void setTint(std::optional<QColor> tint);
    void setImageSize(const QSizeF &size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString assetPath_;
    QSizeF size_;
    std::optional<QColor> tint_;
    QImage drawn_;  // null when it must be drawn again
};

}  // namespace ov
