// Main window: the warning without a connection type and the hand-over to
// the port-selection dialog. The dialog broadcasts its probe and reads udev,
// so this program runs only inside the network rig, on an empty umockdev
// testbed.
#include "mainwindow.h"
#include "mocktestbed.h"
#include "selectport.h"
#include "startup.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

using testsupport::SeenBox;

namespace {

// Looks up the button box by its object name "buttonBox" and takes its standard OK button; both
// main-window tests press OK through this.
QAbstractButton *okButton(QWidget *window)
{
    return window->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

// Walks every top-level widget, shown or hidden, and keeps those that cast to SelectPort, so
// cleanup still finds and deletes a dialog that the program has hidden.
QList<SelectPort *> allPortDialogs()
{
    QList<SelectPort *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<SelectPort *>(widget))
            found.append(dialog);
    }
    return found;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void form_data();
    void form();
    void okWithoutTypeOnlyWarns();
    void handOver_data();
    void handOver();

private:
    // Made once in initTestCase and kept for the whole run, so every case sees the same empty udev
    // testbed that the port dialog reads.
    std::unique_ptr<MockTestbed> testbed;
};

// If a check here fails, QtTest skips every test function, so no case can open the broadcasting
// dialog outside the rig.
void MainWindowTest::initTestCase()
{
    QVERIFY2(testsupport::inOwnNetworkNamespace(),
             "refusing to run: the port dialog broadcasts; run inside the network rig (netrig.sh)");
    QVERIFY2(testsupport::underUdevMock(),
             "refusing to run: the port dialog reads udev; run under umockdev-wrapper");
    testbed = std::make_unique<MockTestbed>();
}

void MainWindowTest::cleanup()
{
    // The program never deletes its dialog; between test cases we do, so
    // that no discovery socket outlives its case.
    qDeleteAll(allPortDialogs());
}

// form() runs once per row, and each row names one widget of the window with its class, its text
// and its size.
void MainWindowTest::form_data()
{
    testsupport::addFormRows({
        {"MainWindow", "MainWindow", "NRX Series Printer Driver - Setup", QSize(498, 401)},
        {"centralWidget", "QWidget", "", {}},
        {"tabWidget", "QTabWidget", "Printer Model", QSize(478, 171)},
        {"tab", "QWidget", "", {}},
        {"label", "QLabel", "", QSize(64, 64)},
        {"label_3", "QLabel", "OLVANE NRX Series (80 mm Thermal)", QSize(260, 20)},
        {"groupBox_3", "QGroupBox", "Select Port", QSize(231, 111)},
        {"r_usb", "QRadioButton", "USB", QSize(91, 20)},
        {"r_serial", "QRadioButton", "SERIAL", QSize(91, 20)},
        {"r_tcp", "QRadioButton", "TCP/IP", QSize(91, 20)},
        {"r_lpt", "QRadioButton", "LPT", QSize(91, 20)},
        {"r_utp", "QRadioButton", "UTP", QSize(91, 20)},
        {"groupBox_2", "QGroupBox", "", QSize(238, 111)},
        {"layoutWidget", "QWidget", "", QSize(218, 31)},
        {"label_2", "QLabel", "Printer Name", {}},
        // The printer name a user gets when typing nothing.
        {"lineEdit", "QLineEdit", "NRX Thermal Printer", {}},
        {"checkBox", "QCheckBox", "Set As Deafault Printer", QSize(211, 22)},
        {"buttonBox", "QDialogButtonBox", "", QSize(188, 27)},
        {"mainToolBar", "QToolBar", "", {}},
        {"statusBar", "QStatusBar", "", {}},
    });
}

void MainWindowTest::form()
{
    MainWindow window;
    window.show();
    testsupport::checkFormRow(&window);
}

void MainWindowTest::okWithoutTypeOnlyWarns()
{
    MainWindow window;
    window.show();

    // Armed before the click, because the warning is answered while click() runs; when click()
    // returns, warning already holds the box's title, text and icon.
    SeenBox warning;
    testsupport::answerNextBox(QMessageBox::Ok, &warning);
    okButton(&window)->click();

    QVERIFY(warning.seen);
    QCOMPARE(warning.title, QStringLiteral("NRX Series Printer Driver - Setup"));
    QCOMPARE(warning.text, QStringLiteral("No Port is Selected."));
    QCOMPARE(warning.icon, QMessageBox::Warning);
    // Without a connection type the main window stays up and no port dialog exists, hidden or
    // shown.
    QVERIFY(window.isVisible());
    QVERIFY(allPortDialogs().isEmpty());

    // Once a type is chosen, OK goes on to the port list.
    window.findChild<QRadioButton *>(QStringLiteral("r_lpt"))->click();
    okButton(&window)->click();
    QVERIFY(!window.isVisible());
    QCOMPARE(testsupport::visibleTopLevels<SelectPort>().size(), 1);
}

void MainWindowTest::handOver_data()
{
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<bool>("setAsDefault");
    QTest::addColumn<QString>("portType");

    QTest::newRow("default name, TCP/IP") << QStringLiteral("NRX Thermal Printer") << false << "r_tcp";
    QTest::newRow("blanks kept, serial, default") << QStringLiteral("  Front  Desk ") << true << "r_serial";
    QTest::newRow("empty name, LPT") << QString() << true << "r_lpt";
    QTest::newRow("other characters, UTP") << QStringLiteral("Back-Office/Bar #2;x") << false << "r_utp";
}

void MainWindowTest::handOver()
{
    QFETCH(QString, typedName);
    QFETCH(bool, setAsDefault);
    QFETCH(QString, portType);

    // No row can match these start values: no row types the marker, and receivedDefault starts
    // opposite to setAsDefault, so a hand-over that never happens fails the comparisons below.
    bool mainWindowGone = false;
    bool dialogOpenLater = false;
    QString receivedName = QStringLiteral("<not handed over>");
    bool receivedDefault = !setAsDefault;
    SeenBox exitQuestion;

    // Fires once runSetup's event loop is running. Exit statuses 99 and 98 end the program early
    // and fail the status check, and they tell a missing main window apart from a missing dialog.
    QTimer::singleShot(0, this, [&]() {
        const QList<MainWindow *> windows = testsupport::visibleTopLevels<MainWindow>();
        if (windows.size() != 1) {
            QApplication::exit(99);
            return;
        }
        MainWindow *window = windows.front();
        auto *name = window->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        // Clearing first drops the form's default name, so the dialog receives exactly the row's
        // text; for the empty row nothing is typed.
        name->clear();
        QTest::keyClicks(name, typedName);
        // click() toggles the box, so the result matches setAsDefault only because the box starts
        // unchecked.
        if (setAsDefault)
            window->findChild<QCheckBox *>(QStringLiteral("checkBox"))->click();
        window->findChild<QRadioButton *>(portType)->click();
        okButton(window)->click();

        mainWindowGone = !window->isVisible();
        const QList<SelectPort *> dialogs = testsupport::visibleTopLevels<SelectPort>();
        if (dialogs.size() != 1) {
            QApplication::exit(98);
            return;
        }
        receivedName = dialogs.front()->printerName;
        receivedDefault = dialogs.front()->setAsDefault;

        // The program runs on with the dialog; it ends when the dialog does.
        QTimer::singleShot(300, this, [&, dialog = dialogs.front()]() {
            dialogOpenLater = dialog->isVisible();
            testsupport::answerNextBox(QMessageBox::Yes, &exitQuestion);
            dialog->findChild<QPushButton *>(QStringLiteral("Btncancel"))->click();
        });
    });

    // Effective user 0 passes the root check, so the main window comes up; the call returns the
    // exit status once the program's loop ends.
    const int status = runSetup(0);

    QCOMPARE(status, 0);
    QVERIFY(mainWindowGone);
    QCOMPARE(receivedName, typedName);
    QCOMPARE(receivedDefault, setAsDefault);
    QVERIFY(dialogOpenLater);
    QVERIFY(exitQuestion.seen);
}

// QTEST_MAIN supplies the QApplication that the widgets and runSetup's loop need.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
