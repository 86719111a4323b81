// A umockdev testbed of tty devices for the serial-discovery tests and the
// rescan benchmark. The program must run under umockdev-wrapper.
#pragma once

#include <QString>
#include <QStringList>

typedef struct _UMockdevTestbed UMockdevTestbed;

class MockTestbed {
public:
    MockTestbed();
    ~MockTestbed();
    MockTestbed(const MockTestbed &) = delete;
    MockTestbed &operator=(const MockTestbed &) = delete;

    // Adds a tty device with node /dev/<name>, where the name may lie in a
    // folder such as usb/ttyUSB0 (the testbed sends "add");
    // properties alternate name and value. Returns the sysfs path. With a
    // parent (a sysfs path) the device lies below it.
    QString addTty(const QString &name, const QStringList &properties = {}, const QString &devNumbers = {},
                   const QString &parent = {});
    // Adds a device without a node, such as a USB device or a platform bus;
    // attributes and properties alternate name and value.
    QString addDevice(const QString &subsystem, const QString &name, const QString &parent,
                      const QStringList &attributes, const QStringList &properties);
    // Changes a udev property without telling anyone.
    void setProperty(const QString &sysPath, const QString &name, const QString &value);
    void sendEvent(const QString &sysPath, const char *action);
    // Sends "remove" and then takes the device away.
    void remove(const QString &sysPath);
    QString rootDir() const;

private:
    UMockdevTestbed *testbed;
};
