// Figures of the network printer tools dialog, inside the network rig with
// printer-sim playing the printers (run-tcp-tools.sh sets it up):
//   - discovery: with every printer answering the one probe by broadcast, the
//     time from the last reply's arrival (the kernel's receive time, taken on
//     a second socket sharing port 3000) to the moment the dialog has listed
//     the last address;
//   - status poll: queries sent and replies decoded per second against a
//     live simulated printer.
//
//   tcp_tools_bench <printers> <poll seconds> <status address>
#include "tcp.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A socket beside the dialog's on port 3000 that notes when each reply
// reached the host.
int openWitness()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int buffer = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(3000);
    if (bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

// Arrival time of the last reply (a datagram naming "DHCP") and the number
// of replies the witness received.
std::pair<double, int> lastReplyArrival(int fd)
{
    double last = 0;
    int replies = 0;
    char data[2048];
    alignas(cmsghdr) char control[256];
    for (;;) {
        iovec iov{data, sizeof data};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = recvmsg(fd, &message, 0);
        if (size < 0)
            break;
        if (!memmem(data, static_cast<std::size_t>(size), "DHCP", 4))
            continue;
        ++replies;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                timespec at{};
                std::memcpy(&at, CMSG_DATA(header), sizeof at);
                last = std::max(last, double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6);
            }
        }
    }
    return {last, replies};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <printers> <poll seconds> <status address>\n", argv[0]);
        return 2;
    }
    const int printers = std::atoi(argv[1]);
    const int pollSeconds = std::atoi(argv[2]);
    const QString statusAddress = QString::fromLocal8Bit(argv[3]);
    if (!testsupport::inOwnNetworkNamespace()) {
        std::fprintf(stderr, "refusing to run: the tools dialog broadcasts; run inside the network rig\n");
        return 2;
    }

    const int witness = openWitness();
    Tcp *tools = new Tcp();
    tools->show();
    QComboBox *addresses = tools->findChild<QComboBox *>(QStringLiteral("ip_address"));
    double lastListed = 0;
    QObject::connect(addresses->model(), &QAbstractItemModel::rowsInserted, tools,
                     [&lastListed]() { lastListed = nowMs(); });
    if (!QTest::qWaitFor([&]() { return addresses->count() >= printers; }, 10000))
        std::fprintf(stderr, "not every printer was listed within 10 s\n");
    // Stray late replies would still be listed now.
    QTest::qWait(500);
    const auto [lastReply, replies] = lastReplyArrival(witness);
    close(witness);
    std::printf("discovery: %d printers answered (%d replies seen), %d listed, "
                "last reply to last address listed: %.3f ms\n",
                printers, replies, int(addresses->count()), lastListed - lastReply);

    const int index = addresses->findText(statusAddress);
    if (index < 0) {
        std::fprintf(stderr, "%s is not listed\n", argv[3]);
        return 1;
    }
    addresses->setCurrentIndex(index);
    tools->findChild<QPushButton *>(QStringLiteral("Btn_status"))->click();
    QTcpSocket *statusSocket = tools->findChild<QTcpSocket *>();
    int queries = 0;
    int decoded = 0;
    QObject::connect(statusSocket, &QTcpSocket::bytesWritten, tools, [&queries]() { ++queries; });
    QObject::connect(statusSocket, &QTcpSocket::readyRead, tools, [&decoded]() { ++decoded; });
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(pollSeconds * 1000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("status poll: %d queries, %d replies decoded in %.2f s: %.2f queries/s, %.2f replies/s\n",
                queries, decoded, seconds, queries / seconds, decoded / seconds);
    return addresses->count() == printers && decoded > 0 ? 0 : 1;
}
