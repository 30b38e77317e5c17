/*
 * Gives the main window its object name and the title users see.
 */
#include "main_window.h"

namespace ov::host {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Corvantis VPN"));
}

}  // namespace ov::host

#include "moc_main_window.cpp"
