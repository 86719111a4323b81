// The plain logic behind the windows: kernel-log scan, discovery replies,
// the module list merge, the queue name and the program's own waits.
#include "childprocess.h"
#include "portscan.h"
#include "queueinstall.h"
#include "tcp.h"
#include "usbpreparation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// By QtTest convention, each _data slot fills a table, and the slot of the same name runs once per
// row, reading the row with QFETCH.
class CoreTest : public QObject {
    Q_OBJECT

private slots:
    void parallelEntries_data();
    void parallelEntries();
    void kernelLogPieces_data();
    void kernelLogPieces();
    void discoveryAddress_data();
    void discoveryAddress();
    void mergedModules_data();
    void mergedModules();
    void mergeReplacesTheListWhole();
    void mergeCreatesAMissingList();
    void mergeWithoutPackageListLeavesSystemAlone();
    void installStopsAtFirstFailure_data();
    void installStopsAtFirstFailure();
    void queueName_data();
    void queueName();
    void programWaits();
};

void CoreTest::parallelEntries_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("entries");

    const QString lp0 = QStringLiteral("parallel:/dev/lp0");
    const QString lp1 = QStringLiteral("parallel:/dev/lp1");
    QTest::newRow("only line names lp0")
        << QStringList{"[    1.20] lp0: using parport0 (interrupt-driven)."} << QStringList{lp0};
    QTest::newRow("no lines") << QStringList{} << QStringList{};
    // Entries come out sorted by port number, whatever order the lines give.
    QTest::newRow("lp1 before lp0: both, ascending")
        << QStringList{"[ 1.2] lp1: using parport1", "[ 1.3] lp0: using parport0"} << QStringList{lp0, lp1};
    QTest::newRow("single line naming lp1 only") << QStringList{"lp1: using parport1"} << QStringList{lp1};
    // "lpj=" and "lpj:" have no digits after "lp", so neither line names a port.
    QTest::newRow("boot line with lpj= never counts")
        << QStringList{"[    0.000000] Calibrating delay loop (skipped), value calculated using timer "
                       "frequency.. 4800.00 BogoMIPS (lpj=9600000)",
                       "[    0.1] clocksource: lpj: 12"}
        << QStringList{};
    QTest::newRow("port named in several lines is listed once")
        << QStringList{"lp0: using parport0", "lp0: printer on fire", "lp0: ok"} << QStringList{lp0};
    // Sorting is numeric: lp10 comes after lp2, though as text it would come before.
    QTest::newRow("numeric order, not text order")
        << QStringList{"lp10: x", "lp2: y", "lp1: z"}
        << QStringList{lp1, QStringLiteral("parallel:/dev/lp2"), QStringLiteral("parallel:/dev/lp10")};
    QTest::newRow("several ports in one line")
        << QStringList{"ppdev: lp3: and lp0: seen"} << QStringList{lp0, QStringLiteral("parallel:/dev/lp3")};
    // From left to right: no digits; a leading zero; no colon after the number; and the "usblp"
    // prefix, which never names a parallel port.
    QTest::newRow("no digits, a leading zero or no colon name no port")
        << QStringList{"lp: driver loaded", "lp007: odd", "lp5 without colon", "usblp0 uses usb"}
        << QStringList{};
    QTest::newRow("usblpN is a USB printer, no parallel port")
        << QStringList{"usblp2: USB Bidirectional printer dev 3", "usblp0: removed"} << QStringList{};
    // Only the "usblp" prefix excludes a name. "ppdevlp2:" still names lp2, and the line starting
    // "usblp0:" still gives lp1 from its later "lp1:".
    QTest::newRow("lp inside another word still names the port")
        << QStringList{"ppdevlp2: x", "usblp0: y lp1: z"}
        << QStringList{"parallel:/dev/lp1", "parallel:/dev/lp2"};
    QTest::newRow("port number past any line count")
        << QStringList{"lp40: far"} << QStringList{QStringLiteral("parallel:/dev/lp40")};
    // A number that cannot fit gives no entry at all, not a wrapped or clipped one.
    QTest::newRow("number too large for any device is skipped")
        << QStringList{"lp123456789012345678901234567890: x"} << QStringList{};
}

void CoreTest::parallelEntries()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, entries);
    QCOMPARE(portscan::parallelPortEntries(lines), entries);
}

void CoreTest::kernelLogPieces_data()
{
    QTest::addColumn<QByteArray>("dmesgOutput");
    QTest::addColumn<QStringList>("entries");

    // The two rows below differ only by the two "yy" bytes before the pattern. With them the
    // pattern falls wholly into a later piece; without them a piece ends inside it, and it is
    // missed.
    const QByteArray filler(1031, 'x');
    QTest::newRow("lines without lp are filtered out")
        << QByteArray("[ 1] usb 1-1: new device\n[ 2] lp0: using parport0\n[ 3] eth0: up\n")
        << QStringList{"parallel:/dev/lp0"};
    QTest::newRow("empty output") << QByteArray() << QStringList{};
    QTest::newRow("last line without line end")
        << QByteArray("lp2: at the end") << QStringList{"parallel:/dev/lp2"};
    QTest::newRow("pattern after a full line buffer starts a new piece")
        << (filler + "yy" + "lp3: late\n") << QStringList{"parallel:/dev/lp3"};
    QTest::newRow("pattern split by the line buffer is not seen")
        << (filler + "lp3: split\n") << QStringList{};
}

void CoreTest::kernelLogPieces()
{
    QFETCH(QByteArray, dmesgOutput);
    QFETCH(QStringList, entries);
    // Every piece must stay within kernelLogPieceLimit and hold no line break, whatever the input.
    const QStringList lines = portscan::kernelLogLines(dmesgOutput);
    for (const QString &line : lines) {
        QVERIFY(line.size() <= portscan::kernelLogPieceLimit);
        QVERIFY(!line.contains(QLatin1Char('\n')));
    }
    QCOMPARE(portscan::parallelPortEntries(lines), entries);
}

void CoreTest::discoveryAddress_data()
{
    QTest::addColumn<QByteArray>("datagram");
    // A null string means no address is expected. discoveryAddress below tests for it with isNull.
    QTest::addColumn<QString>("address"); // null: no entry

    const QByteArray reply("MAC:001A2B3C4D5E;DHCP:0;DTIMEOUT:30;IP:203.0.113.10;SUBNETWORK:255.255.255.0;"
                           "GATEWAY:0.0.0.0;PRNPORT:9100;");
    const QString address = QStringLiteral("203.0.113.10");
    QTest::newRow("one reply line") << reply << address;
    QTest::newRow("our own probe") << QByteArray("B[]G") << QString();
    QTest::newRow("zero bytes") << QByteArray() << QString();
    QTest::newRow("bytes after a zero byte are not read")
        << (reply + QByteArray("\0IP:9.9.9.9;SUBNETWORK", 22)) << address;
    // Here the zero byte comes before "IP:", so no address remains to be found.
    QTest::newRow("zero byte before the address")
        << QByteArray("MAC:1;DHCP:0;\0IP:1.2.3.4;SUBNETWORK:x;", 38) << QString();
    QTest::newRow("two records: the last one counts")
        << QByteArray(
               "MAC:1;DHCP:0;IP:203.0.113.10;SUBNETWORK:x;\nMAC:2;DHCP:0;IP:203.0.113.11;SUBNETWORK:x;")
        << QStringLiteral("203.0.113.11");
    QTest::newRow("line without DHCP after the record") << (reply + "\nprinter ready\n") << address;
    QTest::newRow("CRLF line ends") << (reply + "\r\n") << address;
    // A record counts only on a line that holds "DHCP".
    QTest::newRow("no line with DHCP") << QByteArray("MAC:1;IP:203.0.113.10;SUBNETWORK:x;") << QString();
    QTest::newRow("record without an address")
        << QByteArray("MAC:1;DHCP:0;SUBNETWORK:x;GATEWAY:y;") << QString();
    QTest::newRow("empty address") << QByteArray("MAC:1;DHCP:0;IP:;SUBNETWORK:x;") << QString();
    // Whatever a host sends must not reach the list, and from there a URI.
    for (const char *notAnAddress : {"printer.example", "203.0.113.10:9100", "203.0.113.256", "203.0.113",
                                     "203.0.113.10 -E", "203.0.113.10/x", " 203.0.113.10", "1.2.3.4.5",
                                     "0x7f.0.0.1", "203.0.113.010", "0.0.0.0", "255.255.255.255"}) {
        // addRow formats the value into the data tag, so each rejected value gets its own row.
        QTest::addRow("not a printer's dotted IPv4 address: [%s]", notAnAddress)
            << QByteArray("MAC:1;DHCP:0;IP:") + notAnAddress + ";SUBNETWORK:x;" << QString();
    }
    QTest::addRow("address of 10000 characters")
        << QByteArray("MAC:1;DHCP:0;IP:") + QByteArray(10000, '1') + ";SUBNETWORK:x;" << QString();
}

void CoreTest::discoveryAddress()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, address);
    const std::optional<QString> found = portscan::discoveryAddress(datagram);
    if (address.isNull()) {
        // On failure the message shows the wrongly found value, cut to 80 characters.
        QVERIFY2(!found, qPrintable(found.value_or(QString()).left(80)));
    } else {
        QVERIFY(found);
        QCOMPARE(*found, address);
        QCOMPARE(portscan::networkEntry(*found), QStringLiteral("socket://") + address);
    }
}

void CoreTest::mergedModules_data()
{
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QByteArray>("merged");

    const QByteArray package("# NRX printer\nusblp\ncdc_acm\n");
    QTest::newRow("lines appended after the old ones")
        << QByteArray("# /etc/modules\nloop\nlp\n") << package
        << QByteArray("# /etc/modules\nloop\nlp\n# NRX printer\nusblp\ncdc_acm\n");
    QTest::newRow("old list without final line end")
        << QByteArray("loop") << package << QByteArray("loop\n# NRX printer\nusblp\ncdc_acm\n");
    QTest::newRow("empty system list") << QByteArray() << package << package;
    QTest::newRow("everything there already")
        << QByteArray("cdc_acm\nloop\n# NRX printer\nusblp\n") << package
        << QByteArray("cdc_acm\nloop\n# NRX printer\nusblp\n");
    // Lines are compared without their surrounding blanks and "\r". The system's own line stays as
    // it was, and the blank package line adds nothing.
    QTest::newRow("same module with other blanks is not added again")
        << QByteArray("  usblp \n") << QByteArray("usblp\r\n\ncdc_acm\n")
        << QByteArray("  usblp \ncdc_acm\n");
    QTest::newRow("repeated package line added once")
        << QByteArray("loop\n") << QByteArray("usblp\nusblp\n") << QByteArray("loop\nusblp\n");
    QTest::newRow("blank package lines add nothing")
        << QByteArray("loop\n") << QByteArray("\n  \n") << QByteArray("loop\n");
}

void CoreTest::mergedModules()
{
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, package);
    QFETCH(QByteArray, merged);
    const QByteArray result = usbpreparation::mergedModules(system, package);
    QCOMPARE(result, merged);
    // The merge only appends: the old content always remains as the prefix.
    QVERIFY(result.startsWith(system));
    // A second run adds nothing.
    QCOMPARE(usbpreparation::mergedModules(result, package), result);
}

void CoreTest::mergeReplacesTheListWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString systemPath = dir.filePath(QStringLiteral("modules"));
    const QString packagePath = dir.filePath(QStringLiteral("package-modules"));
    const QByteArray before("# old list\nloop\n");
    {
        QFile system(systemPath);
        QVERIFY(system.open(QIODevice::WriteOnly));
        system.write(before);
        QFile package(packagePath);
        QVERIFY(package.open(QIODevice::WriteOnly));
        package.write("usblp\ncdc_acm\n");
    }

    // A reader that opened the list before the merge keeps the complete old
    // content: the new list is a new file renamed over the old one, so the
    // old file is never truncated or half written.
    QFile earlyReader(systemPath);
    // On Linux, an open descriptor keeps reading the old file after another file is renamed over
    // its path. The read below therefore sees the content from before the merge.
    QVERIFY(earlyReader.open(QIODevice::ReadOnly));

    QVERIFY(usbpreparation::mergeModuleList(packagePath, systemPath));

    QCOMPARE(earlyReader.readAll(), before);
    QFile after(systemPath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before + "usblp\ncdc_acm\n");
    // No temporary file is left beside the list.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"modules", "package-modules"}));
}

void CoreTest::mergeCreatesAMissingList()
{
    QTemporaryDir dir;
    const QString systemPath = dir.filePath(QStringLiteral("modules"));
    const QString packagePath = dir.filePath(QStringLiteral("package-modules"));
    {
        QFile package(packagePath);
        QVERIFY(package.open(QIODevice::WriteOnly));
        package.write("usblp\n");
    }
    QVERIFY(usbpreparation::mergeModuleList(packagePath, systemPath));
    QFile after(systemPath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), QByteArray("usblp\n"));
}

void CoreTest::mergeWithoutPackageListLeavesSystemAlone()
{
    QTemporaryDir dir;
    const QString systemPath = dir.filePath(QStringLiteral("modules"));
    {
        QFile system(systemPath);
        QVERIFY(system.open(QIODevice::WriteOnly));
        system.write("loop\n");
    }
    // Without a package list, the merge reports false and leaves the system list byte for byte as
    // it was.
    QVERIFY(!usbpreparation::mergeModuleList(dir.filePath(QStringLiteral("missing")), systemPath));
    QFile after(systemPath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), QByteArray("loop\n"));
}

void CoreTest::installStopsAtFirstFailure_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("failure");

    QTest::newRow("does not start") << "/nonexistent/lpadmin" << QStringList{"-d", "q"}
                                    << "/nonexistent/lpadmin -d q: could not be started";
    QTest::newRow("exits non-zero, silent")
        << "sh" << QStringList{"-c", "exit 3"} << "sh -c \"exit 3\": ended with exit status 3";
    // Only the last line written to stderr appears ("it broke", not "warning").
    QTest::newRow("exits non-zero, its last message shown")
        << "sh" << QStringList{"-c", "echo warning >&2; echo 'it broke' >&2; exit 1"} << ": it broke";
    QTest::newRow("still running after its time")
        << "sleep" << QStringList{"20"} << "sleep 20: was still running after 500 ms and was stopped";
    QTest::newRow("killed") << "sh" << QStringList{"-c", "kill -9 $$"} << ": crashed";
}

void CoreTest::installStopsAtFirstFailure()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, failure);

    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before"));
    const QString after = dir.filePath(QStringLiteral("after"));
    // The last number of each step is what the pause callback records. Only 7 is expected, so
    // neither the failing step's 11 nor the third step's 13 is reached.
    const QList<queueinstall::Step> steps{
        {{QStringLiteral("touch"), {before}}, nullptr, 0, nullptr, 7},
        {{program, arguments}, nullptr, 0, nullptr, 11},
        {{QStringLiteral("touch"), {after}}, nullptr, 0, nullptr, 13},
    };
    QList<int> pauses;
    // The 500 passed here is the per-child time limit that the "still running after 500 ms" row
    // expects.
    const QString result = queueinstall::run(
        steps, [&pauses](int milliseconds) { pauses.append(milliseconds); }, 500);

    // contains is used because some expected texts are only the ending of the message, such as ":
    // it broke".
    QVERIFY2(result.contains(failure), qPrintable(result));
    QVERIFY(QFile::exists(before));
    QVERIFY(!QFile::exists(after));
    // The second step fails, so "after" is never created and only the first step's pause is
    // recorded.
    QCOMPARE(pauses, QList<int>{7});
}

void CoreTest::queueName_data()
{
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<QString>("queueName");

    QTest::newRow("blanks removed") << "NRX Thermal Printer"
                                    << "NRXThermalPrinter";
    QTest::newRow("blanks only") << "   "
                                 << "";
    // Only U+0020 goes; CUPS then refuses what it cannot take.
    QTest::newRow("tab kept") << "Kitchen\tBar"
                              << "Kitchen\tBar";
    QTest::newRow("tab kept, blanks around it removed") << "Front \t Desk"
                                                        << "Front\tDesk";
    QTest::newRow("line break kept") << "Front\nDesk"
                                     << "Front\nDesk";
    QTest::newRow("no-break space kept")
        << QString::fromUtf8("Front\u00a0Desk") << QString::fromUtf8("Front\u00a0Desk");
}

void CoreTest::queueName()
{
    QFETCH(QString, printerName);
    QFETCH(QString, queueName);
    QCOMPARE(queueinstall::queueName(printerName), queueName);
}

void CoreTest::programWaits()
{
    // The tests of the windows shorten these; here they are as the program
    // ships them, and nothing waits that long.
    QCOMPARE(tcpWaits.restartCaptionMs, 15000);
    QCOMPARE(tcpWaits.restartBoxMs, 20000);
    QCOMPARE(tcpWaits.connectMs, 30000);
    QCOMPARE(tcpWaits.statusPollMs, 100);
    // Each child of the installation, which runs with the default limit.
    QCOMPARE(childprocess::timeoutMs, 30000);
}

QTEST_GUILESS_MAIN(CoreTest)
#include "tst_core.moc"
