#include "selectport.h"

#include "childprocess.h"
#include "portscan.h"
#include "printerprotocol.h"
#include "serialdeviceenumerator.h"
#include "tcp.h"
#include "ui_selectport.h"

#include <QHostAddress>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUdpSocket>

#include <cstdlib>

SelectPort::SelectPort(QWidget *parent) : QDialog(parent), ui(new Ui_SelectPort)
{
    ui->setupUi(this);
    serialEnumerator = new SerialDeviceEnumerator(this);
    ui->Btnok->setEnabled(false);

    // The order of these steps is the order of the entries: parallel ports
    // first, then the serial devices present now, network printers as their
    // replies come in.
    listParallelPorts();
    listTcpPorts();

    connect(ui->Btnok, &QPushButton::clicked, this, &SelectPort::accept);
    connect(ui->Btncancel, &QPushButton::clicked, this, &SelectPort::reject);
    connect(ui->listwidgetport, &QListWidget::itemClicked, this, &SelectPort::getSelectedPort);

    // Last: enabling scans at once, so the devices present now are listed
    // before the constructor returns, ahead of any network reply.
    connect(serialEnumerator, &SerialDeviceEnumerator::hasChanged, this, &SelectPort::listSerialPorts);
    serialEnumerator->setEnabled(true);
}

SelectPort::~SelectPort()
{
    delete ui;
}

void SelectPort::listParallelPorts()
{
    // "dmesg | grep lp" without a shell: dmesg runs as a child, the filter
    // is ours.
    const childprocess::Command dmesg{QStringLiteral("dmesg"), {}};
    const childprocess::Outcome outcome = childprocess::run(dmesg);
    if (!outcome.started) {
        // A machine without dmesg simply has no kernel log to read, as the
        // pipe through a shell would give no lines. Only a dmesg that is there
        // and still cannot be started means that no child can be created.
        if (QStandardPaths::findExecutable(dmesg.program).isEmpty())
            return;
        QMessageBox::information(this, QStringLiteral("NRX Series Printer Driver Setup"),
                                 QStringLiteral("Failed to find Parallel ports."), QMessageBox::Ok);
        std::exit(0);
    }
    for (const QString &entry :
         portscan::parallelPortEntries(portscan::kernelLogLines(outcome.standardOutput)))
        appendEntry(entry);
}

void SelectPort::listSerialPorts(const QStringList &list)
{
    // Every list names all devices present; known ones are skipped, and a
    // device that went away keeps its entry.
    for (const QString &path : list) {
        serialEnumerator->setDeviceName(QStringLiteral("serial:") + path);
        appendEntry(serialEnumerator->name());
    }
}

void SelectPort::listTcpPorts()
{
    udpSocket = new QUdpSocket(this);
    // Shared, so that the network tools' sockets can hold port 3000 as well.
    udpSocket->bind(QHostAddress::AnyIPv4, printerprotocol::printerUdpPort, QUdpSocket::ShareAddress);
    broadcastDatagram();
    connect(udpSocket, &QUdpSocket::readyRead, this, &SelectPort::processPendingDatagrams);
}

void SelectPort::broadcastDatagram()
{
    const auto &probe = printerprotocol::discoveryProbe;
    udpSocket->writeDatagram(reinterpret_cast<const char *>(probe.data()), static_cast<qint64>(probe.size()),
                             QHostAddress(QString::fromLatin1(printerprotocol::broadcastAddress)),
                             printerprotocol::printerUdpPort);
}

void SelectPort::processPendingDatagrams()
{
    while (udpSocket->hasPendingDatagrams()) {
        QByteArray datagram(qMax<qint64>(udpSocket->pendingDatagramSize(), 0), '\0');
        const qint64 received = udpSocket->readDatagram(datagram.data(), datagram.size());
        if (received < 0)
            break;
        datagram.truncate(received);

        // Our own probe comes back too; it holds no record and adds nothing.
        if (const std::optional<QString> address = portscan::discoveryAddress(datagram))
            appendEntry(portscan::networkEntry(*address));
    }
}

void SelectPort::appendEntry(const QString &text)
{
    for (int row = 0; row < ui->listwidgetport->count(); ++row) {
        if (ui->listwidgetport->item(row)->text() == text)
            return;
    }
    ui->listwidgetport->addItem(text);
}

void SelectPort::getSelectedPort(QListWidgetItem *itemClicked)
{
    ui->Btnok->setEnabled(true);
    ui->textEdit->setPlainText(itemClicked->text());
}

void SelectPort::accept()
{
    if (InstallPrinter()) {
        QDialog::accept();
        return;
    }
    QString text = QStringLiteral("Error occured while installing ") + queueName +
                   QStringLiteral(" Printer Driver.\nMake sure that you are passing correct device URI and "
                                  "printer is attached.");
    if (!installFailure.isEmpty())
        text += QLatin1Char('\n') + installFailure;
    // The name and the port text are the user's, and the failing command's
    // message quotes them: never take them as markup.
    QMessageBox box(QMessageBox::Information, QStringLiteral("NRX Series Printer Driver Setup"), text,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // Straight to the toolkit's reject: the exit question is not asked here.
    QDialog::reject();
}

bool SelectPort::InstallPrinter()
{
    installFailure.clear();
    queueName = queueinstall::queueName(printerName);
    const std::optional<QString> uri = queueinstall::deviceUri(ui->textEdit->toPlainText());
    if (!uri)
        return false;

    installFailure = queueinstall::run(queueinstall::steps(queueName, *uri, setAsDefault), installPause);
    if (!installFailure.isEmpty())
        return false;
    QMessageBox::information(nullptr, QStringLiteral("NRX Series Printer Driver Setup"),
                             queueName + QStringLiteral("Printer Driver Installed Successfully."),
                             QMessageBox::Ok);
    return true;
}

void SelectPort::reject()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("NRX Series Printer Driver Setup"),
        QStringLiteral(
            "Setup is not complete. If you quit now, the program will not be installed.\nExit Setup?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        QDialog::reject();
}

void SelectPort::on_pushButton_pressed()
{
    // Never deleted: its slots keep serving the IP settings and status
    // windows after its own window has closed.
    tcpDialog = new Tcp();
    tcpDialog->exec();
}
