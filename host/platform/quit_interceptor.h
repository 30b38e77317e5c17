#pragma once

#include <QObject>

class QSocketNotifier;
class QSessionManager;

namespace ov::host {

// Turns SIGTERM, SIGINT, SIGHUP and the session manager's end-of-session request into
// quitRequested(), so the App can disconnect before the process ends. Only one may exist.
class QuitInterceptor : public QObject {
    Q_OBJECT
public:
    explicit QuitInterceptor(QObject *parent = nullptr);
    ~QuitInterceptor() override;

signals:
    void quitRequested();

private:
    void onSignalPipe();
    void onCommitDataRequest(QSessionManager &manager);

    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace ov::host
