// Start-up: the root check and the end of the program without a question.
#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using testsupport::SeenBox;

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void notRootOnlyWarnsAndEnds_data();
    void notRootOnlyWarnsAndEnds();
    void rootShowsMainWindowAndCancelEnds();
};

void StartupTest::notRootOnlyWarnsAndEnds_data()
{
    QTest::addColumn<uint>("effectiveUserId");
    QTest::newRow("ordinary user") << 1000u;
    QTest::newRow("nobody") << 65534u;
}

void StartupTest::notRootOnlyWarnsAndEnds()
{
    QFETCH(uint, effectiveUserId);
    SeenBox seen;
    int windowsWhileWarning = -1;
    // While the warning is up, no main window may be on the screen.
    testsupport::answerNextBox(QMessageBox::Ok, &seen, [&windowsWhileWarning]() {
        windowsWhileWarning = int(testsupport::visibleTopLevels<MainWindow>().size());
    });

    const int status = runSetup(effectiveUserId);

    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("NRX Series Printer Driver Setup"));
    QCOMPARE(seen.text, QStringLiteral("For installation kindly login as a root user."));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(windowsWhileWarning, 0);
    QCOMPARE(status, 1);
    QVERIFY(testsupport::visibleTopLevels<QWidget>().isEmpty());
}

void StartupTest::rootShowsMainWindowAndCancelEnds()
{
    QString shownTitle;
    bool questionAsked = false;
    // Any box that shows up after Cancel is a failure; close it so that the
    // test ends instead of waiting.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&questionAsked]() {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            questionAsked = true;
            modal->close();
        }
    });
    QTimer::singleShot(0, this, [&]() {
        const QList<MainWindow *> windows = testsupport::visibleTopLevels<MainWindow>();
        if (windows.size() != 1) {
            QApplication::exit(99);
            return;
        }
        shownTitle = windows.front()->windowTitle();
        watch.start(20);
        windows.front()
            ->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Cancel)
            ->click();
    });

    const int status = runSetup(0);

    QCOMPARE(status, 0);
    QCOMPARE(shownTitle, QStringLiteral("NRX Series Printer Driver - Setup"));
    QVERIFY(!questionAsked);
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
