/*
 * Creates the application object, then hands the process's effective user ID to runSetup.
 */
#include "startup.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return runSetup(geteuid());
}
