// The user of the demonstration (tools/run-linux-setup.sh) when there is no
// display: runs linux-setup's own start-up and windows and plays what a user
// does: TCP/IP, "Set As Deafault Printer", OK; "Create Port" opens the
// network printer tools, which are read out and closed again; in the port
// list the first simulated printer, OK; the result box is read out and
// answered. Only for the private demo network: it refuses to run anywhere
// else.
//
//   linux-setup-demo PRINTER-ADDRESS [SCREENSHOT.png]
#include "mainwindow.h"
#include "selectport.h"
#include "startup.h"
#include "tcp.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// How long the simulated printer may take to answer the probe.
constexpr int replyWaitMs = 15000;

void giveUp(const char *why)
{
    std::fprintf(stderr, "linux-setup-demo: %s\n", why);
    std::fflush(stderr);
    QApplication::exit(1);
}

// "Create Port": the tools dialog runs modally until the timer has read out
// its printer list (and saved its picture beside the port dialog's) and
// pressed its Cancel.
void showNetworkTools(SelectPort *dialog, const QString &printerAddress, const QString &screenshot)
{
    auto *clock = new QElapsedTimer;
    clock->start();
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=]() {
        auto *tools = qobject_cast<Tcp *>(QApplication::activeModalWidget());
        if (!tools)
            return;
        auto *addresses = tools->findChild<QComboBox *>(QStringLiteral("ip_address"));
        // The other simulated printers answer right behind the first.
        if (addresses->findText(printerAddress) < 0 && !clock->hasExpired(replyWaitMs))
            return;
        QTest::qWait(500);
        poll->stop();
        poll->deleteLater();
        delete clock;
        std::printf("Create Port: tools dialog \"%s\" lists: ", qPrintable(tools->windowTitle()));
        for (int i = 0; i < addresses->count(); ++i)
            std::printf("%s%s", i ? ", " : "", qPrintable(addresses->itemText(i)));
        std::printf("\n");
        std::fflush(stdout);
        if (!screenshot.isEmpty())
            tools->grab().save(QFileInfo(screenshot).dir().filePath(QStringLiteral("tools-dialog.png")));
        tools->findChild<QPushButton *>(QStringLiteral("btn_cancel"))->click();
    });
    poll->start(100);
    QPushButton *createPort = dialog->findChild<QPushButton *>(QStringLiteral("pushButton"));
    QTest::mousePress(createPort, Qt::LeftButton);
    QTest::mouseRelease(createPort, Qt::LeftButton);
}

void pressOkOnPortDialog(SelectPort *dialog, const QString &entryText, const QString &screenshot)
{
    auto *ports = dialog->findChild<QListWidget *>(QStringLiteral("listwidgetport"));
    const QList<QListWidgetItem *> found = ports->findItems(entryText, Qt::MatchExactly);
    QTest::mouseClick(ports->viewport(), Qt::LeftButton, {}, ports->visualItemRect(found.front()).center());
    std::printf("Port dialog lists: ");
    for (int row = 0; row < ports->count(); ++row)
        std::printf("%s%s", row ? ", " : "", qPrintable(ports->item(row)->text()));
    std::printf("\nChose %s and pressed OK; installing (the installation pauses about 13 s)...\n",
                qPrintable(entryText));
    std::fflush(stdout);
    if (!screenshot.isEmpty())
        dialog->grab().save(screenshot);

    // The result box comes up inside OK's slot: answer it from the timer.
    auto *answer = new QTimer(qApp);
    QObject::connect(answer, &QTimer::timeout, answer, [answer]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer->stop();
        answer->deleteLater();
        std::printf("Result box \"%s\": %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
    });
    answer->start(50);
    dialog->findChild<QPushButton *>(QStringLiteral("Btnok"))->click();
}

void waitForPrinter(const QString &entryText, const QString &screenshot)
{
    auto *clock = new QElapsedTimer;
    clock->start();
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=]() {
        const QList<SelectPort *> dialogs = testsupport::visibleTopLevels<SelectPort>();
        const bool listed =
            dialogs.size() == 1 &&
            !dialogs.front()->findChild<QListWidget *>()->findItems(entryText, Qt::MatchExactly).isEmpty();
        if (!listed && !clock->hasExpired(replyWaitMs))
            return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (listed) {
            showNetworkTools(dialogs.front(), entryText.mid(int(qstrlen("socket://"))), screenshot);
            pressOkOnPortDialog(dialogs.front(), entryText, screenshot);
        } else
            giveUp("the simulated printer did not show up in the port list");
    });
    poll->start(100);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: linux-setup-demo PRINTER-ADDRESS [SCREENSHOT.png]\n");
        return 2;
    }
    if (!testsupport::inOwnNetworkNamespace() || !testsupport::inOwnMountNamespace()) {
        std::fprintf(stderr, "linux-setup-demo: runs only inside tools/run-linux-setup.sh's namespaces\n");
        return 2;
    }
    const QString entryText = QStringLiteral("socket://") + QString::fromLocal8Bit(argv[1]);
    const QString screenshot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QTimer::singleShot(0, &app, [=]() {
        const QList<MainWindow *> windows = testsupport::visibleTopLevels<MainWindow>();
        if (windows.size() != 1) {
            giveUp("no main window");
            return;
        }
        MainWindow *window = windows.front();
        window->findChild<QRadioButton *>(QStringLiteral("r_tcp"))->click();
        window->findChild<QCheckBox *>(QStringLiteral("checkBox"))->click();
        window->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Ok)
            ->click();
        waitForPrinter(entryText, screenshot);
    });
    return runSetup(geteuid());
}
