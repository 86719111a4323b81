/*
 * Refuses to run for a user who is not root; otherwise shows the main window and runs the Qt event
 * loop until it exits.
 */
#include "startup.h"

#include "mainwindow.h"

#include <QApplication>
#include <QMessageBox>

int runSetup(uid_t effectiveUserId)
{
    if (effectiveUserId != 0) {
        QMessageBox::warning(nullptr, QStringLiteral("NRX Series Printer Driver Setup"),
                             QStringLiteral("For installation kindly login as a root user."),
                             QMessageBox::Ok);
        // Nothing was installed: say so to a calling script.
        return 1;
    }
    // The window lives on the stack until exec returns.
    MainWindow window;
    window.show();
    return QApplication::exec();
}
