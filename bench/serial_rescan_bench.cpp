// Cost of one rescan of the serial enumerator (the udev scan plus the
// comparison with the current map) against a bare libudev pass that reads
// the same properties of the same devices with nothing kept. The testbed is
// shaped like a machine: virtual consoles, console and ptmx, built-in ports
// on the platform bus, USB adapters and modems below their USB device and
// interface, Bluetooth and other lines. Run under umockdev-wrapper;
// run-serial-rescan.sh runs it for several sizes, also under callgrind.
//
//   serial_rescan_bench <devices> <rounds> [rescan|bare]
//
// <devices> is the number of tty devices in the testbed (about two in three
// are serial lines). Prints the median and the minimum wall time of a round
// after one warm-up round.
#include "mocktestbed.h"
#include "serialdeviceenumerator_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libudev.h>
#include <vector>

namespace {

// Kinds of tty device, repeated in this order; they mix the examples of a
// machine's tty subsystem.
enum class Kind { BuiltIn, VirtualConsole, UsbAdapter, UsbModem, Bluetooth, OtherSerial, Unlisted };
const Kind mix[] = {Kind::BuiltIn,        Kind::VirtualConsole, Kind::BuiltIn,        Kind::UsbAdapter,
                    Kind::VirtualConsole, Kind::BuiltIn,        Kind::UsbModem,       Kind::VirtualConsole,
                    Kind::BuiltIn,        Kind::UsbAdapter,     Kind::VirtualConsole, Kind::BuiltIn,
                    Kind::Bluetooth,      Kind::Unlisted,       Kind::BuiltIn,        Kind::OtherSerial};

// What udev's rules give a USB serial line, after the ones the enumerator reads.
QStringList usbProperties(int number, const QString &driver, const QString &vendor, const QString &model,
                          const QString &modelEnc, const QString &modelName, const QString &vendorName)
{
    const QString serial = QStringLiteral("A%1").arg(number, 7, 10, QLatin1Char('0'));
    return {
        "ID_BUS",
        "usb",
        "ID_USB_DRIVER",
        driver,
        "ID_MODEL_ENC",
        modelEnc,
        "ID_MODEL_FROM_DATABASE",
        modelName,
        "ID_VENDOR_ID",
        vendor,
        "ID_MODEL_ID",
        model,
        "ID_VENDOR_FROM_DATABASE",
        vendorName,
        "ID_REVISION",
        "0600",
        "ID_VENDOR",
        "FTDI",
        "ID_VENDOR_ENC",
        "FTDI",
        "ID_MODEL",
        QString(modelEnc).replace(QLatin1String("\\x20"), QLatin1String("_")),
        "ID_SERIAL",
        QStringLiteral("FTDI_%1_%2").arg(model, serial),
        "ID_SERIAL_SHORT",
        serial,
        "ID_TYPE",
        "generic",
        "ID_USB_INTERFACES",
        ":ffffff:",
        "ID_USB_INTERFACE_NUM",
        "00",
        "ID_PATH",
        QStringLiteral("pci-0000:00:14.0-usb-0:%1:1.0").arg(number),
        "ID_PATH_TAG",
        QStringLiteral("pci-0000_00_14_0-usb-0_%1_1_0").arg(number),
        "ID_MM_CANDIDATE",
        "1",
        "DEVLINKS",
        QStringLiteral("/dev/serial/by-id/usb-FTDI_%1-if00 /dev/serial/by-path/pci-0000:00:14.0-usb-0:%2:1.0")
            .arg(serial)
            .arg(number),
        "TAGS",
        ":systemd:",
        "CURRENT_TAGS",
        ":systemd:"};
}

void buildMachine(MockTestbed &testbed, int devices)
{
    // Directories that hold devices without being one themselves.
    for (const char *dir : {"/sys/devices/virtual/tty", "/sys/devices/platform", "/sys/devices/pnp0"})
        QDir().mkpath(testbed.rootDir() + QLatin1String(dir));
    const QString virtualTty = QStringLiteral("/sys/devices/virtual/tty");
    const QString pciBus = testbed.addDevice("pci", "pci0000:00", {}, {}, {});
    const QString usbController = testbed.addDevice("pci", "0000:00:14.0", pciBus, {"vendor", "0x8086"},
                                                    {"DRIVER", "xhci_hcd", "PCI_ID", "8086:A36D"});
    const QString usbRoot =
        testbed.addDevice("usb", "usb1", usbController, {"idVendor", "1d6b"},
                          {"DEVTYPE", "usb_device", "DRIVER", "usb", "PRODUCT", "1d6b/2/515"});
    const QString platform =
        testbed.addDevice("platform", "serial8250", "/sys/devices/platform", {}, {"DRIVER", "serial8250"});
    const QString pnp =
        testbed.addDevice("pnp", "00:05", "/sys/devices/pnp0", {"id", "PNP0501"}, {"DRIVER", "serial"});

    int count[7] = {};
    int usbPorts = 0;
    auto usbInterface = [&](const QString &vendor, const QString &model, const QString &driver) {
        const int port = ++usbPorts;
        const QString device = testbed.addDevice(
            "usb", QStringLiteral("1-%1").arg(port), usbRoot, {"idVendor", vendor, "idProduct", model},
            {"DEVTYPE", "usb_device", "DRIVER", "usb", "PRODUCT", vendor + "/" + model + "/600"});
        return testbed.addDevice("usb", QStringLiteral("1-%1:1.0").arg(port), device,
                                 {"bInterfaceNumber", "00"},
                                 {"DEVTYPE", "usb_interface", "DRIVER", driver, "INTERFACE", "255/255/255"});
    };
    for (int i = 0; i < devices; ++i) {
        const Kind kind = mix[i % (sizeof mix / sizeof *mix)];
        const int n = count[int(kind)]++;
        switch (kind) {
        case Kind::BuiltIn:
            testbed.addTty(QStringLiteral("ttyS%1").arg(n), {"ID_PATH", "platform-serial8250"},
                           QStringLiteral("4:%1").arg(64 + n), n < 2 ? pnp : platform);
            break;
        case Kind::VirtualConsole: {
            // The first two are the console and ptmx, the others ttyN.
            const QString name = n == 0   ? QStringLiteral("console")
                                 : n == 1 ? QStringLiteral("ptmx")
                                          : QStringLiteral("tty%1").arg(n - 2);
            testbed.addTty(name, {},
                           n < 2 ? QStringLiteral("5:%1").arg(n + 1) : QStringLiteral("4:%1").arg(n - 2),
                           virtualTty);
            break;
        }
        case Kind::UsbAdapter: {
            const QString interface = usbInterface("0403", "6001", "ftdi_sio");
            const QString port = testbed.addDevice("usb-serial", QStringLiteral("ttyUSB%1").arg(n), interface,
                                                   {}, {"DRIVER", "ftdi_sio"});
            testbed.addTty(QStringLiteral("ttyUSB%1").arg(n),
                           usbProperties(usbPorts, "ftdi_sio", "0403", "6001", "FT232R\\x20USB\\x20UART",
                                         "FT232 Serial (UART) IC",
                                         "Future Technology Devices International, Ltd"),
                           QStringLiteral("188:%1").arg(n), port);
            break;
        }
        case Kind::UsbModem: {
            const QString interface = usbInterface("1546", "01a8", "cdc_acm");
            testbed.addTty(QStringLiteral("ttyACM%1").arg(n),
                           usbProperties(usbPorts, "cdc_acm", "1546", "01a8", "u-blox\\x20GNSS\\x20receiver",
                                         "[u-blox 8]", "U-Blox AG"),
                           QStringLiteral("166:%1").arg(n), interface);
            break;
        }
        case Kind::Bluetooth:
            testbed.addTty(QStringLiteral("rfcomm%1").arg(n), {}, QStringLiteral("216:%1").arg(n),
                           virtualTty);
            break;
        case Kind::OtherSerial:
            testbed.addTty(QStringLiteral("ttyMI%1").arg(n), {}, QStringLiteral("174:%1").arg(n), pciBus);
            break;
        case Kind::Unlisted:
            testbed.addTty(QStringLiteral("ttyAMA%1").arg(n), {}, QStringLiteral("204:%1").arg(64 + n),
                           platform);
            break;
        }
    }
}

const char *const serialFragments[] = {"ttyS", "ttyUSB", "ttyACM", "ttyMI", "rfcomm"};
// Read once each, besides ID_BUS and, on the usb bus, ID_USB_DRIVER.
const char *const readProperties[] = {"ID_MODEL_FROM_DATABASE",
                                      "ID_REVISION",
                                      "ID_MODEL_ENC",
                                      "ID_VENDOR_FROM_DATABASE",
                                      "SUBSYSTEM",
                                      "ID_MODEL_ID",
                                      "ID_VENDOR_ID",
                                      "DEVNAME"};

std::size_t length(const char *text)
{
    return text ? std::strlen(text) : 0;
}

} // namespace

// The measured functions are kept out of line under plain names: callgrind
// collects only inside one of them (--toggle-collect=measured...), so the
// warm-up round, made through the inner functions, is not counted.

__attribute__((noinline)) bool measuredRescan(SerialDeviceEnumeratorPrivate &enumerator)
{
    return !enumerator.rescan();
}

// The libudev work of a rescan and nothing else: the same enumeration, the
// same node test and the same properties of each serial line, whose lengths
// are summed so that nothing is optimised away.
__attribute__((noinline)) std::size_t barePass(udev *context)
{
    std::size_t sum = 0;
    udev_enumerate *enumerate = udev_enumerate_new(context);
    if (!enumerate)
        return 0;
    udev_enumerate_add_match_subsystem(enumerate, "tty");
    udev_enumerate_scan_devices(enumerate);
    for (udev_list_entry *entry = udev_enumerate_get_list_entry(enumerate); entry;
         entry = udev_list_entry_get_next(entry)) {
        udev_device *device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!device)
            continue;
        const char *node = udev_device_get_devnode(device);
        for (const char *fragment : serialFragments) {
            if (!node || !std::strstr(node, fragment))
                continue;
            for (const char *name : readProperties)
                sum += length(udev_device_get_property_value(device, name));
            const char *bus = udev_device_get_property_value(device, "ID_BUS");
            sum += length(bus);
            if (bus && std::strcmp(bus, "usb") == 0)
                sum += length(udev_device_get_property_value(device, "ID_USB_DRIVER"));
            sum += length(udev_device_get_syspath(device));
        }
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    return sum;
}

__attribute__((noinline)) std::size_t measuredBarePass(udev *context)
{
    return barePass(context);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
    const bool bare = argc > 3 && std::strcmp(argv[3], "bare") == 0;
    if (devices < 1 || rounds < 1 || (argc > 3 && !bare && std::strcmp(argv[3], "rescan") != 0)) {
        std::fprintf(stderr, "usage: %s <devices> <rounds> [rescan|bare]\n", argv[0]);
        return 2;
    }

    MockTestbed testbed;
    buildMachine(testbed, devices);

    SerialDeviceEnumeratorPrivate enumerator;
    if (!enumerator.isValid()) {
        std::fprintf(stderr, "udev set-up failed\n");
        return 1;
    }
    // The warm-up round, which also checks that the testbed is what it seems.
    const SerialInfoMap current = enumerator.updateInfo();
    const std::size_t bareSum = barePass(enumerator.udevContext);
    if (current.isEmpty() || bareSum == 0) {
        std::fprintf(stderr, "the scan found no serial line\n");
        return 1;
    }
    // The enumerator keeps what the first scan found; a rescan then finds
    // nothing changed, as every measured one must.
    enumerator.infoMap = current;
    if (enumerator.rescan() || enumerator.infoMap != current) {
        std::fprintf(stderr, "a rescan of the unchanged testbed saw a change\n");
        return 1;
    }

    std::vector<qint64> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const bool same =
            bare ? measuredBarePass(enumerator.udevContext) == bareSum : measuredRescan(enumerator);
        times.push_back(timer.nsecsElapsed());
        if (!same) {
            std::fprintf(stderr, "a round saw a change\n");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    const double median = times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
    std::printf("devices %d serial %d rounds %d median_us %.1f min_us %.1f\n", devices, int(current.size()),
                rounds, median / 1000.0, times.front() / 1000.0);
    return 0;
}
