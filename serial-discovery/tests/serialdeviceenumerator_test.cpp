// SerialDeviceEnumerator against real libudev on umockdev testbeds; run under
// umockdev-wrapper.
#include "mocktestbed.h"
#include "serialdeviceenumerator.h"
#include "serialdeviceenumerator_p.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <libudev.h>
#include <memory>

namespace {

// Thirteen empty strings, one for each getter in record(). This is what an empty snapshot gives.
const QStringList noRecord(13);

// A USB adapter among other serial lines, and the record it gets.
const QStringList adapterProperties{"ID_BUS",
                                    "usb",
                                    "ID_USB_DRIVER",
                                    "ftdi_sio",
                                    "ID_MODEL_ENC",
                                    "FT232R\\x20USB\\x20UART",
                                    "ID_MODEL_FROM_DATABASE",
                                    "FT232 Serial (UART) IC",
                                    "ID_VENDOR_ID",
                                    "0403",
                                    "ID_MODEL_ID",
                                    "6001",
                                    "ID_VENDOR_FROM_DATABASE",
                                    "Future Technology Devices International, Ltd",
                                    "ID_REVISION",
                                    "0600"};
// The record expected from adapterProperties. Location is ID_MODEL_ENC with each \x20 made a
// blank. The friendly name is the description followed by " (/dev/ttyUSB0)". The driver comes from
// ID_USB_DRIVER because ID_BUS is usb. Service stays empty because no property fills it.
const QStringList adapterRecord{"/dev/ttyUSB0",
                                "/sys/devices/ttyUSB0",
                                "tty",
                                "FT232R USB UART",
                                "ftdi_sio",
                                "FT232 Serial (UART) IC (/dev/ttyUSB0)",
                                "FT232 Serial (UART) IC",
                                "0403",
                                "6001",
                                "Future Technology Devices International, Ltd",
                                "",
                                "usb",
                                "0600"};

// The string getters in record order, hardwareID left out.
QStringList record(const SerialDeviceEnumerator &enumerator)
{
    // Indices used by recordWith below: 3 location, 4 driver, 5 friendly name, 6 description, 7
    // vendor, 8 product, 9 manufacturer, 11 bus, 12 revision.
    return {enumerator.shortName(),    enumerator.systemPath(), enumerator.subSystem(),
            enumerator.locationInfo(), enumerator.driver(),     enumerator.friendlyName(),
            enumerator.description(),  enumerator.vendorID(),   enumerator.productID(),
            enumerator.manufacturer(), enumerator.service(),    enumerator.bus(),
            enumerator.revision()};
}

// Gives the socket notifier the chance to deliver whatever events are pending.
void settle()
{
    // The 100 ms of event loop lets a second emission arrive, so a count of 1 also shows that no
    // extra emission came.
    QTest::qWait(100);
}

// Counting stand-ins for the udev set-up calls.
int contextsMade, monitorsMade, contextsReleased, monitorsReleased;

// Makes the set-up fail at its first step, so no monitor is asked for.
udev *noContext()
{
    return nullptr;
}
// These counting versions forward to the real libudev calls, so a complete set-up still works
// against the testbed.
udev *countedContext()
{
    ++contextsMade;
    return udev_new();
}
udev_monitor *noMonitor(udev *, const char *)
{
    return nullptr;
}
udev_monitor *countedMonitor(udev *context, const char *source)
{
    ++monitorsMade;
    return udev_monitor_new_from_netlink(context, source);
}
udev_monitor *countedMonitorRelease(udev_monitor *monitor)
{
    ++monitorsReleased;
    return udev_monitor_unref(monitor);
}
udev *countedContextRelease(udev *context)
{
    ++contextsReleased;
    return udev_unref(context);
}

} // namespace

class SerialDeviceEnumeratorTest : public QObject {
    Q_OBJECT

private slots:
    // Each test function and each data row gets a fresh testbed, so devices from one row never
    // show in the next.
    void init() { testbed = std::make_unique<MockTestbed>(); }
    void cleanup()
    {
        // setupFailure swaps in counting or failing set-up functions. Restoring the defaults
        // before the testbed goes keeps later rows on real libudev.
        SerialDeviceEnumeratorPrivate::udevSetup = SerialDeviceEnumeratorPrivate::defaultUdevSetup;
        testbed.reset();
    }

    void firstScan_data();
    void firstScan();
    void recordFields_data();
    void recordFields();
    void hotPlug();
    void pausedWatchTakesWaitingEvents();
    void selection();
    void noRescanWithoutEvent();
    void memberChange_data();
    void memberChange();
    void nodeReplacedInOneRescan_data();
    void nodeReplacedInOneRescan();
    void setupFailure_data();
    void setupFailure();

private:
    std::unique_ptr<MockTestbed> testbed;
};

void SerialDeviceEnumeratorTest::firstScan_data()
{
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QStringList>("expected");

    // tty7, ttyAMA0 and console match no fragment. The list is sorted by string comparison, so
    // "/dev/ttyS10" comes before "/dev/ttyS2" ('1' < '2') and "/dev/rfcomm0" comes first.
    QTest::newRow("serial devices among others")
        << QStringList{"ttyUSB0", "ttyS2", "tty7", "ttyS10", "rfcomm0", "ttyAMA0", "ttyACM0", "console"}
        << QStringList{"/dev/rfcomm0", "/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0"};
    // ttySAC0 matches because it contains "ttyS", and ttyMI1 because it contains "ttyMI"; ptmx and
    // tty0 contain no fragment.
    QTest::newRow("ttyS and ttyMI inside longer names")
        << QStringList{"ttySAC0", "ttyMI1", "ptmx", "tty0"} << QStringList{"/dev/ttyMI1", "/dev/ttySAC0"};
    // A fragment counts anywhere in the node path, not only after "/dev/".
    QTest::newRow("nodes in folders of /dev")
        << QStringList{"usb/ttyUSB0", "bus/rfcomm1", "ttyS0", "usb/hiddev0", "pts/3"}
        << QStringList{"/dev/bus/rfcomm1", "/dev/ttyS0", "/dev/usb/ttyUSB0"};
    QTest::newRow("no serial device") << QStringList{"tty0", "tty7", "console", "ttyAMA0"} << QStringList();
}

void SerialDeviceEnumeratorTest::firstScan()
{
    QFETCH(QStringList, nodes);
    QFETCH(QStringList, expected);
    for (const QString &node : nodes)
        testbed->addTty(node);

    SerialDeviceEnumerator enumerator;
    QSignalSpy spy(&enumerator, &SerialDeviceEnumerator::hasChanged);
    // Constructing the enumerator does not scan; only enabling it does.
    QVERIFY(enumerator.devicesAvailable().isEmpty());
    enumerator.setEnabled(true);

    // The first list arrives inside setEnabled, and only when there is one.
    QVERIFY(enumerator.isEnabled());
    QCOMPARE(spy.count(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(spy.first().first().toStringList(), expected);
    QCOMPARE(enumerator.devicesAvailable(), expected);
    // Non-serial nodes are selectable too, but isExists is false for them because the scan left
    // them out of the map.
    for (const QString &node : nodes) {
        enumerator.setDeviceName(QStringLiteral("/dev/") + node);
        QCOMPARE(enumerator.isExists(), expected.contains(enumerator.name()));
    }
}

void SerialDeviceEnumeratorTest::recordFields_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("USB adapter") << "ttyUSB0" << adapterProperties << adapterRecord;
    // With no properties every optional member is empty. The friendly name is then the empty
    // description, a blank and the node in parentheses.
    QTest::newRow("built-in port without properties")
        << "ttyS0" << QStringList() << QStringList{"/dev/ttyS0",
                                                   "/sys/devices/ttyS0",
                                                   "tty",
                                                   "",
                                                   "",
                                                   " (/dev/ttyS0)",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   ""};
    // The driver is read only when ID_BUS is usb, so with pci it stays empty. Only the exact
    // sequence \x20 is turned into a blank; \x2f stays as written.
    QTest::newRow("driver only on the usb bus, other escapes kept")
        << "ttyACM0"
        << QStringList{"ID_BUS", "pci", "ID_USB_DRIVER", "cdc_acm", "ID_MODEL_ENC", "Modem\\x2fV2\\x20rev"}
        << QStringList{"/dev/ttyACM0",
                       "/sys/devices/ttyACM0",
                       "tty",
                       "Modem\\x2fV2 rev",
                       "",
                       " (/dev/ttyACM0)",
                       "",
                       "",
                       "",
                       "",
                       "",
                       "pci",
                       ""};
    // Each byte of the UTF-8 text becomes one character. The two-byte é therefore reads back as
    // two characters, both in the description and in the friendly name.
    QTest::newRow("one character per byte")
        << "rfcomm0" << QStringList{"ID_MODEL_FROM_DATABASE", QString::fromUtf8("Caf\u00e9")}
        << QStringList{"/dev/rfcomm0",
                       "/sys/devices/rfcomm0",
                       "tty",
                       "",
                       "",
                       QString::fromLatin1("Caf\xc3\xa9 (/dev/rfcomm0)"),
                       QString::fromLatin1("Caf\xc3\xa9"),
                       "",
                       "",
                       "",
                       "",
                       "",
                       ""};
}

void SerialDeviceEnumeratorTest::recordFields()
{
    QFETCH(QString, node);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, expected);
    testbed->addTty(node, properties);

    SerialDeviceEnumerator enumerator;
    enumerator.setEnabled(true);
    enumerator.setDeviceName(QStringLiteral("/dev/") + node);
    QVERIFY(enumerator.isExists());
    QCOMPARE(record(enumerator), expected);
    // No row fills hardwareID, so it is empty in all of them.
    QCOMPARE(enumerator.hardwareID(), QStringList());
}

void SerialDeviceEnumeratorTest::hotPlug()
{
    const QString builtIn = testbed->addTty("ttyS0", {}, "4:64");
    SerialDeviceEnumerator enumerator;
    QSignalSpy spy(&enumerator, &SerialDeviceEnumerator::hasChanged);
    enumerator.setEnabled(true);
    // The first scan emits inside setEnabled. Clearing the spy leaves only emissions caused by
    // testbed events.
    QCOMPARE(spy.count(), 1);
    spy.clear();
    // Receivers already see the new set.
    QList<QStringList> seenByReceiver;
    // Reading devicesAvailable inside the slot shows that the map is replaced before the signal
    // goes out.
    connect(&enumerator, &SerialDeviceEnumerator::hasChanged, this,
            [&] { seenByReceiver << enumerator.devicesAvailable(); });

    // An adapter is plugged in: one emission with the full list.
    const QString adapter = testbed->addTty("ttyUSB0", {"ID_BUS", "usb", "ID_REVISION", "0600"}, "188:0");
    // wait returns at the first emission; settle then gives a duplicate emission time to show up
    // in the count.
    QVERIFY(spy.wait());
    settle();
    QCOMPARE(spy.count(), 1);
    const QStringList both{"/dev/ttyS0", "/dev/ttyUSB0"};
    QCOMPARE(spy.takeFirst().first().toStringList(), both);

    // Events that leave nodes and records as they were emit nothing.
    testbed->sendEvent(builtIn, "change");
    testbed->addTty("tty7", {}, "4:7");
    settle();
    QCOMPARE(spy.count(), 0);

    // A record member changes, the nodes stay: the same list again.
    testbed->setProperty(adapter, "ID_REVISION", "0700");
    testbed->sendEvent(adapter, "change");
    QVERIFY(spy.wait());
    settle();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().first().toStringList(), both);

    testbed->remove(adapter);
    QVERIFY(spy.wait());
    QCOMPARE(spy.takeFirst().first().toStringList(), QStringList{"/dev/ttyS0"});

    // The last device goes: the empty list.
    testbed->remove(builtIn);
    QVERIFY(spy.wait());
    settle();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().first().toStringList(), QStringList());
    QVERIFY(enumerator.devicesAvailable().isEmpty());
    // One entry per emission after the connect: the add, the revision change and the two removals.
    QCOMPARE(seenByReceiver, (QList<QStringList>{both, both, {"/dev/ttyS0"}, {}}));
}

void SerialDeviceEnumeratorTest::pausedWatchTakesWaitingEvents()
{
    testbed->addTty("ttyS0", {}, "4:64");
    SerialDeviceEnumerator enumerator;
    QSignalSpy spy(&enumerator, &SerialDeviceEnumerator::hasChanged);

    // Disabling first makes a disabled notifier and scans nothing.
    enumerator.setEnabled(false);
    QVERIFY(!enumerator.isEnabled());
    QCOMPARE(enumerator.findChildren<QSocketNotifier *>().size(), 1);
    QVERIFY(enumerator.devicesAvailable().isEmpty());
    enumerator.setEnabled(true);
    QCOMPARE(spy.count(), 1);
    spy.clear();

    // While disabled, the add event is not read, so neither the signal nor the list reflects
    // ttyUSB0.
    enumerator.setEnabled(false);
    QVERIFY(!enumerator.isEnabled());
    const QString adapter = testbed->addTty("ttyUSB0", {}, "188:0");
    settle();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(enumerator.devicesAvailable(), QStringList{"/dev/ttyS0"});

    // Re-enabling scans at once...
    enumerator.setEnabled(true);
    // Re-enabling scans synchronously, so the new adapter is reported before setEnabled returns.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().first().toStringList(), (QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}));

    // ...and the event that waited meanwhile is still taken, with a rescan of
    // its own: it sees a record that changed silently after that scan.
    testbed->setProperty(adapter, "ID_REVISION", "0700");
    QVERIFY(spy.wait());
    QCOMPARE(spy.takeFirst().first().toStringList(), (QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}));
    enumerator.setDeviceName(QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(enumerator.revision(), QStringLiteral("0700"));
}

void SerialDeviceEnumeratorTest::selection()
{
    testbed->addTty("ttyS0", {}, "4:64");
    const QString adapter = testbed->addTty("ttyUSB0", {"ID_REVISION", "0600"}, "188:0");
    SerialDeviceEnumerator enumerator;
    QSignalSpy spy(&enumerator, &SerialDeviceEnumerator::hasChanged);
    QVERIFY(enumerator.name().isEmpty());

    // Selected before the first scan: the scan makes it exist, but the
    // snapshot stays empty until the next selection.
    enumerator.setDeviceName(QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(!enumerator.isExists());
    enumerator.setEnabled(true);
    QVERIFY(enumerator.isExists());
    QCOMPARE(record(enumerator), noRecord);
    enumerator.setDeviceName(QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(enumerator.revision(), QStringLiteral("0600"));

    // Rescans leave the snapshot alone; isExists follows the current map.
    testbed->setProperty(adapter, "ID_REVISION", "0700");
    testbed->sendEvent(adapter, "change");
    QVERIFY(spy.wait());
    // The rescan sees 0700, yet the snapshot taken at selection keeps 0600.
    QCOMPARE(enumerator.revision(), QStringLiteral("0600"));
    testbed->remove(adapter);
    QVERIFY(spy.wait());
    // isExists looks up the current map, while revision still reads the old snapshot.
    QVERIFY(!enumerator.isExists());
    QCOMPARE(enumerator.revision(), QStringLiteral("0600"));

    // The port list's device URI is no key: the name comes back unchanged
    // with an empty record.
    enumerator.setDeviceName(QStringLiteral("serial:/dev/ttyS0"));
    QCOMPARE(enumerator.name(), QStringLiteral("serial:/dev/ttyS0"));
    QCOMPARE(record(enumerator), noRecord);
    QCOMPARE(enumerator.hardwareID(), QStringList());
    QVERIFY(!enumerator.isExists());
}

void SerialDeviceEnumeratorTest::noRescanWithoutEvent()
{
    const QString adapter = testbed->addTty("ttyUSB0", {"ID_REVISION", "0600"}, "188:0");
    SerialDeviceEnumerator enumerator;
    QSignalSpy spy(&enumerator, &SerialDeviceEnumerator::hasChanged);
    enumerator.setEnabled(true);
    QCOMPARE(spy.count(), 1);
    spy.clear();

    // A record that changes without an event would show in any rescan; none
    // runs while no event is pending, also after an event has been taken.
    for (const char *revision : {"0700", "0800"}) {
        testbed->setProperty(adapter, "ID_REVISION", revision);
        QTest::qWait(300);
        QCOMPARE(spy.count(), 0);
        testbed->sendEvent(adapter, "change");
        QVERIFY(spy.wait());
        settle();
        QCOMPARE(spy.count(), 1);
        spy.clear();
    }
}

namespace {

// A built-in port beside it, with no properties of its own.
const QStringList portRecord{
    "/dev/ttyS1", "/sys/devices/ttyS1", "tty", "", "", " (/dev/ttyS1)", "", "", "", "", "", "", ""};

// A record with some members replaced (index in the record, text).
QStringList recordWith(QStringList result, const QList<std::pair<int, QString>> &changes)
{
    for (const auto &[index, text] : changes)
        result[index] = text;
    return result;
}

QStringList adapterRecordWith(const QList<std::pair<int, QString>> &changes)
{
    return recordWith(adapterRecord, changes);
}

} // namespace

void SerialDeviceEnumeratorTest::memberChange_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    const QString adapter = QStringLiteral("ttyUSB0");
    const QString port = QStringLiteral("ttyS1");

    QTest::newRow("description and friendly name")
        << adapter << "ID_MODEL_FROM_DATABASE"
        << "FT232 Serial IC"
        << adapterRecordWith({{5, "FT232 Serial IC (/dev/ttyUSB0)"}, {6, "FT232 Serial IC"}});
    QTest::newRow("revision") << adapter << "ID_REVISION"
                              << "0700" << adapterRecordWith({{12, "0700"}});
    // Leaving the usb bus clears the driver (index 4) and sets the bus (index 11).
    QTest::newRow("bus, which drops the driver") << adapter << "ID_BUS"
                                                 << "pci" << adapterRecordWith({{4, ""}, {11, "pci"}});
    QTest::newRow("driver") << adapter << "ID_USB_DRIVER"
                            << "cp210x" << adapterRecordWith({{4, "cp210x"}});
    // The blank before "USB" is now the only \x20 changed; later rows vary the tail and the escape
    // itself.
    QTest::newRow("location before a blank")
        << adapter << "ID_MODEL_ENC"
        << "FT232X\\x20USB\\x20UART" << adapterRecordWith({{3, "FT232X USB UART"}});
    QTest::newRow("location after the last blank")
        << adapter << "ID_MODEL_ENC"
        << "FT232R\\x20USB\\x20UARU" << adapterRecordWith({{3, "FT232R USB UARU"}});
    QTest::newRow("location with a blank more at the end")
        << adapter << "ID_MODEL_ENC"
        << "FT232R\\x20USB\\x20UART\\x20" << adapterRecordWith({{3, "FT232R USB UART "}});
    QTest::newRow("location with another escape for a blank")
        << adapter << "ID_MODEL_ENC"
        << "FT232R\\x2fUSB\\x20UART" << adapterRecordWith({{3, "FT232R\\x2fUSB UART"}});
    QTest::newRow("location emptied") << adapter << "ID_MODEL_ENC"
                                      << "" << adapterRecordWith({{3, ""}});
    QTest::newRow("vendor") << adapter << "ID_VENDOR_ID"
                            << "0404" << adapterRecordWith({{7, "0404"}});
    QTest::newRow("product") << adapter << "ID_MODEL_ID"
                             << "6015" << adapterRecordWith({{8, "6015"}});
    QTest::newRow("manufacturer") << adapter << "ID_VENDOR_FROM_DATABASE"
                                  << "FTDI" << adapterRecordWith({{9, "FTDI"}});
    // Texts that differ in udev but make the same record.
    QTest::newRow("a blank written as itself") << adapter << "ID_MODEL_ENC"
                                               << "FT232R USB\\x20UART" << adapterRecord;
    // ttyS1 has no ID_USB_DRIVER, so its driver is empty under both buses; only the bus member
    // changes.
    QTest::newRow("bus of a port with no driver either way")
        << port << "ID_BUS"
        << "pci" << recordWith(portRecord, {{11, "pci"}});
    // ID_SERIAL is not read into any member, so the change event gives an equal record and no
    // emission.
    QTest::newRow("a property that is not read") << adapter << "ID_SERIAL"
                                                 << "FTDI_A9" << adapterRecord;
}

void SerialDeviceEnumeratorTest::memberChange()
{
    QFETCH(QString, node);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    // Three devices, sorted so that rfcomm0 comes first in the node list.
    const QString port = testbed->addTty("ttyS1", {}, "4:65");
    const QString adapter = testbed->addTty("ttyUSB0", adapterProperties, "188:0");
    testbed->addTty("rfcomm0", {}, "216:0");
    SerialDeviceEnumerator enumerator;
    QSignalSpy spy(&enumerator, &SerialDeviceEnumerator::hasChanged);
    enumerator.setEnabled(true);
    QCOMPARE(spy.count(), 1);
    spy.clear();
    const QStringList nodes{"/dev/rfcomm0", "/dev/ttyS1", "/dev/ttyUSB0"};
    QCOMPARE(enumerator.devicesAvailable(), nodes);

    // One member of one record changes, the nodes stay: the same list again,
    // once; a record that comes out the same emits nothing.
    const QString device = node == QLatin1String("ttyS1") ? port : adapter;
    const QStringList before = node == QLatin1String("ttyS1") ? portRecord : adapterRecord;
    testbed->setProperty(device, property, value);
    testbed->sendEvent(device, "change");
    // wait fails after its timeout if nothing is emitted, so it is only used when the record is
    // expected to differ.
    const bool changes = expected != before;
    if (changes)
        QVERIFY(spy.wait());
    settle();
    QCOMPARE(spy.count(), changes ? 1 : 0);
    if (changes)
        QCOMPARE(spy.first().first().toStringList(), nodes);
    // A new selection takes a fresh snapshot of the record after the rescan.
    enumerator.setDeviceName(QStringLiteral("/dev/") + node);
    QCOMPARE(record(enumerator), expected);
}

void SerialDeviceEnumeratorTest::nodeReplacedInOneRescan_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("devNumbers");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("systemPath");

    QTest::newRow("another node") << "ttyUSB1"
                                  << "188:1" << QString() << "/sys/devices/ttyUSB1";
    // Same node, same properties: only the system path tells the new record.
    QTest::newRow("the same node on another port") << "ttyUSB0"
                                                   << "188:0"
                                                   << "1-2"
                                                   << "/sys/devices/1-2/ttyUSB0";
}

void SerialDeviceEnumeratorTest::nodeReplacedInOneRescan()
{
    QFETCH(QString, node);
    QFETCH(QString, devNumbers);
    QFETCH(QString, port);
    QFETCH(QString, systemPath);
    testbed->addTty("ttyS0", {}, "4:64");
    const QString adapter = testbed->addTty("ttyUSB0", {}, "188:0");
    // The usb device's sysfs path becomes the parent, so the new tty lies below it.
    const QString parent = port.isEmpty() ? QString() : testbed->addDevice("usb", port, {}, {}, {});
    SerialDeviceEnumerator enumerator;
    QSignalSpy spy(&enumerator, &SerialDeviceEnumerator::hasChanged);
    enumerator.setEnabled(true);
    QCOMPARE(spy.count(), 1);
    spy.clear();

    // While the watch is paused one adapter goes and another comes: the next
    // rescan finds as many nodes as before, one of them new.
    enumerator.setEnabled(false);
    testbed->remove(adapter);
    testbed->addTty(node, {}, devNumbers, parent);
    enumerator.setEnabled(true);
    QCOMPARE(spy.count(), 1);
    const QStringList nodes{"/dev/ttyS0", "/dev/" + node};
    QCOMPARE(spy.takeFirst().first().toStringList(), nodes);
    QCOMPARE(enumerator.devicesAvailable(), nodes);
    enumerator.setDeviceName("/dev/" + node);
    QCOMPARE(enumerator.systemPath(), systemPath);
}

void SerialDeviceEnumeratorTest::setupFailure_data()
{
    QTest::addColumn<bool>("contextFails");
    QTest::addColumn<bool>("monitorFails");
    QTest::addColumn<int>("contextReleases");
    QTest::addColumn<int>("monitorReleases");

    // With no context, nothing is made or released. With no monitor, only the context is released.
    // A complete set-up releases one of each.
    QTest::newRow("no context") << true << false << 0 << 0;
    QTest::newRow("no monitor") << false << true << 1 << 0;
    QTest::newRow("complete set-up") << false << false << 1 << 1;
}

void SerialDeviceEnumeratorTest::setupFailure()
{
    QFETCH(bool, contextFails);
    QFETCH(bool, monitorFails);
    QFETCH(int, contextReleases);
    QFETCH(int, monitorReleases);
    // The counters are globals shared by all rows, so each row starts from zero.
    contextsMade = monitorsMade = contextsReleased = monitorsReleased = 0;
    // Fields in declaration order: newContext, newMonitor, unrefMonitor, unrefContext. Only the
    // release functions are always counting.
    SerialDeviceEnumeratorPrivate::udevSetup = {contextFails ? noContext : countedContext,
                                                monitorFails ? noMonitor : countedMonitor,
                                                countedMonitorRelease, countedContextRelease};
    testbed->addTty("ttyS0", {}, "4:64");
    const bool valid = !contextFails && !monitorFails;

    auto enumerator = std::make_unique<SerialDeviceEnumerator>();
    QSignalSpy spy(enumerator.get(), &SerialDeviceEnumerator::hasChanged);
    enumerator->setEnabled(true);
    // A failed set-up leaves the enumerator disabled, with no notifier, no emission and no
    // devices.
    QCOMPARE(enumerator->isEnabled(), valid);
    QCOMPARE(enumerator->findChildren<QSocketNotifier *>().size(), valid ? 1 : 0);
    QCOMPARE(spy.count(), valid ? 1 : 0);
    enumerator->setDeviceName(QStringLiteral("/dev/ttyS0"));
    QCOMPARE(enumerator->isExists(), valid);
    QCOMPARE(enumerator->devicesAvailable().size(), valid ? 1 : 0);

    // Destruction releases what was made, each once.
    enumerator.reset();
    QCOMPARE(contextsMade, contextFails ? 0 : 1);
    // When the context fails, the counting monitor function is never called, even though it is
    // installed.
    QCOMPARE(monitorsMade, contextFails || monitorFails ? 0 : 1);
    QCOMPARE(contextsReleased, contextReleases);
    QCOMPARE(monitorsReleased, monitorReleases);
}

// The non-GUI main still runs an event loop, which the socket notifier and qWait depend on.
QTEST_GUILESS_MAIN(SerialDeviceEnumeratorTest)
#include "serialdeviceenumerator_test.moc"
