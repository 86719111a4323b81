// Time of the queue installation beyond its fixed pauses: from OK in the
// port-selection dialog to the result box, with the pauses injected as zero,
// against a real (private) cupsd. Each run installs a new queue on a network
// port and makes it the default, so every step runs.
//
//   install_bench RUNS   (inside run_in_mountns.sh, under umockdev-wrapper)
//
// Prints one line per run and the median, best and worst in milliseconds.
#include "mocktestbed.h"
#include "selectport.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Starts the rig's cupsd.sh with the given arguments, waits up to 30 s and returns its standard
// output, trimmed. If the script fails to start or overruns, whatever it printed so far is
// returned, and the caller treats any text other than the one it expects as a failure.
QString runScript(const QStringList &arguments)
{
    QProcess child;
    child.start(QStringLiteral(NRX_RIG_DIR "/cupsd.sh"), arguments);
    child.waitForFinished(30000);
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

// Notes when the first message box is shown and answers it.
class ResultBoxWatch : public QObject {
public:
    // The watch keeps a reference to the timer, so the timer must outlive it. In main both are
    // locals of one loop pass, with the clock declared first.
    explicit ResultBoxWatch(const QElapsedTimer &clock) : clock(clock) {}
    // -1 means no box has been seen yet. Only the first message box shown sets it; later boxes are
    // not timed.
    qint64 shownAfterNs = -1;
    QString text;

protected:
    // The filter is installed on the application, so it sees events of every object. It returns
    // false, so each event still reaches its target unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show && shownAfterNs < 0) {
            shownAfterNs = clock.nsecsElapsed();
            text = box->text();
            // The OK click is queued rather than made inside the filter. The box then finishes
            // showing, and the click that closes it lets the Btnok click in main return.
            QTimer::singleShot(0, box, [box]() { box->button(QMessageBox::Ok)->click(); });
        }
        return false;
    }

private:
    const QElapsedTimer &clock;
};

// Returns false so that one expression can both report and set allInstalled, as at the 'no port'
// check.
bool fail(const char *why)
{
    std::fprintf(stderr, "install_bench: %s\n", why);
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // toInt gives 0 for text that is not a number, so "abc" is turned away below with exit status
    // 2.
    const int runs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 9;
    if (runs < 1) {
        fail("usage: install_bench RUNS");
        return 2;
    }
    if (!testsupport::inOwnMountNamespace() || !testsupport::overlayMountedAt("/usr") ||
        !testsupport::inOwnNetworkNamespace() || !testsupport::underUdevMock()) {
        fail("run inside run_in_mountns.sh (private /usr and network) under umockdev-wrapper");
        return 2;
    }

    QTemporaryDir workDir;
    // The default-destination variables are cleared and HOME points into the temporary directory,
    // so the user's own settings take no part in the runs.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    qputenv("HOME", workDir.path().toUtf8());
    // No kernel log: the scan is not what is measured.
    QDir(workDir.path()).mkpath(QStringLiteral("bin"));
    // An executable script that prints nothing, placed first on PATH below, so every dmesg call
    // finds it before the system one.
    testsupport::writeFile(workDir.filePath(QStringLiteral("bin/dmesg")), "#!/bin/sh\n", true);
    qputenv("PATH", workDir.filePath(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));

    const QString packageDir = workDir.filePath(QStringLiteral("package"));
    QDir().mkpath(packageDir + QStringLiteral("/PPD"));
    QDir().mkpath(packageDir + QStringLiteral("/Filter"));
    for (const char *file : {"PPD/Quorvant.ppd", "Filter/rastertoquorvant"})
        QFile::copy(QStringLiteral(NRX_LINUX_PACKAGE_DIR "/") + QLatin1String(file),
                    packageDir + QLatin1Char('/') + QLatin1String(file));
    QDir::setCurrent(packageDir);

    const QString cupsDir = workDir.filePath(QStringLiteral("cups"));
    const QString socket = cupsDir + QStringLiteral("/cups.sock");
    // The start counts only if the script prints exactly the export line naming this socket.
    if (runScript({QStringLiteral("start"), cupsDir}) != QStringLiteral("export CUPS_SERVER=") + socket) {
        fail("the private cupsd did not start");
        return 1;
    }
    // Set in this process's environment, so CUPS calls made here and by its children reach the
    // private daemon.
    qputenv("CUPS_SERVER", socket.toUtf8());

    MockTestbed testbed;
    testbed.addTty(QStringLiteral("ttyS0"));

    QList<double> milliseconds;
    bool allInstalled = true;
    for (int run = 0; run < runs; ++run) {
        SelectPort dialog;
        dialog.printerName = QStringLiteral("Bench Printer %1").arg(run);
        dialog.setAsDefault = true;
        // A no-op replaces the fixed pauses, so they count as zero in the timing.
        dialog.installPause = [](int) {};
        dialog.show();
        auto *ports = dialog.findChild<QListWidget *>(QStringLiteral("listwidgetport"));
        if (ports->count() == 0) {
            allInstalled = fail("the dialog lists no port");
            break;
        }
        // What a click on an entry does, then the user's own text.
        emit ports->itemClicked(ports->item(0));
        dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"))
            ->setPlainText(QStringLiteral("socket://203.0.113.%1").arg(10 + run));

        QElapsedTimer clock;
        ResultBoxWatch watch(clock);
        app.installEventFilter(&watch);
        // The clock starts after the filter is in place and just before the click, so the time
        // measured runs from OK to the box being shown.
        clock.start();
        dialog.findChild<QPushButton *>(QStringLiteral("Btnok"))->click();
        app.removeEventFilter(&watch);

        // The printer name loses its spaces in the message: "Bench Printer 3" gives
        // "BenchPrinter3Printer Driver Installed Successfully."
        const QString expected =
            QStringLiteral("BenchPrinter%1Printer Driver Installed Successfully.").arg(run);
        if (watch.shownAfterNs < 0 || watch.text != expected) {
            std::fprintf(stderr, "run %d: no success box: %s\n", run, qPrintable(watch.text));
            allInstalled = false;
            break;
        }
        // Nanoseconds to milliseconds: 12,345,678 ns becomes 12.3 ms.
        milliseconds.append(watch.shownAfterNs / 1e6);
        std::printf("run %d: %.1f ms\n", run + 1, milliseconds.back());
    }
    // The daemon is stopped whether or not every run succeeded, before any return.
    runScript({QStringLiteral("stop"), cupsDir});
    if (!allInstalled)
        return 1;

    std::sort(milliseconds.begin(), milliseconds.end());
    const qsizetype middle = milliseconds.size() / 2;
    // For an odd count the middle value is taken; for 10, 12, 15, 20 the middle is 2, so the
    // median is (12 + 15) / 2 = 13.5.
    const double median = milliseconds.size() % 2 ? milliseconds[middle]
                                                  : (milliseconds[middle - 1] + milliseconds[middle]) / 2;
    std::printf("OK to result box, pauses zero, %lld runs: median %.1f ms, best %.1f ms, worst %.1f ms\n",
                static_cast<long long>(milliseconds.size()), median, milliseconds.front(),
                milliseconds.back());
    return 0;
}
