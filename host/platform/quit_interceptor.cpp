/*
 * Carries termination signals into the Qt event loop through a pipe: the handler writes a byte, a
 * socket notifier sees the read end become readable, and its slot emits quitRequested(). The
 * session manager's request ends in the same signal. The pipe is global because a signal handler
 * is given no object to work on.
 */
#include "quit_interceptor.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ov::host {

namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(g_pipe[1], &b, 1);
}
}  // namespace

QuitInterceptor::QuitInterceptor(QObject *parent) : QObject(parent) {
    // Non-blocking, so that the handler cannot hang on a full pipe and the draining loop ends once
    // the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &QuitInterceptor::onSignalPipe);
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &QuitInterceptor::onCommitDataRequest,
                Qt::DirectConnection);
    }
}

QuitInterceptor::~QuitInterceptor() {
    // The default actions come back first, so that a signal arriving later does not write to a
    // closed descriptor.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
    delete notifier_;
    for (int &fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void QuitInterceptor::onSignalPipe() {
    char buf[64];
    // Signals that piled up are drained together and give one quitRequested().
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    emit quitRequested();
}

void QuitInterceptor::onCommitDataRequest(QSessionManager &manager) {
    // Like a cancelled termination: the App disconnects first and then ends the process itself.
    if (manager.allowsInteraction()) manager.cancel();
    emit quitRequested();
}

}  // namespace ov::host

#include "moc_quit_interceptor.cpp"
