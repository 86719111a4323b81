#include "tcp.h"

#include "portscan.h"
#include "printerprotocol.h"
#include "tcprules.h"
#include "ui_tcp.h"

#include <QDebug>
#include <QHostAddress>
#include <QMessageBox>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <optional>

namespace pp = printerprotocol;

TcpWaits tcpWaits;
QMessageBox *ipbox = nullptr;

namespace {

const QString notFoundText = QStringLiteral("<font color='red'>*Printer Not Found</font>");

const QString greenStyle = QStringLiteral(
    "QLabel{ color:#D73131; background-color:#00FF00; selection-color:#D73131; "
    "selection-background-color:#D73131; font-family:Monospace; font-style:normal; font-size:12px; }");
const QString redStyle = QStringLiteral(
    "QLabel{ color:#D73131; background-color:#D73131; selection-color:#D73131; "
    "selection-background-color:#D73131; font-family:Monospace; font-style:normal; font-size:12px; }");

std::string latin1(const QString &text)
{
    return text.toLatin1().toStdString();
}

// The library's reasons quote what they were given, byte for byte.
QString fromLatin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

QHostAddress broadcastAddress()
{
    return QHostAddress(QString::fromLatin1(pp::broadcastAddress));
}

// The program's UDP sockets all hold port 3000 together, so that each of
// them hears the printers' answers to its own broadcasts.
void bindShared(QUdpSocket *socket)
{
    socket->bind(QHostAddress::AnyIPv4, pp::printerUdpPort, QUdpSocket::ShareAddress);
}

template <typename Container> bool broadcast(QUdpSocket *socket, const Container &bytes)
{
    const auto size = static_cast<qint64>(bytes.size());
    return socket->writeDatagram(reinterpret_cast<const char *>(bytes.data()), size, broadcastAddress(),
                                 pp::printerUdpPort) == size;
}

// The next datagram whole; nothing when the socket fails to give it.
std::optional<QByteArray> readWholeDatagram(QUdpSocket *socket)
{
    QByteArray datagram(qMax<qint64>(socket->pendingDatagramSize(), 0), '\0');
    const qint64 received = socket->readDatagram(datagram.data(), datagram.size());
    if (received < 0)
        return std::nullopt;
    datagram.truncate(received);
    return datagram;
}

} // namespace

Tcp::Tcp(QWidget *parent) : QDialog(parent), ui(new Ui_Tcp)
{
    ui->setupUi(this);
    portText = QString();

    udpSocket = new QUdpSocket(this);
    bindShared(udpSocket);
    BroadcastDatagramS();

    connect(udpSocket, &QUdpSocket::readyRead, this, &Tcp::processPendingDatagrams_S);
    connect(ui->Btnok, &QPushButton::clicked, this, &Tcp::accept);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &Tcp::reject);
}

Tcp::~Tcp()
{
    delete ui;
}

void Tcp::BroadcastDatagramS()
{
    broadcast(udpSocket, pp::discoveryProbe);
}

void Tcp::processPendingDatagrams_S()
{
    while (udpSocket->hasPendingDatagrams()) {
        const std::optional<QByteArray> datagram = readWholeDatagram(udpSocket);
        if (!datagram)
            break;

        // Our own probe comes back too; it names no printer. Only a dotted
        // IPv4 address is listed, as in the port dialog.
        if (const std::optional<QString> address = portscan::discoveryAddress(*datagram)) {
            if (ui->ip_address->findText(*address) < 0)
                ui->ip_address->addItem(*address);
        }
        ui->msg_notfound->setText(ui->ip_address->currentText().isEmpty() ? notFoundText : QString());

        if (const std::optional<QString> port = tcprules::portText(*datagram)) {
            portText = *port;
            if (ui->port_number->findText(portText) < 0)
                ui->port_number->addItem(portText);
        }
    }
}

void Tcp::on_Btn_ipsettings_pressed()
{
    // A fresh socket for the second probe; the previous one is read no more.
    if (ipQuerySocket)
        ipQuerySocket->disconnect(this);
    ipQuerySocket = new QUdpSocket(this);
    bindShared(ipQuerySocket);
    broadcast(ipQuerySocket, pp::discoveryProbe);
    connect(ipQuerySocket, &QUdpSocket::readyRead, this, &Tcp::readPendingDatagrams);
}

void Tcp::readPendingDatagrams()
{
    while (ipQuerySocket->hasPendingDatagrams()) {
        const std::optional<QByteArray> datagram = readWholeDatagram(ipQuerySocket);
        if (!datagram)
            break;
        // The last datagram with a line naming the selected printer wins.
        if (const std::optional<QString> line =
                tcprules::chosenReplyLine(*datagram, ui->ip_address->currentText())) {
            const tcprules::ReplyParts parts = tcprules::replyParts(*line);
            ipPart = parts.ipPart;
            subnetPart = parts.subnetPart;
            gatewayPart = parts.gatewayPart;
            macPart = parts.macPart;
        }
    }
}

void Tcp::on_Btn_ipsettings_clicked()
{
    ipDialog = new QDialog();
    ipUi.setupUi(ipDialog);
    ipDialog->show();
    ipUi.lineEdit->hide();

    const tcprules::IpSettings settings =
        tcprules::ipSettings(tcprules::ReplyParts{ipPart, subnetPart, gatewayPart, macPart});
    ipUi.ip_set->setText(settings.ip);
    if (ipUi.ip_set->text().isEmpty())
        ipUi.msg_display->setText(notFoundText);
    ipUi.Msk_set->setText(settings.mask);
    ipUi.Gateway_set->setText(settings.gateway);
    ipUi.lineEdit->setText(settings.macText);

    connect(ipUi.btn_setpara, &QPushButton::clicked, this, &Tcp::check);
    connect(ipUi.btn_reject, &QPushButton::clicked, this, &Tcp::recall_tcp);

    QDialog::reject();
}

void Tcp::check()
{
    configSocket = new QUdpSocket(this);
    bindShared(configSocket);
    const bool sent = broadcastDatagramIP();
    connect(configSocket, &QUdpSocket::readyRead, this, &Tcp::processPendingDatagramsIP);

    // The printer is asked to restart only when all four settings went out;
    // what comes back on the socket is our own first datagram and tells
    // nothing about the printer.
    if (sent) {
        qDebug() << "Setip";
        reboot();
        qDebug() << "AfterSetip";
    }
}

bool Tcp::broadcastDatagramIP()
{
    const pp::Checked<pp::TargetMac> mac = pp::targetMac(latin1(withoutBlanks(ipUi.lineEdit->text())));
    if (!mac) {
        warnOnIpSettings(fromLatin1(mac.error));
        return false;
    }
    const QString ip = ipUi.ip_set->text();
    const QString mask = ipUi.Msk_set->text();
    const QString gateway = ipUi.Gateway_set->text();
    // Refused as a whole, so that a printer never gets half a change.
    const pp::Checked<std::vector<pp::Bytes>> packets =
        pp::configPackets(*mac, latin1(ip), latin1(mask), latin1(gateway), pp::linuxValueLimit);
    if (!packets) {
        warnOnIpSettings(fromLatin1(packets.error));
        return false;
    }

    bool allWritten = broadcast(configSocket, (*packets)[0]);
    qDebug() << ip.size();
    allWritten = broadcast(configSocket, (*packets)[1]) && allWritten;
    allWritten = broadcast(configSocket, (*packets)[2]) && allWritten;
    qDebug() << "beforesbug";
    qDebug() << "aftersbug";
    qDebug() << "afterscount";
    allWritten = broadcast(configSocket, (*packets)[3]) && allWritten;

    if (!allWritten)
        warnOnIpSettings(QStringLiteral("The new settings could not be sent to the printer: ") +
                         configSocket->errorString());
    return allWritten;
}

void Tcp::processPendingDatagramsIP()
{
    qDebug() << "readdata";
    // Each click's socket reads its own one datagram and then goes, also when
    // a later click has made a newer one.
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (!socket)
        socket = configSocket;
    readWholeDatagram(socket);
    socket->disconnect(this);
    socket->deleteLater();
    if (socket == configSocket)
        configSocket = nullptr;
    qDebug() << "Outside";
}

void Tcp::reboot()
{
    restartSocket = new QUdpSocket(this);
    bindShared(restartSocket);
    const pp::Checked<pp::TargetMac> mac = pp::targetMac(latin1(withoutBlanks(ipUi.lineEdit->text())));
    if (!mac) {
        warnOnIpSettings(fromLatin1(mac.error));
        restartSocket->deleteLater();
        return;
    }

    qDebug() << "before write";
    if (!broadcast(restartSocket, pp::restartPacket(*mac))) {
        warnOnIpSettings(QStringLiteral("The printer could not be asked to restart: ") +
                         restartSocket->errorString());
        restartSocket->deleteLater();
        return;
    }

    ipbox = new QMessageBox();
    ipbox->setWindowTitle(tr("NRX Series Printer Driver Setup"));
    ipbox->setText(QStringLiteral("Rebooting.."));
    // A message box is application-modal by default; this one only informs,
    // and the IP settings dialog must stay usable beside it.
    ipbox->setWindowModality(Qt::NonModal);
    ipbox->show();
    QTimer::singleShot(tcpWaits.restartBoxMs, ipbox, &QMessageBox::hide);
    QTimer::singleShot(tcpWaits.restartCaptionMs, this, &Tcp::updateCaption);
    qDebug() << "After write";
    restartSocket->deleteLater();
    qDebug() << "Show message";
}

void Tcp::updateCaption()
{
    if (!ipbox)
        return;
    ipbox->setWindowTitle(tr("Printer new IP Settings"));
    ipbox->setText(tr("Scanning For Printers."));
}

void Tcp::recall_tcp()
{
    ipDialog->reject();

    // This hidden dialog lists the printers again, and so does a new one.
    udpSocket->disconnect(this);
    udpSocket = new QUdpSocket(this);
    bindShared(udpSocket);
    BroadcastDatagramS();
    connect(udpSocket, &QUdpSocket::readyRead, this, &Tcp::processPendingDatagrams_S);

    Tcp *tools = new Tcp();
    tools->exec();
}

void Tcp::warnOnIpSettings(const QString &text)
{
    // The text may quote what a printer sent: never take it as markup.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("NRX Series Printer Driver Setup"), text,
                    QMessageBox::Ok, ipDialog);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Tcp::on_Btn_testpage_pressed()
{
    const QString address = ui->ip_address->currentText();
    testPageSocket = new QTcpSocket(this);
    // Only addresses from the list are used, and the list holds dotted IPv4
    // addresses alone: nothing is ever looked up by name.
    if (pp::isDottedIpv4(latin1(address))) {
        testPageSocket->connectToHost(QHostAddress(address), pp::rawPrintPort);
        if (testPageSocket->waitForConnected(tcpWaits.connectMs))
            testPageSocket->write(reinterpret_cast<const char *>(pp::testPageCmd.data()),
                                  static_cast<qint64>(pp::testPageCmd.size()));
    }
    connect(testPageSocket, &QTcpSocket::readyRead, this, &Tcp::readTcpData);
    // Graceful: what was written still goes out before the connection ends.
    testPageSocket->close();
}

void Tcp::readTcpData()
{
    testPageSocket->readAll();
}

void Tcp::on_Btn_status_pressed()
{
    close();

    statusDialog = new QDialog();
    statusUi.setupUi(statusDialog);
    statusDialog->show();
    connect(statusUi.pushButton_2, &QPushButton::clicked, statusDialog, &QDialog::reject);

    statusSocket = new QTcpSocket(this);
    statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &Tcp::sendcommand);
    statusTimer->start(tcpWaits.statusPollMs);
    connect(statusSocket, &QTcpSocket::readyRead, this, &Tcp::readTcpDataS);
}

void Tcp::sendcommand()
{
    const QString address = ui->ip_address->currentText();
    // A connection still open (or opening) from an earlier tick is used as
    // it is.
    if (statusSocket->state() == QAbstractSocket::UnconnectedState && pp::isDottedIpv4(latin1(address)))
        statusSocket->connectToHost(QHostAddress(address), pp::statusPort);
    if (statusSocket->waitForConnected(tcpWaits.connectMs)) {
        statusSocket->write(reinterpret_cast<const char *>(pp::statusQuery.data()),
                            static_cast<qint64>(pp::statusQuery.size()));
    } else {
        statusUi.p_offline->setStyleSheet(redStyle);
        statusTimer->stop();
    }
    statusSocket->readAll();
}

void Tcp::readTcpDataS()
{
    const QByteArray reply = statusSocket->readAll();
    const pp::LampStates lamps = pp::linuxStatusLamps(pp::linuxStatusSum(
        reinterpret_cast<const std::uint8_t *>(reply.constData()), static_cast<std::size_t>(reply.size())));
    const std::pair<pp::StatusCondition, QLabel *> indicators[] = {
        {pp::paperEnd, statusUi.P_end_2},         {pp::coverOpen, statusUi.c_open},
        {pp::printerOffline, statusUi.p_offline}, {pp::feedButtonRunning, statusUi.feed_btn},
        {pp::cashDrawerOpen, statusUi.D_open},
    };
    for (const auto &[condition, indicator] : indicators) {
        if (lamps[condition] == pp::Lamp::green)
            indicator->setStyleSheet(greenStyle);
        else if (lamps[condition] == pp::Lamp::red)
            indicator->setStyleSheet(redStyle);
    }
    statusSocket->close();
}
