// printer-sim: plays NRX network printers for tests and demos; usage in
// simoptions.h and --help.
#include "jsonlog.h"
#include "netnsguard.h"
#include "simoptions.h"
#include "simulator.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStop(int signal)
{
    stopSignal = signal;
}

} // namespace

int main(int argc, char **argv)
{
    printersim::SimOptions options;
    std::string error;
    if (!printersim::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "printer-sim: %s\n%s", error.c_str(), printersim::usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(printersim::usageText(), stdout);
        return 0;
    }

    // Broadcast answers must never reach the machine's own network.
    if (!printersim::inTestNetwork(error)) {
        std::fprintf(stderr,
                     "printer-sim: refusing to start: %s; run it in a test namespace (tools/rig/netrig.sh)\n",
                     error.c_str());
        return 3;
    }

    printersim::JsonLog log;
    if (!log.open(options.logPath, error)) {
        std::fprintf(stderr, "printer-sim: %s\n", error.c_str());
        return 1;
    }

    // Stop signals are held back except while waiting for sockets, so that
    // none is lost between the check of the flag and the wait.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction action {};
    action.sa_handler = onStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    printersim::Simulator simulator(options, log);
    if (!simulator.start(error)) {
        log.write(printersim::Event("error").str("what", "start").str("reason", error));
        std::fprintf(stderr, "printer-sim: %s\n", error.c_str());
        return 1;
    }
    simulator.run(stopSignal, waitMask);
    log.write(printersim::Event("stop").num("signal", stopSignal));
    return 0;
}
