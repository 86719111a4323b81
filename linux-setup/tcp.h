// Network printer tools dialog "TCP/IP Settings": lists the printers that
// answer the discovery probe and acts on the selected one: its IP settings
// with restart, its self-test page and the live status panel. One object
// serves all three windows and outlives its own window, so it is never
// deleted while the program runs.
#pragma once

#include "ui_printerstatus.h"
#include "ui_status.h"

#include <QDialog>
#include <QString>

class QMessageBox;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class Ui_Tcp;

// How long the tools wait, in milliseconds. The program keeps these values;
// tests shorten the long ones instead of waiting real seconds.
struct TcpWaits {
    int restartCaptionMs = 15000; // the restart box reads "Scanning For Printers." after this
    int restartBoxMs = 20000;     // and goes away after this
    int connectMs = 30000;        // longest wait for a TCP connection
    int statusPollMs = 100;       // status query period
};
extern TcpWaits tcpWaits;

// The restart box of the most recent restart.
extern QMessageBox *ipbox;

class Tcp : public QDialog {
    Q_OBJECT

public:
    explicit Tcp(QWidget *parent = nullptr);
    ~Tcp() override;

    void BroadcastDatagramS();

private slots:
    void processPendingDatagrams_S();
    void processPendingDatagramsIP();
    void readPendingDatagrams();
    void readTcpData();
    void readTcpDataS();
    void on_Btn_ipsettings_clicked();
    void on_Btn_ipsettings_pressed();
    void check();
    void on_Btn_testpage_pressed();
    void on_Btn_status_pressed();
    void recall_tcp();

public slots:
    void sendcommand();
    void updateCaption();

private:
    bool broadcastDatagramIP();
    void reboot();
    void warnOnIpSettings(const QString &text);

    Ui_Tcp *ui;
    QUdpSocket *udpSocket = nullptr;
    QUdpSocket *ipQuerySocket = nullptr;
    QUdpSocket *configSocket = nullptr;
    QUdpSocket *restartSocket = nullptr;
    QTcpSocket *testPageSocket = nullptr;
    QTcpSocket *statusSocket = nullptr;
    QString portText;
    QString ipPart;
    QString subnetPart;
    QString gatewayPart;
    QString macPart;
    QTimer *statusTimer = nullptr;
    Ui_status ipUi;
    QDialog *ipDialog = nullptr;
    Ui_PrinterStatus statusUi;
    QDialog *statusDialog = nullptr;
};
