// First window of the installation: connection type, printer name and the
// default flag; prepares a USB printer, then hands over to SelectPort.
#pragma once

#include <QMainWindow>

class SelectPort;
class Ui_MainWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private slots:
    void on_buttonBox_rejected();
    void on_buttonBox_accepted();

public slots:
    void update();

private:
    Ui_MainWindow *ui;
    SelectPort *portDialog = nullptr;
};
