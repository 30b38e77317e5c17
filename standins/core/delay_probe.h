#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace ov::standins {

// Times one TCP connect, the stand-in's form of a delay test through an outbound.
class DelayProbe : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Connected, TimedOut, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        int milliseconds = 0;  // connect time, rounded up; set when connected
    };
    using Done = std::function<void(Result)>;

    // Connects to host:port and calls `done` once, on this thread; the probe then deletes itself.
    static void start(const QString &host, quint16 port, std::chrono::milliseconds timeout, Done done);

private:
    explicit DelayProbe(Done done) : done_(std::move(done)) {}
    void finish(Result result);

    Done done_;
    QElapsedTimer clock_;
    bool finished_ = false;
};

}  // namespace ov::standins
