// CUPS queue installation behind OK of the port-selection dialog, against a
// real scheduler: a private cupsd (tools/rig/cupsd.sh) with Debian's
// backends, started by this test inside a mount namespace whose /etc and /usr
// are private overlays (the copies go to /usr), a network namespace without
// network and a umockdev testbed. The pauses between the steps are injected
// and recorded instead of slept.
#include "mocktestbed.h"
#include "selectport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <optional>

using testsupport::readFile;
using testsupport::SeenBox;

namespace {

// Every message box of the installation carries this title; expectError and portTexts compare each
// noted box against it.
const QString boxTitle = QStringLiteral("NRX Series Printer Driver Setup");
// Where the installation puts the package's PPD inside the private /usr overlay; init removes it
// so that each test starts without it, and the tests check that it appears or stays absent.
const QString installedPpd = QStringLiteral("/usr/share/cups/model/Quorvant.ppd");
// Where the filter copy lands; the scheduler runs in this mount namespace, so a filter here is
// what keeps lpstat -p from reporting it as not available.
const QString installedFilter = QStringLiteral("/usr/lib/cups/filter/rastertoquorvant");

// Builds the fixed start of every failure box around the queue name as the dialog derives it, not
// the printer name as typed: for "Bar #2" the text names "Bar#2".
QString errorText(const QString &queueName)
{
    // expectError accepts either exactly this text or this text followed by one newline and one
    // single line naming what failed.
    return QStringLiteral("Error occured while installing ") + queueName +
           QStringLiteral(
               " Printer Driver.\nMake sure that you are passing correct device URI and printer is "
               "attached.");
}

// Output of a CUPS client run against the private scheduler (CUPS_SERVER is
// set for the whole process).
QString client(const QString &program, const QStringList &arguments)
{
    // The child inherits this process's environment, so the CUPS_SERVER set in initTestCase, or
    // swapped in schedulerNotRunning, decides which scheduler it talks to.
    QProcess child;
    child.start(program, arguments);
    // A program that runs longer than 30 seconds yields a marker string instead of output, so the
    // comparison against the expected output fails rather than the test hanging.
    if (!child.waitForFinished(30000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    // Standard output and standard error are joined and trimmed, so one string comparison covers
    // both an lpstat listing and an lpadmin error, and trailing newlines never matter.
    return QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError()).trimmed();
}

} // namespace

// Each test function gets a fresh udev testbed from init, drives the dialog through pressOk, then
// checks the message box, the dialog's result, the recorded pauses, the trace lines and the
// scheduler's state through lpstat.
class InstallTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void portTexts_data();
    void portTexts();
    void refusedInstallations_data();
    void refusedInstallations();
    void missingPackage();
    void schedulerNotRunning();
    void defaultStepRefused();

private:
    // What one press of OK left behind: each message box seen, in order, with its text format,
    // whether the dialog ended hidden, its result code and each pause the dialog asked for, in
    // milliseconds.
    struct Run {
        QList<SeenBox> boxes;
        QList<Qt::TextFormat> formats;
        // closed stays false and result stays -1, which is neither Accepted nor Rejected, when
        // pressOk returns early for lack of the serial entry, so every later check on the run
        // fails.
        bool closed = false;
        int result = -1;
        // Filled by the installPause hook instead of sleeping; comparing these sequences shows how
        // far the installation got.
        QList<int> pauses;
    };
    // Opens the dialog, clicks its serial entry (which enables OK), puts
    // portText into the Current Port box and presses OK, answering every box.
    Run pressOk(const QString &printerName, const QString &portText, bool setAsDefault);
    void expectError(const Run &run, const QString &queueName, const QString &failure);
    void expectNoQueue(const QString &queueName);

    QTemporaryDir workDir;
    // The current directory during each test, so that the relative PPD/ and Filter/ paths resolve
    // against this copy.
    QString packageDir;
    QString cupsDir;
    // Recreated in init and dropped in cleanup, so that each test sees only its own devices.
    std::unique_ptr<MockTestbed> testbed;
    // The program's trace lines, from initTestCase on.
    std::optional<testsupport::TraceCapture> trace;
};

// Refuses to run without isolation, because the installation writes into /usr and /etc, and the
// dialog broadcasts and reads udev.
void InstallTest::initTestCase()
{
    QVERIFY2(testsupport::inOwnMountNamespace() && testsupport::overlayMountedAt("/usr") &&
                 testsupport::overlayMountedAt("/etc"),
             "refusing to run: /usr and /etc are not private overlays (run through mountns-run.sh)");
    QVERIFY2(testsupport::inOwnNetworkNamespace(),
             "refusing to run: the port dialog broadcasts; run in a network namespace of its own");
    QVERIFY2(testsupport::underUdevMock(),
             "refusing to run: the port dialog reads udev; run under umockdev-wrapper");
    QVERIFY(workDir.isValid());

    // Only the private scheduler may be addressed, with no default printer
    // coming from the user's settings.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    qputenv("HOME", workDir.path().toUtf8());
    // The kernel log of the machine is no business of these tests.
    QVERIFY(QDir(workDir.path()).mkpath(QStringLiteral("bin")));
    // An empty dmesg, so whatever asks for the kernel log gets no output.
    QVERIFY(testsupport::writeFile(workDir.filePath(QStringLiteral("bin/dmesg")), "#!/bin/sh\n", true));
    // Prepended, so that it shadows the system's dmesg.
    qputenv("PATH", workDir.filePath(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));

    packageDir = workDir.filePath(QStringLiteral("package"));
    QVERIFY(QDir().mkpath(packageDir + QStringLiteral("/PPD")));
    QVERIFY(QDir().mkpath(packageDir + QStringLiteral("/Filter")));
    // The package copy has the PPD/ and Filter/ layout that the installation reads relative to the
    // current directory, as the "cannot stat" message in missingPackage shows.
    for (const char *file : {"PPD/Quorvant.ppd", "Filter/rastertoquorvant"})
        QVERIFY(QFile::copy(QStringLiteral(NRX_LINUX_PACKAGE_DIR "/") + QLatin1String(file),
                            packageDir + QLatin1Char('/') + QLatin1String(file)));

    // The scheduler runs in this mount namespace, so that it sees the filter
    // that the installation copies into the private /usr.
    cupsDir = workDir.filePath(QStringLiteral("cups"));
    // The script is expected to print exactly one export line naming the socket; any other output
    // fails the whole test case here.
    const QString started =
        client(QStringLiteral(NRX_RIG_DIR "/cupsd.sh"), {QStringLiteral("start"), cupsDir});
    const QString socket = cupsDir + QStringLiteral("/cups.sock");
    QCOMPARE(started, QStringLiteral("export CUPS_SERVER=") + socket);
    // Set for the whole process, so every client child and each lpadmin the dialog runs reach this
    // scheduler.
    qputenv("CUPS_SERVER", socket.toUtf8());
    // Confirms that the scheduler answers on that socket before any test depends on it.
    QCOMPARE(client(QStringLiteral("lpstat"), {QStringLiteral("-r")}),
             QStringLiteral("scheduler is running"));

    // Capturing starts only after setup; init clears the captured lines before each test, so each
    // test checks only its own.
    trace.emplace();
}

void InstallTest::cleanupTestCase()
{
    trace.reset();
    // The script's output is ignored; the scheduler is stopped after trace capturing has ended.
    client(QStringLiteral(NRX_RIG_DIR "/cupsd.sh"), {QStringLiteral("stop"), cupsDir});
}

void InstallTest::init()
{
    // The one serial device added here is what makes the dialog list serial:/dev/ttyS0 for pressOk
    // to click.
    testbed = std::make_unique<MockTestbed>();
    testbed->addTty(QStringLiteral("ttyS0"));
    // Nothing of the package installed yet.
    QFile::remove(installedPpd);
    QFile::remove(installedFilter);
    // missingPackage moves away from packageDir; this puts each following test back there.
    QVERIFY(QDir::setCurrent(packageDir));
    trace->lines.clear();
}

void InstallTest::cleanup()
{
    testbed.reset();
}

// Returns only after the click handler on OK has returned, because the boxes it opens run modally
// inside that click while the timer answers them.
InstallTest::Run InstallTest::pressOk(const QString &printerName, const QString &portText, bool setAsDefault)
{
    Run run;
    SelectPort dialog;
    dialog.printerName = printerName;
    dialog.setAsDefault = setAsDefault;
    // Records instead of sleeping; capturing run by reference holds because the dialog, and with
    // it the hook, is destroyed when this function ends.
    dialog.installPause = [&run](int milliseconds) { run.pauses.append(milliseconds); };
    dialog.show();

    auto *ports = dialog.findChild<QListWidget *>(QStringLiteral("listwidgetport"));
    const QList<QListWidgetItem *> serial =
        ports->findItems(QStringLiteral("serial:/dev/ttyS0"), Qt::MatchExactly);
    // Exactly one match is required; otherwise the untouched Run is returned and its default
    // closed and result fail the caller's checks.
    if (serial.size() != 1) {
        qWarning("the dialog lists no serial:/dev/ttyS0");
        return run;
    }
    // The click lands at the centre of the item on the viewport, the same mouse path a user takes,
    // which selects the entry and enables OK.
    QTest::mouseClick(ports->viewport(), Qt::LeftButton, {}, ports->visualItemRect(serial.front()).center());
    // Set after the click, so that it replaces any text the click put there and portText alone
    // decides the device URI.
    dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(portText);

    // Every box is answered and noted, so that a second box shows up as such
    // instead of blocking the test.
    QTimer answer;
    // Holds the box clicked last: the timer can fire again before that box has closed, and without
    // this check the same box would be noted twice.
    QMessageBox *answered = nullptr;
    connect(&answer, &QTimer::timeout, this, [&run, &answered]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == answered)
            return;
        answered = box;
        run.boxes.append({true, box->windowTitle(), box->text(), box->icon()});
        run.formats.append(box->textFormat());
        // Clicking Ok closes the box and lets the installation go on to its next step.
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(20);
    // click() runs the whole installation synchronously, including its nested modal boxes, so when
    // it returns every box has been answered.
    dialog.findChild<QPushButton *>(QStringLiteral("Btnok"))->click();
    // Stopped at once, so that the timer answers nothing after the installation has finished.
    answer.stop();

    run.closed = !dialog.isVisible();
    run.result = dialog.result();
    return run;
}

void InstallTest::expectError(const Run &run, const QString &queueName, const QString &failure)
{
    // Exactly one box, so an extra box, such as a success box after an error, fails here.
    QCOMPARE(run.boxes.size(), 1);
    const SeenBox &box = run.boxes.front();
    QCOMPARE(box.title, boxTitle);
    QCOMPARE(box.icon, QMessageBox::Information);
    // An empty failure means the dialog refused before running anything, so no command output
    // follows the fixed text.
    if (failure.isEmpty()) {
        QCOMPARE(box.text, errorText(queueName));
    } else {
        // One further line says what failed.
        QVERIFY2(box.text.startsWith(errorText(queueName) + QLatin1Char('\n')), qPrintable(box.text));
        // The rest after the fixed text and its newline must be one line holding the failure, e.g.
        // lpadmin's bad device-uri message for the "Twice" row.
        const QString line = box.text.mid(errorText(queueName).size() + 1);
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
        QVERIFY2(line.contains(failure), qPrintable(line));
    }
    // The printer name and the port text are shown as typed, never as markup.
    QCOMPARE(run.formats, QList<Qt::TextFormat>{Qt::PlainText});
    // A failure still closes the dialog, but with Rejected.
    QVERIFY(run.closed);
    QCOMPARE(run.result, int(QDialog::Rejected));
}

void InstallTest::expectNoQueue(const QString &queueName)
{
    // An empty name returns at once, without any check.
    if (queueName.isEmpty())
        return;
    // lpstat -v gives one "device for NAME: URI" line per queue; the colon after the name keeps a
    // queue whose name merely starts with queueName from matching.
    const QString listing = client(QStringLiteral("lpstat"), {QStringLiteral("-v")});
    QVERIFY2(!listing.contains(QStringLiteral("device for ") + queueName + QLatin1Char(':')),
             qPrintable(listing));
}

// queueName is the printer name with its blanks removed ("Back Office" gives "BackOffice");
// deviceUri is what lpstat must report for the new queue.
void InstallTest::portTexts_data()
{
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<bool>("setAsDefault");
    QTest::addColumn<QString>("queueName");
    QTest::addColumn<QString>("deviceUri");

    QTest::newRow("serial port, default") << "NRX Thermal Printer"
                                          << "serial:/dev/ttyS0" << true << "NRXThermalPrinter"
                                          << "serial:/dev/ttyS0";
    QTest::newRow("USB-serial adapter") << "Kitchen"
                                        << "serial:/dev/ttyUSB0" << false << "Kitchen"
                                        << "serial:/dev/ttyUSB0";
    QTest::newRow("parallel port") << "Back Office"
                                   << "parallel:/dev/lp0" << false << "BackOffice"
                                   << "parallel:/dev/lp0";
    QTest::newRow("network printer gets :9100") << "Bar"
                                                << "socket://203.0.113.10" << true << "Bar"
                                                << "socket://203.0.113.10:9100";
    // "lp" in the text is checked before "socket", so the URI stays as typed and no :9100 is
    // appended.
    QTest::newRow("\"lp\" decides before \"socket\"") << "Mixed"
                                                      << "socket://printer-lp1" << false << "Mixed"
                                                      << "socket://printer-lp1";
    // Likewise "tty" is checked before "socket", so no port is appended.
    QTest::newRow("\"tty\" decides before \"socket\"") << "Mixed2"
                                                       << "socket://tty-host" << false << "Mixed2"
                                                       << "socket://tty-host";
    // Both quote characters survive unchanged in the device URI that lpstat reports.
    QTest::newRow("quotes stay in the one argument") << "Quoted"
                                                     << "serial:/dev/tty\"S0'" << false << "Quoted"
                                                     << "serial:/dev/tty\"S0'";
    // The leading blank and tab and the trailing blank and newline are trimmed before the text is
    // used.
    QTest::newRow("surrounding white space and line break trimmed") << "Trimmed"
                                                                    << " \tserial:/dev/ttyS1 \n"
                                                                    << false << "Trimmed"
                                                                    << "serial:/dev/ttyS1";
    // Hyphen, underscore and dot survive; blanks are the only characters removed from the name.
    QTest::newRow("other characters of the name kept") << "Front-Desk_2.a"
                                                       << "serial:/dev/ttyS0" << false << "Front-Desk_2.a"
                                                       << "serial:/dev/ttyS0";
}

void InstallTest::portTexts()
{
    QFETCH(QString, printerName);
    QFETCH(QString, portText);
    QFETCH(bool, setAsDefault);
    QFETCH(QString, queueName);
    QFETCH(QString, deviceUri);

    // Read first, so that rows without setAsDefault can show the default unchanged.
    const QString defaultBefore = client(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    const Run run = pressOk(printerName, portText, setAsDefault);

    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes.front().title, boxTitle);
    // The queue name is directly followed by the fixed sentence, with no blank between them.
    QCOMPARE(run.boxes.front().text, queueName + QStringLiteral("Printer Driver Installed Successfully."));
    QCOMPARE(run.boxes.front().icon, QMessageBox::Information);
    QVERIFY(run.closed);
    QCOMPARE(run.result, int(QDialog::Accepted));

    // Both copies must match the package byte for byte; the relative paths are read from
    // packageDir, the current directory.
    QCOMPARE(readFile(installedPpd), readFile(QStringLiteral("PPD/Quorvant.ppd")));
    QCOMPARE(readFile(installedFilter), readFile(QStringLiteral("Filter/rastertoquorvant")));
    // lpstat -v with a name answers "device for NAME: URI", so this checks the URI after trimming
    // and any :9100.
    QCOMPARE(client(QStringLiteral("lpstat"), {QStringLiteral("-v"), queueName}),
             QStringLiteral("device for %1: %2").arg(queueName, deviceUri));
    const QString state = client(QStringLiteral("lpstat"), {QStringLiteral("-p"), queueName});
    QVERIFY2(state.startsWith(QStringLiteral("printer %1 is idle.  enabled").arg(queueName)),
             qPrintable(state));
    // The filter is in place: CUPS would name a missing one here.
    QVERIFY2(!state.contains(QLatin1String("not available")), qPrintable(state));
    const QString accepting = client(QStringLiteral("lpstat"), {QStringLiteral("-a"), queueName});
    QVERIFY2(accepting.startsWith(queueName + QStringLiteral(" accepting requests")), qPrintable(accepting));
    // The queue runs on the package's PPD: the scheduler keeps its own copy.
    QCOMPARE(readFile(cupsDir + QStringLiteral("/ppd/") + queueName + QStringLiteral(".ppd")),
             readFile(QStringLiteral("PPD/Quorvant.ppd")));

    // The default step runs only when setAsDefault is set.
    if (setAsDefault) {
        QCOMPARE(client(QStringLiteral("lpstat"), {QStringLiteral("-d")}),
                 QStringLiteral("system default destination: ") + queueName);
        // Failing runs place these steps: a failed queue creation stops after the first two pauses
        // and a failed default step after four, so the fifth follows a default step that
        // succeeded.
        QCOMPARE(run.pauses, (QList<int>{2000, 2000, 5000, 2000, 2000}));
        // filter matches substrings, so any other trace line mentioning "default" would fail this
        // too.
        QCOMPARE(trace->lines.filter(QStringLiteral("default")), QStringList{"default"});
    } else {
        QCOMPARE(client(QStringLiteral("lpstat"), {QStringLiteral("-d")}), defaultBefore);
        // Only the two pauses before queue creation and the 5000 after it; the fourth belongs to
        // the default step, as defaultStepRefused shows.
        QCOMPARE(run.pauses, (QList<int>{2000, 2000, 5000}));
        // contains on a string list matches whole entries only, unlike the substring filter used
        // above.
        QVERIFY2(!trace->lines.contains(QStringLiteral("default")),
                 qPrintable(trace->lines.join(QLatin1Char('|'))));
    }
    // Exactly one trace line containing "Install" in both branches.
    QCOMPARE(trace->lines.filter(QStringLiteral("Install")), QStringList{"Install"});
}

void InstallTest::refusedInstallations_data()
{
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("queueName");
    QTest::addColumn<QString>("failure"); // empty: no known form, nothing run

    QTest::newRow("capitals match no form") << "Caps"
                                            << "SOCKET://10.0.0.5"
                                            << "Caps"
                                            << "";
    QTest::newRow("usb:// is no known form") << "Usb"
                                             << "usb://Quorvant/NRX"
                                             << "Usb"
                                             << "";
    QTest::newRow("empty port text") << "Empty Port"
                                     << ""
                                     << "EmptyPort"
                                     << "";
    // :9100 is appended even when the text already ends with it, and lpadmin refuses the doubled
    // port.
    QTest::newRow("a second :9100 is refused by CUPS")
        << "Twice"
        << "socket://203.0.113.10:9100"
        << "Twice"
        << "lpadmin: Bad device-uri \"socket://203.0.113.10:9100:9100\".";
    // The blanks and option-like words stay inside the device URI argument, so lpadmin refuses the
    // URI instead of reading -p or -E as options.
    QTest::newRow("blanks and options stay in the one argument")
        << "Blanks"
        << "serial:/dev/ttyS0 -p other -E"
        << "Blanks"
        << "lpadmin: Bad device-uri \"serial:/dev/ttyS0 -p other -E\".";
    // The slash survives in the queue name, and lpadmin refuses it.
    QTest::newRow("queue name with /") << "Back/Office"
                                       << "serial:/dev/ttyS0"
                                       << "Back/Office"
                                       << "lpadmin: Printer name can only contain printable characters.";
    // The blank is removed and the # kept, so the queue name is "Bar#2".
    QTest::newRow("queue name with #") << "Bar #2"
                                       << "serial:/dev/ttyS0"
                                       << "Bar#2"
                                       << "lpadmin: Printer name can only contain printable characters.";
    // Only the blanks go: the tab stays in the name, and CUPS refuses it.
    QTest::newRow("tab kept in the queue name")
        << "Front \tDesk"
        << "serial:/dev/ttyS0"
        << "Front\tDesk"
        << "lpadmin: Printer name can only contain printable characters.";
    // The tags stay in the queue name; expectError's plain-text check proves that the box shows
    // them literally.
    QTest::newRow("markup in the printer name is shown as typed")
        << "<b>x</b>"
        << "serial:/dev/ttyS0"
        << "<b>x</b>"
        << "lpadmin: Printer name can only contain printable characters.";
    // Removing the blanks leaves an empty queue name, which lpadmin reports as a bad printer-uri;
    // the listing comparison in refusedInstallations covers this row.
    QTest::newRow("printer name of blanks only") << "   "
                                                 << "serial:/dev/ttyS0"
                                                 << ""
                                                 << "lpadmin: The printer-uri must be of the form";
}

void InstallTest::refusedInstallations()
{
    QFETCH(QString, printerName);
    QFETCH(QString, portText);
    QFETCH(QString, queueName);
    QFETCH(QString, failure);

    const QString listingBefore = client(QStringLiteral("lpstat"), {QStringLiteral("-v")});
    // setAsDefault is true for every row, so the trace can show that the default step never
    // started.
    const Run run = pressOk(printerName, portText, true);
    expectError(run, queueName, failure);
    // The whole listing is compared, so a queue under any name would be caught.
    QCOMPARE(client(QStringLiteral("lpstat"), {QStringLiteral("-v")}), listingBefore);
    // The default step never runs after a failed queue creation.
    QVERIFY(!trace->lines.contains(QStringLiteral("default")));
    QVERIFY(!trace->lines.contains(QStringLiteral("Install")));
    if (failure.isEmpty()) {
        // Nothing was copied or run.
        QVERIFY(run.pauses.isEmpty());
        QVERIFY(!QFile::exists(installedPpd));
        QVERIFY(!QFile::exists(installedFilter));
    } else {
        // lpadmin ran and failed: the two pauses before queue creation were taken, and none after
        // it.
        QCOMPARE(run.pauses, (QList<int>{2000, 2000}));
    }
}

void InstallTest::missingPackage()
{
    // Started from a folder without the driver package: the first copy fails
    // and nothing after it runs.
    QTemporaryDir elsewhere;
    // The temporary folder holds no package, so the relative PPD/ path does not resolve.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const Run run = pressOk(QStringLiteral("No Package"), QStringLiteral("serial:/dev/ttyS0"), true);
    expectError(run, QStringLiteral("NoPackage"), QStringLiteral("cannot stat 'PPD/Quorvant.ppd'"));
    // No pause at all: the first copy fails before the first pause.
    QVERIFY(run.pauses.isEmpty());
    QVERIFY(!QFile::exists(installedPpd));
    QVERIFY(!QFile::exists(installedFilter));
    expectNoQueue(QStringLiteral("NoPackage"));
}

void InstallTest::schedulerNotRunning()
{
    // A scheduler of its own, stopped before the installation.
    const QString stoppedDir = workDir.filePath(QStringLiteral("stopped-cups"));
    const QString script = QStringLiteral(NRX_RIG_DIR "/cupsd.sh");
    // Started only to get a socket path with nothing listening behind it once it is stopped.
    QVERIFY(client(script, {QStringLiteral("start"), stoppedDir}).startsWith(QLatin1String("export")));
    client(script, {QStringLiteral("stop"), stoppedDir});
    const QByteArray running = qgetenv("CUPS_SERVER");
    // Only this run sees the stopped socket; the old value is restored right after, so
    // expectNoQueue asks the running scheduler.
    qputenv("CUPS_SERVER", stoppedDir.toUtf8() + "/cups.sock");
    const Run run = pressOk(QStringLiteral("No Scheduler"), QStringLiteral("serial:/dev/ttyS0"), true);
    qputenv("CUPS_SERVER", running);

    expectError(run, QStringLiteral("NoScheduler"), QStringLiteral("lpadmin: Unable to connect to server"));
    // Same as a refused lpadmin: the two pauses before queue creation and nothing after.
    QCOMPARE(run.pauses, (QList<int>{2000, 2000}));
    expectNoQueue(QStringLiteral("NoScheduler"));
}

void InstallTest::defaultStepRefused()
{
    // In the private /usr: the default step's lpadmin refuses -d and hands
    // every other call to the real one, so the queue is created but does not
    // become the default.
    const QString program = QStringLiteral("/usr/sbin/lpadmin");
    const QString real = program + QStringLiteral(".real");
    // The real program is moved aside; the guard puts it back even when a QVERIFY below returns
    // early.
    QVERIFY(QFile::rename(program, real));
    const auto restore = qScopeGuard([&]() {
        QFile::remove(program);
        QFile::rename(real, program);
    });
    // The wrapper fails only for the -d call and otherwise runs the real program with the same
    // arguments.
    QVERIFY(testsupport::writeFile(program,
                                   "#!/bin/sh\n"
                                   "if [ \"$1\" = -d ]; then\n"
                                   "    echo 'lpadmin: Unable to set the default destination.' >&2\n"
                                   "    exit 1\n"
                                   "fi\n"
                                   "exec /usr/sbin/lpadmin.real \"$@\"\n",
                                   true));

    // Read before, so that the default can be shown unchanged afterwards.
    const QString defaultBefore = client(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    const Run run = pressOk(QStringLiteral("Not Default"), QStringLiteral("serial:/dev/ttyS0"), true);
    expectError(
        run, QStringLiteral("NotDefault"),
        QStringLiteral("/usr/sbin/lpadmin -d NotDefault: lpadmin: Unable to set the default destination."));
    // The fourth pause is taken; the fifth, seen when the default step succeeds, is not.
    QCOMPARE(run.pauses, (QList<int>{2000, 2000, 5000, 2000}));
    QCOMPARE(trace->lines.filter(QStringLiteral("default")), QStringList{"default"});
    // Nothing is undone: the queue stays, but it is not the default.
    QCOMPARE(client(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("NotDefault")}),
             QStringLiteral("device for NotDefault: serial:/dev/ttyS0"));
    // The wrapper refused -d, so the default is still whatever it was before.
    QCOMPARE(client(QStringLiteral("lpstat"), {QStringLiteral("-d")}), defaultBefore);
}

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
