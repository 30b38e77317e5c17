#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace ov {

// A node's flag in a circle: a web picture when `countryImg` is an http(s) address, otherwise
// only a picture compiled into the application (never a file path). Until one is there, or
// when none loads, the country code on a soft disc stands in.
class TvFlagImage : public QWidget {
    Q_OBJECT
public:
    explicit TvFlagImage(QWidget *parent = nullptr);

    void setFlag(const QString &countryImg, const QString &countryCode);
    const QString &countryImg() const { return countryImg_; }
    bool hasImage() const { return !image_.isNull() || !asset_.isEmpty(); }

    // The asset path of a compiled-in picture `path` names; empty when there is none. Only our
    // own resources: a path is never looked up on disk.
    static QString assetPath(const QString &path);
    static bool isWebAddress(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> loadWeb(QString url);

    QString countryImg_;
    QString code_;
    QImage image_;   // a web picture
    QString asset_;  // or a compiled-in one, drawn at the size shown
    QImage rendered_;
    quint64 generation_ = 0;
};

}  // namespace ov
