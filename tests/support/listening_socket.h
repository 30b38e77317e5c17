#pragma once

#include <QHostAddress>

#include <cstring>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ov::test {

// A TCP socket listening on `address`:`port` that belongs to `uid`, as another user's process
// would hold it: the kernel gives a socket the file-system uid of the thread that makes it, and
// only root may take another one. `v6Only` makes an IPv6 socket take IPv6 alone. -1 when it
// cannot be made (another uid while not root, or the port taken).
inline int listenAs(uint uid, const QHostAddress &address, quint16 port, bool v6Only = false) {
    if (uid != ::geteuid() && ::geteuid() != 0) return -1;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    int fd = -1;
    // setfsuid() changes the calling thread alone: the test's other threads keep root's.
    std::thread maker([&] {
        const long before = ::syscall(SYS_setfsuid, uid);
        if (uint(::syscall(SYS_setfsuid, uid)) == uid) fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::syscall(SYS_setfsuid, before);
    });
    maker.join();
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (v6) {
        const int only = v6Only ? 1 : 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof(only));
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        static_assert(sizeof(bytes) == sizeof(in6->sin6_addr));
        std::memcpy(&in6->sin6_addr, &bytes, sizeof(bytes));
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace ov::test
