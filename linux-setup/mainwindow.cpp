#include "mainwindow.h"

#include "selectport.h"
#include "ui_mainwindow.h"
#include "usbpreparation.h"

#include <QMessageBox>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::on_buttonBox_rejected()
{
    close();
}

void MainWindow::on_buttonBox_accepted()
{
    if (ui->r_usb->isChecked()) {
        usbpreparation::prepareUsb();
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("NRX Series Printer Driver Setup"),
            QStringLiteral(
                "Please Connect and power ON the Printer Twice\nThis will search and configure USB port"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            update();
    } else if (ui->r_serial->isChecked() || ui->r_tcp->isChecked() || ui->r_lpt->isChecked() ||
               ui->r_utp->isChecked()) {
        // The port list offers every kind of port, whatever type was chosen.
        update();
    } else {
        QMessageBox::warning(this, QStringLiteral("NRX Series Printer Driver - Setup"),
                             QStringLiteral("No Port is Selected."), QMessageBox::Ok);
    }
}

void MainWindow::update()
{
    // The program keeps running: the dialog is shown before control returns
    // to the event loop, which only then looks for a last closed window.
    close();
    portDialog = new SelectPort();
    portDialog->printerName = ui->lineEdit->text();
    portDialog->setAsDefault = ui->checkBox->isChecked();
    portDialog->show();
}
