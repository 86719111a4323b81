// USB preparation from the main window, run in a private mount namespace
// (overlays over /etc and /usr), a network namespace of its own and on a
// umockdev testbed (Yes opens the port dialog, which broadcasts and reads
// udev). The commands run through stand-ins that are the only programs on
// PATH: cp records and copies, sudo only records (udevadm has no udevd to
// talk to).
#include "mainwindow.h"
#include "mocktestbed.h"
#include "selectport.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::readFile;
using testsupport::SeenBox;
using testsupport::writeFile;

namespace {

const QByteArray oldModules("# /etc/modules: kernel modules to load at boot time.\nloop\nlp\n");

} // namespace

class UsbPreparationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void noKeepsWindowAndOkRepeats_data();
    void noKeepsWindowAndOkRepeats();
    void yesOpensPortDialog();

private:
    // Puts the stand-ins alone on PATH until the guard goes.
    void useStandIns(bool withSudo, QTemporaryDir *standIns);
    QStringList commandLog() const;
    void pressOk(MainWindow &window, SeenBox *question);

    QTemporaryDir workDir;
    QString packageDir;
    QString logPath;
};

void UsbPreparationTest::initTestCase()
{
    // The preparation writes below /etc: only ever into an overlay of a
    // namespace of our own, never into the machine's.
    QVERIFY2(testsupport::inOwnMountNamespace() && testsupport::overlayMountedAt("/etc"),
             "refusing to run: /etc is not a private overlay (run through mountns-run.sh)");
    QVERIFY2(testsupport::inOwnNetworkNamespace(), "refusing to run in the machine's own network namespace");
    QVERIFY2(testsupport::underUdevMock(),
             "refusing to run: Yes opens the port dialog, which reads udev; run "
             "under umockdev-wrapper");
    QVERIFY(workDir.isValid());

    // The package folder, with the three files of the preparation.
    packageDir = workDir.filePath(QStringLiteral("package"));
    QVERIFY(QDir().mkpath(packageDir + QStringLiteral("/additional")));
    for (const char *name : {"10-usbprinter.rules", "modules", "quorvant.sh"}) {
        const QString relative = QStringLiteral("additional/") + QLatin1String(name);
        QVERIFY(
            QFile::copy(QStringLiteral(NRX_LINUX_PACKAGE_DIR "/") + relative, packageDir + '/' + relative));
    }
    logPath = workDir.filePath(QStringLiteral("commands.log"));
}

void UsbPreparationTest::init()
{
    // A system with udev installed and a module list of its own, nothing of
    // the package yet.
    QVERIFY(QDir().mkpath(QStringLiteral("/etc/udev/rules.d")));
    QFile::remove(QStringLiteral("/etc/udev/rules.d/10-usbprinter.rules"));
    QFile::remove(QStringLiteral("/etc/quorvant.sh"));
    QVERIFY(writeFile(QStringLiteral("/etc/modules"), oldModules));
    QFile::remove(logPath);
    QVERIFY(QDir::setCurrent(packageDir));
}

QStringList UsbPreparationTest::commandLog() const
{
    const QByteArray log = readFile(logPath);
    if (log == "<missing>")
        return QStringList();
    return QString::fromUtf8(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void UsbPreparationTest::pressOk(MainWindow &window, SeenBox *question)
{
    testsupport::answerNextBox(QMessageBox::No, question);
    window.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
}

void UsbPreparationTest::useStandIns(bool withSudo, QTemporaryDir *standIns)
{
    // Stand-ins, alone on PATH: no real command can run by accident.
    const QByteArray record = "echo \"${0##*/} $*\" >> '" + logPath.toUtf8() + "'\n";
    QVERIFY(writeFile(standIns->filePath(QStringLiteral("cp")),
                      "#!/bin/sh\n" + record + "exec /bin/cp \"$@\"\n", true));
    if (withSudo)
        QVERIFY(writeFile(standIns->filePath(QStringLiteral("sudo")), "#!/bin/sh\n" + record, true));
}

void UsbPreparationTest::noKeepsWindowAndOkRepeats_data()
{
    QTest::addColumn<bool>("withSudo");
    QTest::newRow("sudo present") << true;
    QTest::newRow("no sudo on the machine") << false;
}

void UsbPreparationTest::noKeepsWindowAndOkRepeats()
{
    QFETCH(bool, withSudo);

    QTemporaryDir standIns;
    useStandIns(withSudo, &standIns);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", standIns.path().toUtf8());
    const auto restorePath = qScopeGuard([&oldPath]() { qputenv("PATH", oldPath); });

    QStringList oneRun{"cp additional/10-usbprinter.rules /etc/udev/rules.d",
                       "cp additional/quorvant.sh /etc"};
    if (withSudo)
        oneRun << "sudo udevadm control --reload-rules";

    MainWindow window;
    window.show();
    window.findChild<QRadioButton *>(QStringLiteral("r_usb"))->setChecked(true);

    SeenBox question;
    pressOk(window, &question);

    QVERIFY(question.seen);
    QCOMPARE(question.title, QStringLiteral("NRX Series Printer Driver Setup"));
    QCOMPARE(question.text,
             QStringLiteral(
                 "Please Connect and power ON the Printer Twice\nThis will search and configure USB port"));
    QCOMPARE(question.icon, QMessageBox::Question);
    QVERIFY(window.isVisible());
    QVERIFY(testsupport::visibleTopLevels<SelectPort>().isEmpty());
    QCOMPARE(commandLog(), oneRun);

    QCOMPARE(readFile(QStringLiteral("/etc/udev/rules.d/10-usbprinter.rules")),
             readFile(QStringLiteral("additional/10-usbprinter.rules")));
    QCOMPARE(readFile(QStringLiteral("/etc/quorvant.sh")),
             readFile(QStringLiteral("additional/quorvant.sh")));
    const QByteArray modules = readFile(QStringLiteral("/etc/modules"));
    QVERIFY2(modules.startsWith(oldModules), modules.constData());
    const QList<QByteArray> moduleLines = modules.split('\n');
    for (const QByteArray &line : readFile(QStringLiteral("additional/modules")).split('\n')) {
        if (!line.trimmed().isEmpty())
            QVERIFY2(moduleLines.count(line) == 1, line.constData());
    }

    // A second OK runs the whole preparation and the question again, and
    // the module list gains nothing twice.
    SeenBox secondQuestion;
    pressOk(window, &secondQuestion);
    QVERIFY(secondQuestion.seen);
    QCOMPARE(secondQuestion.text, question.text);
    QVERIFY(window.isVisible());
    QCOMPARE(commandLog(), oneRun + oneRun);
    QCOMPARE(readFile(QStringLiteral("/etc/modules")), modules);
}

void UsbPreparationTest::yesOpensPortDialog()
{
    QTemporaryDir standIns;
    useStandIns(true, &standIns);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", standIns.path().toUtf8());
    const auto restorePath = qScopeGuard([&oldPath]() { qputenv("PATH", oldPath); });
    const MockTestbed noDevices;

    MainWindow window;
    window.show();
    window.findChild<QRadioButton *>(QStringLiteral("r_usb"))->setChecked(true);
    const QString shownName = window.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text();

    SeenBox question;
    testsupport::answerNextBox(QMessageBox::Yes, &question);
    window.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();

    QVERIFY(question.seen);
    QCOMPARE(commandLog(),
             (QStringList{"cp additional/10-usbprinter.rules /etc/udev/rules.d",
                          "cp additional/quorvant.sh /etc", "sudo udevadm control --reload-rules"}));
    QCOMPARE(readFile(QStringLiteral("/etc/udev/rules.d/10-usbprinter.rules")),
             readFile(QStringLiteral("additional/10-usbprinter.rules")));
    QCOMPARE(readFile(QStringLiteral("/etc/quorvant.sh")),
             readFile(QStringLiteral("additional/quorvant.sh")));
    QVERIFY(readFile(QStringLiteral("/etc/modules")).startsWith(oldModules));

    // The hand-over: the main window is gone and the port dialog is up with
    // the name as shown. No dmesg is on PATH here, so it lists no parallel
    // port and still opens.
    QVERIFY(!window.isVisible());
    const QList<SelectPort *> dialogs = testsupport::visibleTopLevels<SelectPort>();
    QCOMPARE(dialogs.size(), 1);
    const std::unique_ptr<SelectPort> dialog(dialogs.front());
    QCOMPARE(dialog->printerName, shownName);
    QCOMPARE(dialog->printerName, QStringLiteral("NRX Thermal Printer"));
    QVERIFY(!dialog->setAsDefault);
    QCOMPARE(dialog->findChild<QListWidget *>(QStringLiteral("listwidgetport"))->count(), 0);
}

QTEST_MAIN(UsbPreparationTest)
#include "tst_usbpreparation.moc"
