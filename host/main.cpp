/*
 * Prepares the process, creates the Qt application, runs the host's start sequence and enters the
 * event loop only if that sequence reports Started.
 */
#include <QApplication>

#include <cstdio>

#include "host/application_start.h"

using ov::host::ApplicationStart;

int main(int argc, char *argv[]) {
    ApplicationStart::prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantis VPN"));
    QApplication::setOrganizationName(QStringLiteral("Corvantis"));
    QApplication::setQuitOnLastWindowClosed(false);  // closing the window keeps the app in the tray

    // Declared after `app`, so it is destroyed before the application object.
    ApplicationStart start;
    QString error;
    switch (start.start(QCoreApplication::arguments(), &error)) {
    case ApplicationStart::Outcome::AnotherInstanceRuns:
        // A second launch counts as success, so it exits with 0.
        return 0;
    case ApplicationStart::Outcome::Failed:
        std::fprintf(stderr, "Corvantis_VPN: %s\n", qPrintable(error));
        return 1;
    case ApplicationStart::Outcome::Started:
        break;
    }
    return app.exec();
}
