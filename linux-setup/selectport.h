// Port-selection dialog: lists the parallel ports of the kernel log, the
// serial devices that udev knows and the network printers that answer the
// discovery probe, each as a device URI.
#pragma once

#include "queueinstall.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidgetItem;
class QUdpSocket;
class SerialDeviceEnumerator;
class Tcp;
class Ui_SelectPort;

class SelectPort : public QDialog {
    Q_OBJECT

public:
    explicit SelectPort(QWidget *parent = nullptr);
    ~SelectPort() override;

private slots:
    void listSerialPorts(const QStringList &list);
    void getSelectedPort(QListWidgetItem *itemClicked);
    void accept() override;
    void reject() override;
    void processPendingDatagrams();
    void on_pushButton_pressed();

private:
    void broadcastDatagram();
    void listTcpPorts();
    void listParallelPorts();
    void appendEntry(const QString &text);
    bool InstallPrinter();

    Ui_SelectPort *ui;
    QString queueName;
    QUdpSocket *udpSocket = nullptr;
    SerialDeviceEnumerator *serialEnumerator = nullptr;
    // The most recent network printer tools dialog; every one of them lives
    // until the program ends.
    Tcp *tcpDialog = nullptr;

public:
    // Handed over by the main window right after construction; the queue
    // installation reads them.
    QString printerName;
    bool setAsDefault = false;
    // The pauses between the installation's steps; tests shorten them.
    queueinstall::Pause installPause = queueinstall::sleepPause;

private:
    // What made the last installation fail, for the error box; empty when
    // the port text was of no known form.
    QString installFailure;
};
