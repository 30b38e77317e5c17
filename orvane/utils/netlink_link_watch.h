#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSocketNotifier;

namespace ov {

// The kernel's own notices of link and address changes (an rtnetlink socket), the connectivity
// the application follows. It learns the links and their addresses from a dump at
// start, follows every notice since, and reports the uplinks' kinds whenever an uplink comes or
// goes, or gains or loses an address. Loopback and tunnel links (our core's among them) are not
// uplinks. The state found by the dump is the start, not a change. UI thread only.
class NetlinkLinkWatch : public QObject {
    Q_OBJECT
public:
    struct Link {
        QString name;
        quint16 type = 0;   // ARPHRD_*
        quint32 flags = 0;  // IFF_*
        QSet<QByteArray> addresses;
    };

    explicit NetlinkLinkWatch(QObject *parent = nullptr);
    ~NetlinkLinkWatch() override;

    // Opens the socket in the calling thread's network namespace and asks for the links and
    // addresses; false when the kernel refuses.
    bool start();

    // The kinds of the uplinks now, as kinds() gives them, from one dump read at once (a few
    // kilobytes, well under a millisecond); none when the kernel refuses or does not answer.
    static std::optional<QStringList> currentKinds();

    // Takes a buffer of rtnetlink messages as the kernel sends them. Answers of the start's dumps
    // build the first state; notices after it report a change of the uplinks. Messages that do
    // not parse are skipped.
    void take(const QByteArray &messages);

    // "ethernet", "wifi" or "other" per uplink, sorted and each once; "none" alone without one.
    QStringList kinds() const;

    // Whether the link `name` is a wireless one; the system's network class folder unless
    // replaced (tests).
    void setWirelessProbe(std::function<bool(const QString &name)> probe) { wireless_ = std::move(probe); }

signals:
    void uplinksChanged(const QStringList &kinds);

private:
    enum class Phase { Links, Addresses, Watching };
    static int openSocket(quint32 groups);
    void readAll();
    bool request(quint16 type, quint32 sequence);
    void restartDump();
    void dumpDone(quint32 sequence);
    // One line per uplink: name, kind and addresses; what a change is measured against.
    QStringList uplinks() const;
    QString kindOf(const Link &link) const;
    void reportIfChanged();

    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    Phase phase_ = Phase::Links;
    QHash<int, Link> links_;
    std::optional<QStringList> reported_;
    std::function<bool(const QString &)> wireless_;
};

}  // namespace ov
