// Network printer tools dialog inside the network rig, with printer-sim
// playing the printers of the scenario that run_in_netrig.sh names (each
// scenario runs the test functions given on the command line). What went on
// the wire is read back from the simulator's log.
#include "tcp.h"
#include "testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using testsupport::SeenBox;

namespace {

const QString notFound = QStringLiteral("<font color='red'>*Printer Not Found</font>");
const QString initialStyle = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString greenStyle = QStringLiteral(
    "QLabel{ color:#D73131; background-color:#00FF00; selection-color:#D73131; "
    "selection-background-color:#D73131; font-family:Monospace; font-style:normal; font-size:12px; }");
const QString redStyle = QStringLiteral(
    "QLabel{ color:#D73131; background-color:#D73131; selection-color:#D73131; "
    "selection-background-color:#D73131; font-family:Monospace; font-style:normal; font-size:12px; }");

// The ten indicators in panel order.
const QStringList indicatorNames{"p_offline", "c_open", "C_error",  "P_end",  "A_resError",
                                 "P_end_2",   "D_open", "feed_btn", "P_busy", "un_error"};

// The simulator's JSON-lines log.
QList<QJsonObject> simEvents(const QString &event, const QString &printer = QString())
{
    QList<QJsonObject> events;
    QFile log(qEnvironmentVariable("NRX_RIG_DIR") + QStringLiteral("/sim.log"));
    if (!log.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(QStringLiteral("event")).toString() == event &&
            (printer.isEmpty() || object.value(QStringLiteral("printer")).toString() == printer))
            events.append(object);
    }
    return events;
}

template <typename T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

QStringList itemsOf(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

QStringList stylesOf(QWidget *panel)
{
    QStringList styles;
    for (const QString &name : indicatorNames)
        styles.append(panel->findChild<QLabel *>(name)->styleSheet());
    return styles;
}

// The indicator styles after a reply: the five decoded ones green except the
// named red one, the other five as the form set them.
QStringList expectedStyles(const QString &red)
{
    QStringList styles;
    for (const QString &name : indicatorNames) {
        const bool decoded =
            QStringList{"P_end_2", "c_open", "p_offline", "feed_btn", "D_open"}.contains(name);
        styles.append(!decoded ? initialStyle : name == red ? redStyle : greenStyle);
    }
    return styles;
}

QDialog *visibleDialogNamed(const QString &objectName)
{
    for (QDialog *dialog : testsupport::visibleTopLevels<QDialog>())
        if (dialog->objectName() == objectName)
            return dialog;
    return nullptr;
}

// Sets one of the tools' waits for the rest of a test; the guard puts the
// program's value back.
auto overrideWait(int &wait, int milliseconds)
{
    const int programValue = wait;
    wait = milliseconds;
    return qScopeGuard([&wait, programValue] { wait = programValue; });
}

bool setRoutes(const char *action)
{
    for (const QStringList &route :
         {QStringList{"255.255.255.255/32", "dev", "nrx0"}, QStringList{"default", "dev", "nrx0"}}) {
        if (QProcess::execute(QStringLiteral("ip"), QStringList{"route", QLatin1String(action)} + route) != 0)
            return false;
    }
    return true;
}

} // namespace

class TcpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Scenario "tools-discovery".
    void discoveryListsEachPrinterOnce();
    // Scenario "tools-silent".
    void noPrinterFound();
    void ipSettingsWithoutPrinter();
    void selfTestWithoutAddress();
    void statusWithoutAddress();
    // Scenario "tools".
    void ipSettingsSendAndRestart_data();
    void ipSettingsSendAndRestart();
    void ipSettingsTakeTheLastLineNamingTheAddress();
    void refusedSettingsSendNothing_data();
    void refusedSettingsSendNothing();
    void failedWriteSendsNoRestart();
    void oneFailedWriteSendsNoRestart_data();
    void oneFailedWriteSendsNoRestart();
    void twoRestartsShareTheCaptionChange();
    void restartBoxLeavesIpSettingsUsable();
    void escapeOnlyHidesIpSettings();
    void returnOpensFreshToolsDialog();
    void selfTestPageTwice();
    void statusPanelFollowsReplies();
    void statusPollGoesOnBehindHiddenPanel();
    void statusRefusedConnectionStopsPoll();
    void statusUnansweredConnectionStopsPoll();

private:
    // A tools dialog shown (not run modally), once it lists count printers.
    Tcp *openTools(int count);
    void select(const QString &address);
    // Presses "Printer New IP Settings", waits for the replies to the second
    // probe, releases it and gives the IP settings dialog.
    QDialog *openIpSettings();
    // Selects address (none: the dialog's own choice), presses "Status" and
    // gives the status panel.
    QDialog *openStatusPanel(const QString &address = QString());
    // The tools dialog holds one poll timer, and it has stopped.
    void verifyPollStopped();
    // Presses "Set Parameters": the warning that the settings could not be
    // sent, and no restart box.
    void pressSetParametersExpectingSendWarning(QDialog *settings);

    QPointer<Tcp> tools;
};

void TcpTest::initTestCase()
{
    QVERIFY2(testsupport::inOwnNetworkNamespace(),
             "refusing to run: the tools dialog broadcasts; run inside the network rig (netrig.sh)");
    QVERIFY2(!qEnvironmentVariableIsEmpty("NRX_RIG_DIR"), "no simulator log (NRX_RIG_DIR)");
    // The restart box's 15 and 20 seconds, shortened; their order stays.
    tcpWaits.restartCaptionMs = 600;
    tcpWaits.restartBoxMs = 1200;
}

void TcpTest::cleanup()
{
    // The program keeps these windows until it ends; each test starts
    // without them, so that no socket of an earlier test still listens.
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (!widget->parentWidget())
            windows.append(widget);
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
    ipbox = nullptr;
}

Tcp *TcpTest::openTools(int count)
{
    tools = new Tcp();
    tools->show();
    QComboBox *addresses = child<QComboBox>(tools, "ip_address");
    if (count > 0 && !QTest::qWaitFor([&]() { return addresses->count() >= count; }, 10000))
        return nullptr;
    // Late duplicates or strays would show now.
    QTest::qWait(500);
    return tools;
}

void TcpTest::select(const QString &address)
{
    QComboBox *addresses = child<QComboBox>(tools, "ip_address");
    const int index = addresses->findText(address);
    QVERIFY2(index >= 0, qPrintable(address));
    addresses->setCurrentIndex(index);
}

QDialog *TcpTest::openIpSettings()
{
    QPushButton *button = child<QPushButton>(tools, "Btn_ipsettings");
    const qsizetype probes = simEvents(QStringLiteral("probe")).size();
    QTest::mousePress(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&]() { return simEvents(QStringLiteral("probe")).size() > probes; }, 5000))
        return nullptr;
    QTest::qWait(500);
    QTest::mouseRelease(button, Qt::LeftButton);
    return visibleDialogNamed(QStringLiteral("status"));
}

QDialog *TcpTest::openStatusPanel(const QString &address)
{
    if (!address.isEmpty())
        select(address);
    QTest::mouseClick(child<QPushButton>(tools, "Btn_status"), Qt::LeftButton);
    return visibleDialogNamed(QStringLiteral("PrinterStatus"));
}

void TcpTest::verifyPollStopped()
{
    const QList<QTimer *> timers = tools->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QVERIFY(!timers.first()->isActive());
}

void TcpTest::pressSetParametersExpectingSendWarning(QDialog *settings)
{
    SeenBox warning;
    testsupport::answerNextBox(QMessageBox::Ok, &warning);
    QTest::mouseClick(child<QPushButton>(settings, "btn_setpara"), Qt::LeftButton);
    QVERIFY(warning.seen);
    QCOMPARE(warning.icon, QMessageBox::Warning);
    QVERIFY2(warning.text.startsWith(QStringLiteral("The new settings could not be sent to the printer")),
             qPrintable(warning.text));
    QVERIFY(!ipbox);
}

void TcpTest::discoveryListsEachPrinterOnce()
{
    // Two printers, a reply naming the first again, and one whose IP field
    // is markup; the last two also carry an empty port value.
    QVERIFY(openTools(2));
    QComboBox *addresses = child<QComboBox>(tools, "ip_address");
    QCOMPARE(tools->windowTitle(), QStringLiteral("TCP/IP Settings"));
    QCOMPARE(itemsOf(addresses), (QStringList{"203.0.113.10", "203.0.113.11"}));
    QCOMPARE(addresses->currentIndex(), 0);
    QCOMPARE(child<QLabel>(tools, "msg_notfound")->text(), QString());
    QStringList ports = itemsOf(child<QComboBox>(tools, "port_number"));
    ports.sort();
    QCOMPARE(ports, (QStringList{"", "9100"}));
    // Each printer answered the one probe once.
    QCOMPARE(simEvents(QStringLiteral("probe")).size(), 1);
}

void TcpTest::noPrinterFound()
{
    openTools(0);
    QLabel *message = child<QLabel>(tools, "msg_notfound");
    // The own probe came back and named nothing.
    QTRY_COMPARE(message->text(), notFound);
    QCOMPARE(message->textFormat(), Qt::AutoText);
    QCOMPARE(child<QComboBox>(tools, "ip_address")->count(), 0);
}

void TcpTest::ipSettingsWithoutPrinter()
{
    openTools(0);
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    QVERIFY(!tools->isVisible());
    for (const char *field : {"ip_set", "Msk_set", "Gateway_set", "lineEdit"})
        QCOMPARE(child<QLineEdit>(settings, field)->text(), QString());
    QCOMPARE(child<QLabel>(settings, "msg_display")->text(), notFound);
}

void TcpTest::selfTestWithoutAddress()
{
    openTools(0);
    QTest::mouseClick(child<QPushButton>(tools, "Btn_testpage"), Qt::LeftButton);
    QTest::qWait(500);
    QCOMPARE(simEvents(QStringLiteral("print-connect")).size(), 0);
    QVERIFY(tools->isVisible());
}

void TcpTest::statusWithoutAddress()
{
    openTools(0);
    QDialog *panel = openStatusPanel();
    QVERIFY(panel);
    QTRY_COMPARE(child<QLabel>(panel, "p_offline")->styleSheet(), redStyle);
    verifyPollStopped();
}

void TcpTest::ipSettingsSendAndRestart_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("newMask");
    QTest::addColumn<QString>("newGateway");

    // Our own first datagram reads back as "B[" only for a MAC beginning
    // with 00; the restart must not depend on it.
    QTest::newRow("MAC beginning with 00, empty gateway") << "203.0.113.12"
                                                          << "001C2B3C4D5E"
                                                          << "255.255.0.0"
                                                          << "";
    QTest::newRow("MAC beginning with A0") << "203.0.113.11"
                                           << "A01B2C3D4E5F"
                                           << "255.255.255.0"
                                           << "203.0.113.1";
}

void TcpTest::ipSettingsSendAndRestart()
{
    QFETCH(QString, address);
    QFETCH(QString, mac);
    QFETCH(QString, newMask);
    QFETCH(QString, newGateway);

    QVERIFY(openTools(4));
    select(address);
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    QVERIFY(!tools->isVisible());
    QCOMPARE(settings->windowTitle(), QStringLiteral("Printer new IP Settings"));
    QCOMPARE(child<QLineEdit>(settings, "ip_set")->text(), address);
    QCOMPARE(child<QLineEdit>(settings, "Msk_set")->text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(child<QLineEdit>(settings, "Gateway_set")->text(), QStringLiteral("0.0.0.0"));
    QLineEdit *macField = child<QLineEdit>(settings, "lineEdit");
    QVERIFY(!macField->isVisible());
    QCOMPARE(macField->text(), mac);
    QCOMPARE(child<QLabel>(settings, "msg_display")->text(), QString());

    child<QLineEdit>(settings, "Msk_set")->setText(newMask);
    child<QLineEdit>(settings, "Gateway_set")->setText(newGateway);
    const qsizetype configsBefore = simEvents(QStringLiteral("config"), mac).size();
    const qsizetype restartsBefore = simEvents(QStringLiteral("restart"), mac).size();
    testsupport::TraceCapture trace;
    QTest::mouseClick(child<QPushButton>(settings, "btn_setpara"), Qt::LeftButton);

    // The box shows at once, beside the IP settings dialog.
    QVERIFY(ipbox);
    QVERIFY(ipbox->isVisible());
    QCOMPARE(ipbox->windowTitle(), QStringLiteral("NRX Series Printer Driver Setup"));
    QCOMPARE(ipbox->text(), QStringLiteral("Rebooting.."));
    QCOMPARE(ipbox->icon(), QMessageBox::NoIcon);

    QTRY_COMPARE(simEvents(QStringLiteral("restart"), mac).size(), restartsBefore + 1);
    // The configuration socket has read its one datagram by now.
    QTRY_VERIFY(trace.lines.contains(QStringLiteral("Outside")));
    QCOMPARE(trace.lines, (QStringList{QString::number(address.size()), "beforesbug", "aftersbug",
                                       "afterscount", "Setip", "before write", "After write", "Show message",
                                       "AfterSetip", "readdata", "Outside"}));
    const QList<QJsonObject> configs = simEvents(QStringLiteral("config"), mac).mid(configsBefore);
    QCOMPARE(configs.size(), 4);
    const QStringList values{"0", address, newMask, newGateway};
    const QString header = QStringLiteral("425B") + mac + QStringLiteral("5D59");
    for (int i = 0; i < 4; ++i) {
        const QString bytes = configs[i].value(QStringLiteral("bytes")).toString();
        QCOMPARE(configs[i].value(QStringLiteral("param")).toString(), QString(QLatin1Char("DISW"[i])));
        QCOMPARE(configs[i].value(QStringLiteral("value")).toString(), values[i]);
        QCOMPARE(bytes.size() / 2, 26 + values[i].size());
        QVERIFY2(bytes.startsWith(header), qPrintable(bytes));
    }
    const QString restart =
        simEvents(QStringLiteral("restart"), mac).last().value(QStringLiteral("bytes")).toString();
    QCOMPARE(restart.size() / 2, 15);
    QVERIFY(restart.startsWith(QStringLiteral("425B") + mac + QStringLiteral("5D45")));

    QTRY_COMPARE(ipbox->windowTitle(), QStringLiteral("Printer new IP Settings"));
    QCOMPARE(ipbox->text(), QStringLiteral("Scanning For Printers."));
    QVERIFY(ipbox->isVisible());
    QTRY_VERIFY(!ipbox->isVisible());
    QVERIFY(settings->isVisible());
}

void TcpTest::ipSettingsTakeTheLastLineNamingTheAddress()
{
    // 203.0.113.10 is in its own reply and, later, in one for 203.0.113.100
    // whose gateway it is: the later line fills the dialog.
    QVERIFY(openTools(4));
    select(QStringLiteral("203.0.113.10"));
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    QCOMPARE(child<QLineEdit>(settings, "ip_set")->text(), QStringLiteral("203.0.113.100"));
    QCOMPARE(child<QLineEdit>(settings, "Msk_set")->text(), QStringLiteral("255.0.0.0"));
    QCOMPARE(child<QLineEdit>(settings, "Gateway_set")->text(), QStringLiteral("203.0.113.10"));
    QCOMPARE(child<QLineEdit>(settings, "lineEdit")->text(), QStringLiteral("0A0B0C0D0E0F"));
}

void TcpTest::refusedSettingsSendNothing_data()
{
    QTest::addColumn<QString>("macText");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("reason");

    QTest::newRow("MAC too short, with markup")
        << "<b>00 1C</b>"
        << "203.0.113.12"
        << "The MAC address \"<b>001C</b>\" is too short: it needs 12 hexadecimal digits.";
    QTest::newRow("address too long") << "001C2B3C4D5E" << QString(75, QLatin1Char('1'))
                                      << "The value \"" + QString(75, QLatin1Char('1')) +
                                             "\" is too long: at most 74 characters are allowed.";
}

void TcpTest::refusedSettingsSendNothing()
{
    QFETCH(QString, macText);
    QFETCH(QString, ip);
    QFETCH(QString, reason);

    QVERIFY(openTools(4));
    select(QStringLiteral("203.0.113.12"));
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    child<QLineEdit>(settings, "lineEdit")->setText(macText);
    child<QLineEdit>(settings, "ip_set")->setText(ip);
    const qsizetype datagramsBefore = simEvents(QStringLiteral("config")).size() +
                                      simEvents(QStringLiteral("unknown-mac")).size() +
                                      simEvents(QStringLiteral("malformed")).size();

    SeenBox warning;
    Qt::TextFormat format = Qt::AutoText;
    testsupport::answerNextBox(QMessageBox::Ok, &warning, [&format]() {
        format = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->textFormat();
    });
    QTest::mouseClick(child<QPushButton>(settings, "btn_setpara"), Qt::LeftButton);
    QVERIFY(warning.seen);
    QCOMPARE(warning.icon, QMessageBox::Warning);
    QCOMPARE(warning.title, QStringLiteral("NRX Series Printer Driver Setup"));
    QCOMPARE(warning.text, reason);
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!ipbox);

    QTest::qWait(500);
    QCOMPARE(simEvents(QStringLiteral("config")).size() + simEvents(QStringLiteral("unknown-mac")).size() +
                 simEvents(QStringLiteral("malformed")).size(),
             datagramsBefore);
}

void TcpTest::failedWriteSendsNoRestart()
{
    QVERIFY(openTools(4));
    select(QStringLiteral("203.0.113.12"));
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    const QString mac = QStringLiteral("001C2B3C4D5E");
    const qsizetype restartsBefore = simEvents(QStringLiteral("restart"), mac).size();

    // Without a route to the broadcast address every write fails.
    QVERIFY(testsupport::inOwnNetworkNamespace());
    QVERIFY(setRoutes("del"));
    const auto restoreRoutes = qScopeGuard([] { setRoutes("add"); });

    pressSetParametersExpectingSendWarning(settings);
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(500);
    QCOMPARE(simEvents(QStringLiteral("restart"), mac).size(), restartsBefore);
}

void TcpTest::oneFailedWriteSendsNoRestart_data()
{
    QTest::addColumn<QChar>("failingParam");

    QTest::newRow("first write (DHCP) fails") << QChar(QLatin1Char('D'));
    QTest::newRow("second write (address) fails") << QChar(QLatin1Char('I'));
    QTest::newRow("third write (mask) fails") << QChar(QLatin1Char('S'));
    QTest::newRow("last write (gateway) fails") << QChar(QLatin1Char('W'));
}

void TcpTest::oneFailedWriteSendsNoRestart()
{
    QFETCH(QChar, failingParam);
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("sendfault")),
             "run with the sendfault library preloaded");

    QVERIFY(openTools(4));
    select(QStringLiteral("203.0.113.12"));
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    const QString mac = QStringLiteral("001C2B3C4D5E");
    const qsizetype configsBefore = simEvents(QStringLiteral("config"), mac).size();
    const qsizetype restartsBefore = simEvents(QStringLiteral("restart"), mac).size();

    // Only this one datagram is refused on its way out.
    qputenv("NRX_FAIL_CONFIG_PARAM", QString(failingParam).toLatin1());
    const auto letThrough = qScopeGuard([] { qunsetenv("NRX_FAIL_CONFIG_PARAM"); });
    pressSetParametersExpectingSendWarning(settings);
    if (QTest::currentTestFailed())
        return;

    // The other three reached the printer, the refused one did not, and no
    // restart followed.
    QString expectedParams = QStringLiteral("DISW");
    expectedParams.remove(failingParam);
    QTRY_COMPARE(simEvents(QStringLiteral("config"), mac).size(), configsBefore + 3);
    QString params;
    for (const QJsonObject &config : simEvents(QStringLiteral("config"), mac).mid(configsBefore))
        params += config.value(QStringLiteral("param")).toString();
    QCOMPARE(params, expectedParams);
    QTest::qWait(500);
    QCOMPARE(simEvents(QStringLiteral("restart"), mac).size(), restartsBefore);
}

void TcpTest::twoRestartsShareTheCaptionChange()
{
    QVERIFY(openTools(4));
    select(QStringLiteral("203.0.113.11"));
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    const QString mac = QStringLiteral("A01B2C3D4E5F");
    const qsizetype configsBefore = simEvents(QStringLiteral("config"), mac).size();
    const qsizetype restartsBefore = simEvents(QStringLiteral("restart"), mac).size();
    QPushButton *setParameters = child<QPushButton>(settings, "btn_setpara");

    QTest::mouseClick(setParameters, Qt::LeftButton);
    QPointer<QMessageBox> first = ipbox;
    QTest::qWait(tcpWaits.restartCaptionMs / 2);
    QTest::mouseClick(setParameters, Qt::LeftButton);
    QPointer<QMessageBox> second = ipbox;
    QVERIFY(first && second && first != second);

    // The first caption change finds the second box in ipbox.
    QTRY_COMPARE(second->text(), QStringLiteral("Scanning For Printers."));
    QCOMPARE(first->text(), QStringLiteral("Rebooting.."));
    QCOMPARE(first->windowTitle(), QStringLiteral("NRX Series Printer Driver Setup"));
    QTRY_VERIFY(!first->isVisible());
    QCOMPARE(first->text(), QStringLiteral("Rebooting.."));
    QTRY_VERIFY(!second->isVisible());

    QTRY_COMPARE(simEvents(QStringLiteral("restart"), mac).size(), restartsBefore + 2);
    QCOMPARE(simEvents(QStringLiteral("config"), mac).size(), configsBefore + 8);
    // Each click's socket has read its datagram and is gone.
    QTRY_COMPARE(tools->findChildren<QUdpSocket *>().size(), 2);
}

void TcpTest::restartBoxLeavesIpSettingsUsable()
{
    QVERIFY(openTools(4));
    select(QStringLiteral("203.0.113.11"));
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    const QString mac = QStringLiteral("A01B2C3D4E5F");
    const qsizetype configsBefore = simEvents(QStringLiteral("config"), mac).size();
    const qsizetype restartsBefore = simEvents(QStringLiteral("restart"), mac).size();
    QPushButton *setParameters = child<QPushButton>(settings, "btn_setpara");
    // Through the window system, as a user's click comes: a click on a
    // window that a modal window blocks goes nowhere (a click sent to the
    // widget itself would pass).
    const auto clickThroughWindow = [&]() {
        QTest::mouseClick(settings->windowHandle(), Qt::LeftButton, {},
                          setParameters->mapTo(settings, setParameters->rect().center()));
    };

    clickThroughWindow();
    QPointer<QMessageBox> first = ipbox;
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QCOMPARE(first->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // While the box shows, "Set Parameters" takes a second click.
    QTest::qWait(tcpWaits.restartCaptionMs / 3);
    QVERIFY(first->isVisible());
    clickThroughWindow();
    QVERIFY(ipbox && ipbox != first);
    QTRY_COMPARE(simEvents(QStringLiteral("restart"), mac).size(), restartsBefore + 2);
    QCOMPARE(simEvents(QStringLiteral("config"), mac).size(), configsBefore + 8);
}

void TcpTest::escapeOnlyHidesIpSettings()
{
    QVERIFY(openTools(4));
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    const qsizetype probes = simEvents(QStringLiteral("probe")).size();
    QTest::keyClick(settings, Qt::Key_Escape);
    QVERIFY(!settings->isVisible());
    QTest::qWait(500);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(testsupport::visibleTopLevels<Tcp>().isEmpty());
    QCOMPARE(simEvents(QStringLiteral("probe")).size(), probes);
}

void TcpTest::returnOpensFreshToolsDialog()
{
    QVERIFY(openTools(4));
    QPointer<Tcp> earlier = tools;
    QDialog *settings = openIpSettings();
    QVERIFY(settings);
    const qsizetype probes = simEvents(QStringLiteral("probe")).size();

    // "Return" runs the new tools dialog modally: close it from the loop.
    QPointer<Tcp> fresh;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&]() {
        auto *modal = qobject_cast<Tcp *>(QApplication::activeModalWidget());
        if (!modal || modal == earlier)
            return;
        fresh = modal;
        poll.stop();
        // Its own probe and the hidden earlier dialog's probe are both out
        // before it closes.
        QTimer::singleShot(1000, modal, &QDialog::reject);
    });
    poll.start(20);
    QTest::mouseClick(child<QPushButton>(settings, "btn_reject"), Qt::LeftButton);

    QVERIFY(fresh);
    QVERIFY(earlier);
    QVERIFY(!settings->isVisible());
    QVERIFY(!earlier->isVisible());
    QCOMPARE(fresh->windowTitle(), QStringLiteral("TCP/IP Settings"));
    QCOMPARE(simEvents(QStringLiteral("probe")).size(), probes + 2);
    // The hidden earlier dialog lists the replies to its new probe too.
    QCOMPARE(child<QComboBox>(earlier, "ip_address")->count(), 4);
}

void TcpTest::selfTestPageTwice()
{
    QVERIFY(openTools(4));
    select(QStringLiteral("203.0.113.10"));
    const QString mac = QStringLiteral("001A2B3C4D5E");
    const qsizetype before = simEvents(QStringLiteral("print-close"), mac).size();
    QPushButton *button = child<QPushButton>(tools, "Btn_testpage");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);

    QTRY_COMPARE(simEvents(QStringLiteral("print-close"), mac).size(), before + 2);
    const QList<QJsonObject> closes = simEvents(QStringLiteral("print-close"), mac).mid(before);
    QVERIFY(closes[0].value(QStringLiteral("conn")) != closes[1].value(QStringLiteral("conn")));
    for (const QJsonObject &close : closes)
        QCOMPARE(close.value(QStringLiteral("bytes")).toString(), QStringLiteral("1D284102000002"));
    QVERIFY(tools->isVisible());
}

void TcpTest::statusPanelFollowsReplies()
{
    // A slower poll here, so that no tick can fall between a reply's arrival
    // and its decoding and mix two replies up on a busy machine.
    const auto restore = overrideWait(tcpWaits.statusPollMs, 300);
    QVERIFY(openTools(4));
    QDialog *panel = openStatusPanel(QStringLiteral("203.0.113.10"));
    QVERIFY(!tools->isVisible());
    QVERIFY(panel);
    QCOMPARE(panel->windowTitle(), QStringLiteral("Check Printer Status"));
    QCOMPARE(stylesOf(panel), QStringList(10, initialStyle));

    // Snapshot after each decoded reply (the dialog's slot runs first).
    const QList<QTcpSocket *> sockets = tools->findChildren<QTcpSocket *>();
    QCOMPARE(sockets.size(), 1);
    QList<QStringList> snapshots;
    connect(sockets.first(), &QTcpSocket::readyRead, this, [&]() { snapshots.append(stylesOf(panel)); });

    // The printer answers 1F, 7F 7F 21 (sum 287, nothing), 80 7F 20, 33, 23,
    // 57, 6B, then 14 00 00 0F.
    const QList<QStringList> expected{expectedStyles("D_open"),   expectedStyles(QString()),
                                      expectedStyles("D_open"),   expectedStyles("P_end_2"),
                                      expectedStyles(QString()),  expectedStyles("c_open"),
                                      expectedStyles("feed_btn"), expectedStyles(QString())};
    QTRY_VERIFY_WITH_TIMEOUT(snapshots.size() >= expected.size(), 15000);
    QCOMPARE(snapshots.mid(0, expected.size()), expected);
}

void TcpTest::statusPollGoesOnBehindHiddenPanel()
{
    QVERIFY(openTools(4));
    QDialog *panel = openStatusPanel(QStringLiteral("203.0.113.10"));
    QVERIFY(panel);
    // The poll runs on real time, every 100 ms.
    const QList<QTimer *> timers = tools->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 100);
    QTRY_COMPARE(child<QLabel>(panel, "p_offline")->styleSheet(), greenStyle);

    QTest::mouseClick(child<QPushButton>(panel, "pushButton_2"), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    const qsizetype queries = simEvents(QStringLiteral("status-query")).size();
    QTRY_VERIFY(simEvents(QStringLiteral("status-query")).size() >= queries + 3);
    QVERIFY(timers.first()->isActive());
}

void TcpTest::statusRefusedConnectionStopsPoll()
{
    QVERIFY(openTools(4));
    QDialog *panel = openStatusPanel(QStringLiteral("203.0.113.12"));
    QVERIFY(panel);
    QTRY_COMPARE(child<QLabel>(panel, "p_offline")->styleSheet(), redStyle);
    QStringList expected(10, initialStyle);
    expected[0] = redStyle;
    QCOMPARE(stylesOf(panel), expected);
    verifyPollStopped();
}

void TcpTest::statusUnansweredConnectionStopsPoll()
{
    // Nothing holds 203.0.113.100 (it is only named in a reply): the connect
    // waits its bound, shortened here from 30 s, then the panel gives up.
    const auto restore = overrideWait(tcpWaits.connectMs, 300);
    QVERIFY(openTools(4));
    QDialog *panel = openStatusPanel(QStringLiteral("203.0.113.100"));
    QVERIFY(panel);
    QTRY_COMPARE(child<QLabel>(panel, "p_offline")->styleSheet(), redStyle);
    verifyPollStopped();
}

QTEST_MAIN(TcpTest)
#include "tst_tcp.moc"
