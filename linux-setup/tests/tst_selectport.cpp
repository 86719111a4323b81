// Port-selection dialog inside the network rig, with printer-sim playing
// printers on the other side, and under umockdev, with a testbed of tty
// devices per test case. The kernel log comes from a dmesg stand-in.
// NRX_EXPECTED_ADDRESSES (blank-separated) names the printers whose replies
// must give an entry; every other datagram must give none.
#include "mocktestbed.h"
#include "selectport.h"
#include "serialdeviceenumerator.h"
#include "testsupport.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <utility>

using testsupport::entriesOf;
using testsupport::SeenBox;

namespace {

const QStringList parallelEntries{"parallel:/dev/lp0", "parallel:/dev/lp1"};

} // namespace

class SelectPortTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void form_data();
    void form();
    void entriesFromKernelLogAndReplies();
    void serialEntriesFromDeviceLists();
    void selectionByMouseClickOnly();
    void exitQuestion_data();
    void exitQuestion();
    void kernelLogUnreadable_data();
    void kernelLogUnreadable();
    void kernelLogUnreadableChild();

private:
    SelectPort *openDialog();
    QListWidget *list() const { return dialog->findChild<QListWidget *>(QStringLiteral("listwidgetport")); }
    QTextEdit *currentPort() const { return dialog->findChild<QTextEdit *>(QStringLiteral("textEdit")); }
    QPushButton *button(const char *name) const
    {
        return dialog->findChild<QPushButton *>(QLatin1String(name));
    }
    SerialDeviceEnumerator *enumerator() const { return dialog->findChild<SerialDeviceEnumerator *>(); }
    // Waits until every expected printer has answered, checks that the list
    // is prefix followed by exactly their entries, in any order, and gives
    // the entries.
    void waitForAllReplies(const QStringList &prefix, QStringList *entries);

    QTemporaryDir standIns;
    QStringList expectedNetworkEntries;
    std::unique_ptr<MockTestbed> testbed;
    std::unique_ptr<SelectPort> dialog;
};

void SelectPortTest::initTestCase()
{
    QVERIFY2(testsupport::inOwnNetworkNamespace(),
             "refusing to run: the port dialog broadcasts; run inside the network rig (netrig.sh)");
    QVERIFY2(testsupport::underUdevMock(),
             "refusing to run: the port dialog reads udev; run under umockdev-wrapper");
    // The child copy finds no dmesg at all.
    if (!qEnvironmentVariableIsEmpty("NRX_KERNEL_LOG_CHILD"))
        return;

    for (const QString &address :
         qEnvironmentVariable("NRX_EXPECTED_ADDRESSES").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        expectedNetworkEntries.append(QStringLiteral("socket://") + address);
    QVERIFY2(!expectedNetworkEntries.isEmpty(), "NRX_EXPECTED_ADDRESSES names no printer");

    // Port 1 is named before port 0; a boot line with "lpj=" and a USB
    // printer ("usblp2:") name no parallel port.
    QVERIFY(testsupport::writeFile(
        standIns.filePath(QStringLiteral("dmesg")),
        "#!/bin/sh\n"
        "echo '[    0.000000] Calibrating delay loop (skipped), value calculated using timer "
        "frequency.. 4800.00 BogoMIPS (lpj=9600000)'\n"
        "echo '[    1.200000] usb 1-1: new full-speed USB device number 2'\n"
        "echo '[    1.250000] usblp2: USB Bidirectional printer dev 2 if 0 alt 0'\n"
        "echo '[    1.300000] lp1: using parport1 (polling).'\n"
        "echo '[    1.400000] lp0: using parport0 (interrupt-driven).'\n",
        true));
    qputenv("PATH", standIns.path().toUtf8() + ':' + qgetenv("PATH"));
}

void SelectPortTest::init()
{
    testbed = std::make_unique<MockTestbed>();
}

void SelectPortTest::cleanup()
{
    dialog.reset();
    testbed.reset();
}

SelectPort *SelectPortTest::openDialog()
{
    dialog.reset(new SelectPort());
    dialog->show();
    return dialog.get();
}

void SelectPortTest::form_data()
{
    testsupport::addFormRows({
        {"SelectPort", "SelectPort", "NRX Series Printer Driver-Setup", QSize(459, 354)},
        {"gridLayoutWidget", "QWidget", "", QSize(439, 44)},
        {"label", "QLabel", "Select the printer port from Available ports list, then click OK", {}},
        {"label_2", "QLabel", "Current Port:", {}},
        {"textEdit", "QTextEdit", "", QSize(439, 31)},
        {"label_3", "QLabel", "Available Ports:", QSize(201, 17)},
        {"formLayoutWidget", "QWidget", "", QSize(439, 181)},
        {"listwidgetport", "QListWidget", "", {}},
        {"pushButton", "QPushButton", "Create Port", QSize(111, 29)},
        {"layoutWidget", "QWidget", "", QSize(180, 29)},
        {"Btnok", "QPushButton", "OK", {}},
        {"Btncancel", "QPushButton", "Cancel", {}},
    });
}

void SelectPortTest::form()
{
    testsupport::checkFormRow(openDialog());
}

void SelectPortTest::waitForAllReplies(const QStringList &prefix, QStringList *entries)
{
    const int wanted = int(prefix.size() + expectedNetworkEntries.size());
    QTRY_COMPARE_WITH_TIMEOUT(list()->count(), wanted, 10000);
    // Late duplicates or strays would show up now.
    QTest::qWait(1000);

    *entries = entriesOf(list());
    QCOMPARE(entries->mid(0, prefix.size()), prefix);
    QStringList network = entries->mid(prefix.size());
    network.sort();
    QStringList expected = expectedNetworkEntries;
    expected.sort();
    QCOMPARE(network, expected);
}

void SelectPortTest::entriesFromKernelLogAndReplies()
{
    testbed->addTty(QStringLiteral("tty7"));
    openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("NRX Series Printer Driver-Setup"));
    QVERIFY(!button("Btnok")->isEnabled());
    // Before any reply can have been read, the list holds the parallel ports;
    // tty7 is no serial port.
    QCOMPARE(entriesOf(list()), parallelEntries);

    QStringList entries;
    waitForAllReplies(parallelEntries, &entries);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!button("Btnok")->isEnabled());

    // A first serial device plugged in later lands after whatever is listed.
    QSignalSpy deviceLists(enumerator(), &SerialDeviceEnumerator::hasChanged);
    testbed->addTty(QStringLiteral("ttyUSB0"));
    QVERIFY(deviceLists.wait());
    QCOMPARE(entriesOf(list()), entries + QStringList{"serial:/dev/ttyUSB0"});
}

void SelectPortTest::serialEntriesFromDeviceLists()
{
    QMap<QString, QString> sysPaths;
    for (const char *node : {"ttyS0", "tty7", "ttyACM0"})
        sysPaths[QLatin1String(node)] = testbed->addTty(QLatin1String(node));
    openDialog();
    // The first device list is in before the constructor has returned, hence
    // ahead of every network entry.
    const QStringList firstSerialEntries{"serial:/dev/ttyACM0", "serial:/dev/ttyS0"};
    QCOMPARE(entriesOf(list()), parallelEntries + firstSerialEntries);
    QStringList entries;
    waitForAllReplies(parallelEntries + firstSerialEntries, &entries);
    if (QTest::currentTestFailed())
        return;

    // Each step brings exactly one device list; only a device never listed
    // before adds an entry, and nothing is ever removed.
    struct Step {
        const char *what;
        std::function<void()> act;
        QStringList deviceList;
    };
    const QStringList all{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"};
    const QList<Step> steps{
        {"adapter plugged in",
         [&] { sysPaths[QStringLiteral("ttyUSB0")] = testbed->addTty(QStringLiteral("ttyUSB0")); }, all},
        {"adapter's record changes",
         [&] {
             testbed->setProperty(sysPaths[QStringLiteral("ttyUSB0")], QStringLiteral("ID_REVISION"),
                                  QStringLiteral("0700"));
             testbed->sendEvent(sysPaths[QStringLiteral("ttyUSB0")], "change");
         },
         all},
        {"ttyACM0 unplugged",
         [&] { testbed->remove(sysPaths.take(QStringLiteral("ttyACM0"))); },
         {"/dev/ttyS0", "/dev/ttyUSB0"}},
        {"ttyACM0 back",
         [&] { sysPaths[QStringLiteral("ttyACM0")] = testbed->addTty(QStringLiteral("ttyACM0")); }, all},
        // The first rescan finds nothing left; the later ones change nothing.
        {"every device unplugged",
         [&] {
             for (const QString &sysPath : std::as_const(sysPaths))
                 testbed->remove(sysPath);
         },
         {}},
    };
    const QStringList finalEntries = entries + QStringList{"serial:/dev/ttyUSB0"};

    QSignalSpy deviceLists(enumerator(), &SerialDeviceEnumerator::hasChanged);
    for (const Step &step : steps) {
        const auto context = qScopeGuard([&step] {
            if (QTest::currentTestFailed())
                qWarning("at step: %s", step.what);
        });
        step.act();
        QVERIFY2(deviceLists.wait(), step.what);
        QCOMPARE(deviceLists.takeFirst().first().toStringList(), step.deviceList);
        QCOMPARE(entriesOf(list()), finalEntries);
    }
    QTest::qWait(300);
    QCOMPARE(deviceLists.count(), 0);
}

void SelectPortTest::selectionByMouseClickOnly()
{
    openDialog();
    QListWidget *ports = list();
    QVERIFY(ports->count() >= 2);

    // The keyboard moves through the list but selects nothing.
    ports->setFocus();
    QTest::keyClick(ports, Qt::Key_Down);
    QTest::keyClick(ports, Qt::Key_Down);
    QVERIFY(ports->currentItem());
    QVERIFY(!button("Btnok")->isEnabled());
    QCOMPARE(currentPort()->toPlainText(), QString());

    for (int row : {1, 0}) {
        QListWidgetItem *item = ports->item(row);
        QTest::mouseClick(ports->viewport(), Qt::LeftButton, {}, ports->visualItemRect(item).center());
        QVERIFY(button("Btnok")->isEnabled());
        QCOMPARE(currentPort()->toPlainText(), item->text());
    }
}

void SelectPortTest::exitQuestion_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape key") << "escape";
    QTest::newRow("close box") << "close";
}

void SelectPortTest::exitQuestion()
{
    QFETCH(QString, way);
    openDialog();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualItemRect(list()->item(0)).center());
    currentPort()->setPlainText(QStringLiteral("parallel:/dev/lp9"));
    const QStringList entriesBefore = entriesOf(list());

    const auto leave = [this, &way]() {
        if (way == QLatin1String("cancel"))
            button("Btncancel")->click();
        else if (way == QLatin1String("escape"))
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            dialog->close();
    };

    SeenBox question;
    testsupport::answerNextBox(QMessageBox::No, &question);
    leave();
    QVERIFY(question.seen);
    QCOMPARE(question.title, QStringLiteral("NRX Series Printer Driver Setup"));
    QCOMPARE(question.text, QStringLiteral("Setup is not complete. If you quit now, the program will not be "
                                           "installed.\nExit Setup?"));
    QCOMPARE(question.icon, QMessageBox::Question);
    QVERIFY(dialog->isVisible());
    QCOMPARE(entriesOf(list()).mid(0, entriesBefore.size()), entriesBefore);
    QCOMPARE(currentPort()->toPlainText(), QStringLiteral("parallel:/dev/lp9"));
    QVERIFY(button("Btnok")->isEnabled());

    SeenBox again;
    testsupport::answerNextBox(QMessageBox::Yes, &again);
    leave();
    QVERIFY(again.seen);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // With the dialog gone no window is left, which ends the program.
    QVERIFY(testsupport::visibleTopLevels<QWidget>().isEmpty());
}

void SelectPortTest::kernelLogUnreadable_data()
{
    QTest::addColumn<QByteArray>("dmesgStandIn"); // empty: no dmesg at all
    QTest::addColumn<bool>("endsProgram");
    QTest::newRow("no dmesg on the machine: no parallel entries") << QByteArray() << false;
    // The kernel refuses to run this file, as it would refuse any child when
    // no process can be created.
    QTest::newRow("dmesg there but no child starts: box and end") << QByteArray("\x7f"
                                                                                "ELF not a program")
                                                                  << true;
}

void SelectPortTest::kernelLogUnreadable()
{
    QFETCH(QByteArray, dmesgStandIn);
    QFETCH(bool, endsProgram);
    // The program may end inside the dialog's constructor, so the dialog runs
    // in a child copy of this test, with only the stand-in on PATH.
    QTemporaryDir onlyPath;
    if (!dmesgStandIn.isEmpty())
        QVERIFY(testsupport::writeFile(onlyPath.filePath(QStringLiteral("dmesg")), dmesgStandIn, true));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), onlyPath.path());
    environment.insert(QStringLiteral("NRX_KERNEL_LOG_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("kernelLogUnreadableChild")});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAllStandardOutput();

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    if (endsProgram) {
        QVERIFY2(
            output.contains("box: Information|NRX Series Printer Driver Setup|Failed to find Parallel ports.|"
                            "windows shown: 0\n"),
            output.constData());
        // The box was the last thing: the constructor never returned.
        QVERIFY2(!output.contains("constructed"), output.constData());
    } else {
        QVERIFY2(!output.contains("box:"), output.constData());
        QVERIFY2(output.contains("constructed, entries: []\n"), output.constData());
    }
}

void SelectPortTest::kernelLogUnreadableChild()
{
    if (qEnvironmentVariableIsEmpty("NRX_KERNEL_LOG_CHILD"))
        QSKIP("runs only as the child of kernelLogUnreadable");
    SeenBox box;
    testsupport::answerNextBox(QMessageBox::Ok, &box, [&box]() {
        const QByteArray icon = box.icon == QMessageBox::Information ? "Information" : "other";
        printf("box: %s|%s|%s|windows shown: %d\n", icon.constData(), qPrintable(box.title),
               qPrintable(box.text), int(testsupport::visibleTopLevels<SelectPort>().size()));
        fflush(stdout);
    });
    // The program may end inside the constructor; a testbed held here goes
    // with the static objects then instead of leaving its folder behind.
    static std::unique_ptr<MockTestbed> untilExit;
    untilExit = std::move(testbed);
    SelectPort dialog;
    dialog.show();
    printf("constructed, entries: [%s]\n",
           qPrintable(entriesOf(dialog.findChild<QListWidget *>(QStringLiteral("listwidgetport")))
                          .join(QLatin1Char(','))));
}

QTEST_MAIN(SelectPortTest)
#include "tst_selectport.moc"
