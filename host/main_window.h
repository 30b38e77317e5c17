#pragma once

#include <QWidget>

namespace ov::host {

// The application's one window. The host never shows it: the App sizes and shows it once it
// has started, so it does not flash at launch.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

}  // namespace ov::host
