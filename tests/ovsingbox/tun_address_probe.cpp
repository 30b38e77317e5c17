// tun_address_probe <link> <address>...
// Attaches to the existing tun link, sends one UDP datagram to port 53 of each IPv4 address and
// prints one line per address: "reached <address>" when the datagram came out of the device,
// "missed <address>" when it did not within half a second. Meant to run inside a network
// namespace of its own, where the link was made for it (see tun_dns_address_test.cpp).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned short kDnsPort = 53;

// Whether `packet` is an IPv4 UDP datagram to `address`, port 53.
bool isProbeTo(const unsigned char *packet, ssize_t size, in_addr address) {
    if (size < 28 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) return false;
    const int headerLength = (packet[0] & 0x0f) * 4;
    if (size < headerLength + 8) return false;
    in_addr destination;
    std::memcpy(&destination, packet + 16, sizeof destination);
    const unsigned port = (unsigned(packet[headerLength + 2]) << 8) | packet[headerLength + 3];
    return destination.s_addr == address.s_addr && port == kDnsPort;
}

bool reachesDevice(int device, in_addr address) {
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDnsPort);
    to.sin_addr = address;
    const char payload[] = "probe";
    const bool sent = ::sendto(sender, payload, sizeof payload, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0;
    ::close(sender);
    if (!sent) return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    unsigned char packet[2048];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{device, POLLIN, 0};
        if (::poll(&ready, 1, int(left.count())) <= 0) return false;
        const ssize_t size = ::read(device, packet, sizeof packet);
        if (size > 0 && isProbeTo(packet, size, address)) return true;
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tun_address_probe <link> <address>...\n");
        return 2;
    }
    const int device = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    std::strncpy(request.ifr_name, argv[1], IFNAMSIZ - 1);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (device < 0 || ::ioctl(device, TUNSETIFF, &request) < 0) {
        std::perror("attach to the tun link");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        in_addr address{};
        if (::inet_pton(AF_INET, argv[i], &address) != 1) {
            std::fprintf(stderr, "not an IPv4 address: %s\n", argv[i]);
            return 2;
        }
        std::printf("%s %s\n", reachesDevice(device, address) ? "reached" : "missed", argv[i]);
    }
    ::close(device);
    return 0;
}
