// Cost of one rescan of the serial enumerator (the udev scan plus the
// comparison with the current map) for a given number of tty devices in a
// umockdev testbed. Run under umockdev-wrapper; run-serial-rescan.sh runs it
// for several sizes, also under callgrind.
//
//   serial_rescan_bench <devices> <rounds>
#include "mocktestbed.h"
#include "serialdeviceenumerator_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Kept out of line and under a plain name: callgrind collects only inside it
// (--toggle-collect=rescanOnce*).
__attribute__((noinline)) bool rescanOnce(const SerialDeviceEnumeratorPrivate &enumerator,
                                          const SerialInfoMap &current)
{
    return enumerator.updateInfo() == current;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
    if (devices < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: %s <devices> <rounds>\n", argv[0]);
        return 2;
    }

    // Half built-in ports without properties, half USB adapters with the
    // properties udev gives an FTDI cable.
    MockTestbed testbed;
    for (int i = 0; i < devices; ++i) {
        if (i % 2 == 0) {
            testbed.addTty(QStringLiteral("ttyS%1").arg(i / 2), {}, QStringLiteral("4:%1").arg(64 + i / 2));
        } else {
            testbed.addTty(QStringLiteral("ttyUSB%1").arg(i / 2),
                           {"ID_BUS", "usb", "ID_USB_DRIVER", "ftdi_sio", "ID_MODEL_ENC",
                            "FT232R\\x20USB\\x20UART", "ID_MODEL_FROM_DATABASE", "FT232 Serial (UART) IC",
                            "ID_VENDOR_ID", "0403", "ID_MODEL_ID", "6001", "ID_VENDOR_FROM_DATABASE",
                            "Future Technology Devices International, Ltd", "ID_REVISION", "0600"},
                           QStringLiteral("188:%1").arg(i / 2));
        }
    }

    SerialDeviceEnumeratorPrivate enumerator;
    if (!enumerator.isValid()) {
        std::fprintf(stderr, "udev set-up failed\n");
        return 1;
    }
    const SerialInfoMap current = enumerator.updateInfo();
    if (current.size() != devices) {
        std::fprintf(stderr, "scan found %d of %d devices\n", int(current.size()), devices);
        return 1;
    }

    qint64 total = 0;
    qint64 fastest = -1;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const bool unchanged = rescanOnce(enumerator, current);
        const qint64 elapsed = timer.nsecsElapsed();
        if (!unchanged) {
            std::fprintf(stderr, "rescan saw a change\n");
            return 1;
        }
        total += elapsed;
        fastest = fastest < 0 ? elapsed : std::min(fastest, elapsed);
    }
    std::printf("devices %d rounds %d mean_us %.1f min_us %.1f\n", devices, rounds, total / 1000.0 / rounds,
                fastest / 1000.0);
    return 0;
}
