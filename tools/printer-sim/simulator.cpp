/*
 * Simulates a set of printers on the network. One nonblocking UDP socket, bound to every address
 * on the configured port, answers probes and takes config and restart datagrams. Each printer may
 * also have a TCP print listener and a status listener on its own IP. start opens these sockets
 * and logs "ready", then run loops on ppoll and hands ready sockets to readUdp, acceptOn and
 * readConnection. Config values only fill a printer's pending settings; restart copies them into
 * options.network, drops that printer's connections and reopens its listeners when the IP changed.
 */
#include "simulator.h"

#include "datagram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace printersim {

namespace pp = printerprotocol;

namespace {

// Formats a network-order IPv4 address and a host-order port as "a.b.c.d:port"; if inet_ntop fails
// the zeroed buffer leaves just ":port".
std::string addressText(std::uint32_t networkOrderAddress, std::uint16_t port)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrderAddress;
    inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

// Reads the string's chars as raw bytes for hexText, so NUL and high bytes in a reply show up in
// the log.
std::string hexOf(const std::string &bytes)
{
    return hexText(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

std::string hexOf(const pp::Bytes &bytes)
{
    return hexText(bytes.data(), bytes.size());
}

// True only when inet_pton parses the whole text as dotted IPv4; address is written only on
// success.
bool ipv4(const std::string &text, in_addr &address)
{
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The printer takes a value only when it fits the parameter.
bool acceptable(char param, const std::string &value)
{
    if (param == 'D')
        return value == "0" || value == "1";
    in_addr address{};
    return ipv4(value, address);
}

// Returns a nonblocking, close-on-exec listening socket, or -1 with error filled in.
int listenOn(const std::string &ip, std::uint16_t port, std::string &error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!ipv4(ip, address.sin_addr)) {
        error = ip + " is no IPv4 address";
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int on = 1;
    // SO_REUSEADDR lets a restart rebind the same address and port while old connections still
    // linger in TIME_WAIT; the result is not checked.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Either failure closes the socket so no descriptor leaks, and errno names the cause.
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        error = "TCP " + ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Sends from the printer's own address when the namespace has it, so that a
// capture shows each printer answering from its address; else from any.
bool sendFrom(int fd, const std::string &sourceIp, const sockaddr_in &to, const std::string &data,
              std::string &source, std::string &error)
{
    // The iovec points at the caller's string without copying; the const_cast only satisfies the
    // iovec type, and sendmsg does not write the data.
    iovec iov{const_cast<char *>(data.data()), data.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in *>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    // Room for exactly one in_pktinfo control message; its ipi_spec_dst picks the source address,
    // ipi_ifindex stays 0 so the kernel picks the interface.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    in_pktinfo info{};
    if (ipv4(sourceIp, info.ipi_spec_dst)) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof info);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        // Any failure of the send with a chosen source falls through to a second send without
        // control data, where the kernel picks the source.
        if (sendmsg(fd, &message, 0) >= 0) {
            source = sourceIp;
            return true;
        }
    }
    message.msg_control = nullptr;
    message.msg_controllen = 0;
    if (sendmsg(fd, &message, 0) >= 0) {
        source = "any";
        return true;
    }
    error = std::strerror(errno);
    return false;
}

} // namespace

// Builds the body as prefix, then "KEY" + value + ";" per field in a fixed order (MAC, DHCP, DHCP
// timeout, IP, subnet, gateway, print port), then suffix. Reads options.network, the settings in
// effect, so pending config is never reported before a restart.
std::string replyDatagram(const PrinterOptions &printer)
{
    // The empty mode returns before rawReply, repeated lines or junk are added, so the datagram
    // has zero bytes.
    if (printer.broken == BrokenReply::empty)
        return {};
    std::string body;
    if (printer.rawReply) {
        // A raw reply replaces the whole body; the noMac, noDhcp, noIp and truncated modes then
        // have no effect.
        body = *printer.rawReply;
    } else {
        const NetworkSettings &n = printer.network;
        const auto field = [&body](const char *key, const std::string &value) { body += key + value + ";"; };
        body = printer.prefix;
        if (printer.broken != BrokenReply::noMac)
            field(pp::macKey, printer.macText);
        if (printer.broken != BrokenReply::noDhcp)
            field(pp::dhcpKey, n.dhcp ? "1" : "0");
        field(pp::dhcpTimeoutKey, std::to_string(printer.dhcpTimeout));
        if (printer.broken != BrokenReply::noIp)
            field(pp::ipKey, n.ip);
        field(pp::subnetKey, n.mask);
        field(pp::gatewayKey, n.gateway);
        field(pp::printPortKey, std::to_string(printer.printPort));
        body += printer.suffix;
        // Cuts after all fields and the suffix are in, rounding down: an 81-byte body keeps its
        // first 40 bytes.
        if (printer.broken == BrokenReply::truncated)
            body.resize(body.size() / 2);
    }
    std::string datagram = body;
    // Repeats the body, one "\n" between copies; linesPerDatagram of 0 or 1 both give a single
    // copy, 3 gives body\nbody\nbody.
    for (unsigned line = 1; line < printer.linesPerDatagram; ++line)
        datagram += "\n" + body;
    if (printer.zeroJunk)
        datagram += std::string(1, '\0') + *printer.zeroJunk;
    return datagram;
}

Simulator::Simulator(const SimOptions &options, JsonLog &log) : options_(options), log_(log)
{
    for (const PrinterOptions &p : options_.printers) {
        Printer printer;
        printer.options = p;
        // Pending starts equal to the settings in effect, so a restart with no config before it
        // logs changed=false.
        printer.pending = p.network;
        printers_.push_back(std::move(printer));
    }
}

Simulator::~Simulator()
{
    for (Connection &c : connections_)
        close(c.fd);
    for (Printer &p : printers_)
        closeListeners(p);
    if (udp_ >= 0)
        close(udp_);
}

// Binds both listeners to the printer's current IP. A print listener is opened only when asked
// for, a status listener unless the mode is refuse. On a failure the fd field holds -1 and the
// function stops at once; a print listener already opened stays in the printer until
// closeListeners or the destructor.
bool Simulator::openListeners(Printer &printer, std::string &error)
{
    const PrinterOptions &o = printer.options;
    if (o.printListener && (printer.printListener = listenOn(o.network.ip, o.printPort, error)) < 0)
        return false;
    if (o.status != StatusMode::refuse &&
        (printer.statusListener = listenOn(o.network.ip, options_.statusPort, error)) < 0)
        return false;
    return true;
}

void Simulator::closeListeners(Printer &printer)
{
    // Resetting to -1 makes run skip the listener and keeps a later close from hitting a reused
    // descriptor number.
    for (int *fd : {&printer.printListener, &printer.statusListener}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

bool Simulator::start(std::string &error)
{
    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (udp_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    // SO_BROADCAST is required for the broadcast answer mode, which sends to 255.255.255.255.
    setsockopt(udp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(udp_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Tests fire many datagrams back to back; the default buffer drops some.
    const int receiveBuffer = 4 << 20;
    setsockopt(udp_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(options_.udpPort);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // On this or any later failure the sockets already opened stay open for the destructor to
    // close.
    if (bind(udp_, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        error = "UDP port " + std::to_string(options_.udpPort) + ": " + std::strerror(errno);
        return false;
    }

    // Builds the JSON array by hand; a comma goes before each entry once the text holds more than
    // "[", and a port is null when its listener is not open.
    std::string printers = "[";
    for (Printer &p : printers_) {
        if (!openListeners(p, error))
            return false;
        if (printers.size() > 1)
            printers += ',';
        printers +=
            "{\"mac\":" + jsonString(macHex(p.options.mac)) + ",\"ip\":" + jsonString(p.options.network.ip) +
            ",\"print\":" + (p.printListener >= 0 ? std::to_string(p.options.printPort) : "null") +
            ",\"status\":" + (p.statusListener >= 0 ? std::to_string(options_.statusPort) : "null") + "}";
    }
    printers += "]";
    log_.write(Event("ready").num("udp", options_.udpPort).json("printers", printers));
    return true;
}

// The poll list is rebuilt each pass because restarts replace listeners and accepts and closes
// change connections_; sources runs parallel to fds, giving each entry its kind and its index into
// printers_ or connections_.
void Simulator::run(const volatile std::sig_atomic_t &stopFlag, const sigset_t &waitMask)
{
    enum class Source { udp, printListener, statusListener, connection };
    std::vector<pollfd> fds;
    std::vector<std::pair<Source, std::size_t>> sources;
    while (!stopFlag) {
        fds.clear();
        sources.clear();
        fds.push_back({udp_, POLLIN, 0});
        sources.emplace_back(Source::udp, 0);
        for (std::size_t i = 0; i < printers_.size(); ++i) {
            if (printers_[i].printListener >= 0) {
                fds.push_back({printers_[i].printListener, POLLIN, 0});
                sources.emplace_back(Source::printListener, i);
            }
            if (printers_[i].statusListener >= 0) {
                fds.push_back({printers_[i].statusListener, POLLIN, 0});
                sources.emplace_back(Source::statusListener, i);
            }
        }
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            fds.push_back({connections_[i].fd, POLLIN, 0});
            sources.emplace_back(Source::connection, i);
        }

        // No timeout: the call blocks until a socket is ready or a signal arrives. Signals are let
        // in only here through waitMask, so one that sets stopFlag ends the wait with EINTR and
        // the loop test sees the flag. Other errors are logged and the pass starts over.
        if (ppoll(fds.data(), fds.size(), nullptr, &waitMask) < 0) {
            if (errno != EINTR)
                log_.write(Event("error").str("what", "ppoll").str("reason", std::strerror(errno)));
            continue;
        }
        // Connections first: accepting appends to connections_ and a restart
        // (from UDP) may close some, so their indexes are used before either.
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (sources[i].first == Source::connection && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                readConnection(connections_[sources[i].second]);
        // Second pass: UDP and listeners. Connection entries were served above and fall through to
        // the empty case.
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR)))
                continue;
            switch (sources[i].first) {
            case Source::udp:
                readUdp();
                break;
            case Source::printListener:
            case Source::statusListener: {
                // A restart may have replaced the listener in the meantime.
                const Printer &p = printers_[sources[i].second];
                const bool status = sources[i].first == Source::statusListener;
                // A stale entry whose fd no longer matches the printer's listener is skipped
                // rather than accepted on.
                if (fds[i].fd == (status ? p.statusListener : p.printListener))
                    acceptOn(fds[i].fd, sources[i].second, status);
                break;
            }
            case Source::connection:
                break;
            }
        }
        // Closed connections are removed only after both passes, so every index taken from sources
        // in this pass still points at the same connection.
        connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                          [](const Connection &c) { return c.closed; }),
                           connections_.end());
    }
}

// Drains the nonblocking socket: reads until recvfrom fails, normally with EAGAIN once no datagram
// is left. 65536 bytes hold any UDP payload, and each datagram is handled in arrival order.
void Simulator::readUdp()
{
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size =
            recvfrom(udp_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (size < 0)
            return;
        handleDatagram(buffer.data(), static_cast<std::size_t>(size),
                       addressText(from.sin_addr.s_addr, ntohs(from.sin_port)), ntohs(from.sin_port),
                       from.sin_addr.s_addr);
    }
}

// First printer with this MAC, or nullptr; with duplicate MACs the later printers are never
// chosen.
Simulator::Printer *Simulator::printerByMac(const pp::TargetMac &mac)
{
    for (Printer &p : printers_)
        if (p.options.mac == mac)
            return &p;
    return nullptr;
}

void Simulator::handleDatagram(const std::uint8_t *data, std::size_t size, const std::string &from,
                               std::uint16_t fromPort, std::uint32_t fromAddress)
{
    // The hex of the raw bytes is made once here and goes into whichever event gets logged.
    const Datagram d = classifyDatagram(data, size);
    const std::string bytes = hexText(data, size);
    switch (d.kind) {
    case DatagramKind::probe:
        log_.write(Event("probe").str("from", from));
        // Every printer answers the same probe, each deciding for itself in answerProbe whether
        // and how.
        for (Printer &p : printers_)
            answerProbe(p, fromAddress, fromPort);
        return;
    case DatagramKind::config:
    case DatagramKind::restart: {
        Printer *printer = printerByMac(d.mac);
        if (!printer) {
            // valid=true because the datagram parsed; only the MAC matched no printer.
            log_.write(Event("unknown-mac")
                           .str("kind", kindName(d.kind))
                           .str("mac", macHex(d.mac))
                           .str("from", from)
                           .str("bytes", bytes)
                           .flag("valid", true));
        } else if (d.kind == DatagramKind::config) {
            applyConfig(*printer, d.param, d.value, from, bytes);
        } else {
            restart(*printer, from, bytes);
        }
        return;
    }
    case DatagramKind::malformed:
        log_.write(Event("malformed")
                       .str("from", from)
                       .str("reason", d.reason)
                       .str("bytes", bytes)
                       .flag("valid", false));
        return;
    case DatagramKind::ignored:
        // Replies of the printers (ours included) and foreign traffic.
        log_.write(
            Event("ignored").str("from", from).num("size", static_cast<long long>(size)).str("bytes", bytes));
        return;
    }
}

void Simulator::answerProbe(Printer &printer, std::uint32_t toAddress, std::uint16_t toPort)
{
    const PrinterOptions &o = printer.options;
    if (o.answer == AnswerMode::silent)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(toPort);
    to.sin_addr.s_addr = o.answer == AnswerMode::broadcast ? htonl(INADDR_BROADCAST) : toAddress;
    const std::string reply = replyDatagram(o);
    std::string source, error;
    Event event("reply");
    event.str("printer", macHex(o.mac)).str("to", addressText(to.sin_addr.s_addr, toPort));
    event.str("mode", o.answer == AnswerMode::broadcast ? "broadcast" : "unicast").str("bytes", hexOf(reply));
    // The source tried is the IP currently in effect, the same one the listeners are bound to.
    if (sendFrom(udp_, o.network.ip, to, reply, source, error))
        event.str("source", source);
    else
        event.str("error", error);
    log_.write(event);
}

void Simulator::applyConfig(Printer &printer, char param, const std::string &value, const std::string &from,
                            const std::string &bytes)
{
    // A refused value leaves pending untouched; an accepted one is held in pending and has no
    // effect on sockets or replies until restart.
    const bool accepted = acceptable(param, value);
    if (accepted) {
        NetworkSettings &n = printer.pending;
        switch (param) {
        case 'D':
            n.dhcp = value == "1";
            break;
        case 'I':
            n.ip = value;
            break;
        case 'S':
            n.mask = value;
            break;
        // Every parameter other than 'D', 'I' and 'S' is taken as the gateway.
        default:
            n.gateway = value;
        }
    }
    Event event("config");
    event.str("printer", macHex(printer.options.mac)).str("from", from).str("param", std::string(1, param));
    event.str("value", value).str("bytes", bytes).flag("valid", true).flag("accepted", accepted);
    if (!accepted)
        event.str("reason", param == 'D' ? "DHCP value is neither 0 nor 1" : "value is no IPv4 address");
    log_.write(event);
}

// Compares all four pending fields with those in effect to set "changed", then puts pending into
// effect whether or not anything changed.
void Simulator::restart(Printer &printer, const std::string &from, const std::string &bytes)
{
    NetworkSettings &current = printer.options.network;
    const bool ipChanged = printer.pending.ip != current.ip;
    const bool changed = ipChanged || printer.pending.mask != current.mask ||
                         printer.pending.gateway != current.gateway || printer.pending.dhcp != current.dhcp;
    current = printer.pending;
    log_.write(Event("restart")
                   .str("printer", macHex(printer.options.mac))
                   .str("from", from)
                   .str("bytes", bytes)
                   .flag("valid", true)
                   .flag("changed", changed)
                   .num("dhcp", current.dhcp ? 1 : 0)
                   .str("ip", current.ip)
                   .str("mask", current.mask)
                   .str("gateway", current.gateway));

    // A restarting printer drops its connections and comes back on its new address.
    const std::size_t index = static_cast<std::size_t>(&printer - printers_.data());
    // Only this printer's live connections are closed; ones already closed are skipped so their fd
    // is not closed twice.
    for (Connection &c : connections_)
        if (c.printer == index && !c.closed)
            closeConnection(c, "restart");
    // Only an IP change rebinds the listeners; mask, gateway or DHCP changes keep the open
    // sockets. If rebinding fails the error is logged and the listeners that failed stay at -1, so
    // run no longer polls them.
    if (ipChanged) {
        closeListeners(printer);
        std::string error;
        if (!openListeners(printer, error))
            log_.write(Event("error")
                           .str("what", "listen")
                           .str("printer", macHex(printer.options.mac))
                           .str("reason", error));
    }
}

// Accepts until accept4 fails, normally with EAGAIN. New sockets are nonblocking like the rest,
// ids count up from 1 for the simulator's whole life, and printer is an index into printers_.
void Simulator::acceptOn(int listener, std::size_t printer, bool status)
{
    for (;;) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const int fd =
            accept4(listener, reinterpret_cast<sockaddr *>(&from), &fromSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Connection c;
        c.fd = fd;
        c.printer = printer;
        c.status = status;
        c.id = nextConnectionId_++;
        c.peer = addressText(from.sin_addr.s_addr, ntohs(from.sin_port));
        log_.write(Event(status ? "status-connect" : "print-connect")
                       .str("printer", macHex(printers_[printer].options.mac))
                       .num("conn", c.id)
                       .str("from", c.peer));
        connections_.push_back(std::move(c));
    }
}

// Skips a connection already closed, for example by close-after on an earlier query.
void Simulator::readConnection(Connection &c)
{
    if (c.closed)
        return;
    std::uint8_t buffer[4096];
    for (;;) {
        // Reads until the socket is empty. A zero read means the peer closed; EAGAIN, EWOULDBLOCK
        // and EINTR only end this round and leave the connection for the next poll; any other
        // error closes it.
        const ssize_t size = recv(c.fd, buffer, sizeof buffer, 0);
        if (size == 0 || (size < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closeConnection(c, size == 0 ? "peer" : std::strerror(errno));
            return;
        }
        if (size < 0)
            return;
        const std::string mac = macHex(printers_[c.printer].options.mac);
        const std::size_t n = static_cast<std::size_t>(size);
        if (!c.status) {
            // Every print byte is kept until close, where closeConnection logs the total size and
            // hex.
            c.received.insert(c.received.end(), buffer, buffer + n);
            log_.write(
                Event("print-data").str("printer", mac).num("conn", c.id).str("bytes", hexText(buffer, n)));
            // The command may arrive split over reads: search what came since
            // the last match, from the last bytes that could start one.
            const auto &cmd = pp::testPageCmd;
            while (c.received.size() >= c.selftestScan + cmd.size()) {
                const auto begin = c.received.begin() + static_cast<std::ptrdiff_t>(c.selftestScan);
                const auto found = std::search(begin, c.received.end(), cmd.begin(), cmd.end());
                if (found == c.received.end()) {
                    // With a command of k bytes, the next search starts k-1 bytes before the end,
                    // so a command split over reads is still found; e.g. 100 bytes and k = 4 give
                    // a restart at offset 97.
                    c.selftestScan = c.received.size() - (cmd.size() - 1);
                    break;
                }
                const auto offset = static_cast<std::size_t>(found - c.received.begin());
                log_.write(Event("selftest")
                               .str("printer", mac)
                               .num("conn", c.id)
                               .num("offset", static_cast<long long>(offset)));
                // Scanning resumes after the match, so each occurrence is logged once and
                // overlapping ones are not counted.
                c.selftestScan = offset + cmd.size();
            }
            continue;
        }
        pp::Bytes unexpected;
        // Byte-wise state machine for the two-byte query. escPending is kept in the connection, so
        // a query split across reads still counts. Bytes after a close-after are dropped.
        for (std::size_t i = 0; i < n && !c.closed; ++i) {
            const std::uint8_t b = buffer[i];
            if (c.escPending) {
                c.escPending = false;
                if (b == pp::statusQuery[1]) {
                    statusQuery(c);
                    continue;
                }
                // The first byte held back was not followed by the second, so it is reported as
                // unexpected and the current byte is checked again below: first, first, second
                // gives one unexpected byte and one query.
                unexpected.push_back(pp::statusQuery[0]);
            }
            if (b == pp::statusQuery[0])
                c.escPending = true;
            else
                unexpected.push_back(b);
        }
        if (!unexpected.empty())
            log_.write(Event("status-data")
                           .str("printer", mac)
                           .num("conn", c.id)
                           .str("unexpected", hexOf(unexpected)));
        if (c.closed)
            return;
    }
}

// stall logs a query with a null reply and sends nothing, which the client sees as a timeout.
void Simulator::statusQuery(Connection &c)
{
    Printer &printer = printers_[c.printer];
    Event event("status-query");
    event.str("printer", macHex(printer.options.mac)).num("conn", c.id);
    if (printer.options.status == StatusMode::stall) {
        log_.write(event.null("reply"));
        return;
    }
    const auto &replies = printer.options.statusReplies;
    // Replies are used in order and the last one repeats once the list runs out: with two replies,
    // the third and later queries get the second. The counter is per printer, so it runs on across
    // connections and restarts.
    const pp::Bytes &reply = replies[std::min(printer.nextStatusReply, replies.size() - 1)];
    ++printer.nextStatusReply;
    // A failed send is logged as an error, but the reply is still logged and counted as an answer.
    if (send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
        event.str("error", std::strerror(errno));
    log_.write(event.str("reply", hexOf(reply)));
    ++c.answers;
    // 0 means never close; N closes the connection after its Nth answer.
    if (printer.options.statusCloseAfter != 0 && c.answers >= printer.options.statusCloseAfter)
        closeConnection(c, "close-after");
}

void Simulator::closeConnection(Connection &c, const char *reason)
{
    Event event(c.status ? "status-close" : "print-close");
    event.str("printer", macHex(printers_[c.printer].options.mac)).num("conn", c.id).str("reason", reason);
    if (!c.status)
        event.num("size", static_cast<long long>(c.received.size())).str("bytes", hexOf(c.received));
    log_.write(event);
    close(c.fd);
    // The connection stays in connections_ until run erases it at the end of the pass; the flag
    // stops any further reads, queries or second close.
    c.closed = true;
}

} // namespace printersim
