#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace ov {

// Holds content made by a builder and makes it again whenever the theme is updated
// ("themeupdate") or the desktop's appearance changes, so it shows the tokens then in force.
class OVThemeBuilder : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QWidget *()>;

    explicit OVThemeBuilder(Builder builder, QWidget *parent = nullptr);

    QWidget *content() const { return content_; }

private:
    void rebuild();

    Builder builder_;
    QPointer<QWidget> content_;
};

}  // namespace ov
