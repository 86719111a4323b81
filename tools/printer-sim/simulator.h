// The event loop of printer-sim: one UDP socket on port 3000 shared by all
// simulated printers, and per printer a raw print listener and a status
// listener on the printer's own address.
#pragma once

#include "jsonlog.h"
#include "simoptions.h"

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

namespace printersim {

class Simulator {
public:
    Simulator(const SimOptions &options, JsonLog &log);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Binds every socket, then logs "ready".
    bool start(std::string &error);
    // Serves until stopFlag is set; signals are taken only while waiting,
    // with waitMask as the signal mask.
    void run(const volatile std::sig_atomic_t &stopFlag, const sigset_t &waitMask);

private:
    struct Printer {
        PrinterOptions options;  // options.network: the settings in effect
        NetworkSettings pending; // what the next restart puts into effect
        int printListener = -1;
        int statusListener = -1;
        std::size_t nextStatusReply = 0;
    };
    struct Connection {
        int fd = -1;
        std::size_t printer = 0;
        bool status = false; // status port, else raw print port
        long id = 0;
        std::string peer;
        printerprotocol::Bytes received;
        std::size_t selftestScan = 0;
        unsigned answers = 0;
        bool escPending = false;
        bool closed = false;
    };

    bool openListeners(Printer &printer, std::string &error);
    void closeListeners(Printer &printer);
    void readUdp();
    void handleDatagram(const std::uint8_t *data, std::size_t size, const std::string &from,
                        std::uint16_t fromPort, std::uint32_t fromAddress);
    void answerProbe(Printer &printer, std::uint32_t toAddress, std::uint16_t toPort);
    void applyConfig(Printer &printer, char param, const std::string &value, const std::string &from,
                     const std::string &bytes);
    void restart(Printer &printer, const std::string &from, const std::string &bytes);
    void acceptOn(int listener, std::size_t printer, bool status);
    void readConnection(Connection &connection);
    void statusQuery(Connection &connection);
    void closeConnection(Connection &connection, const char *reason);
    Printer *printerByMac(const printerprotocol::TargetMac &mac);

    SimOptions options_;
    JsonLog &log_;
    std::vector<Printer> printers_;
    std::vector<Connection> connections_;
    int udp_ = -1;
    long nextConnectionId_ = 1;
};

// The reply datagram a printer sends to a probe, from its current settings.
std::string replyDatagram(const PrinterOptions &printer);

} // namespace printersim
