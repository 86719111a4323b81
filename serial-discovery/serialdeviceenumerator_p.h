// Private part of SerialDeviceEnumerator: all state, the udev set-up and the
// scan. Tests and the rescan benchmark use it directly.
#pragma once

#include "serialdeviceenumerator.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

struct udev;
struct udev_monitor;
struct udev_enumerate;
class QSocketNotifier;

// What udev tells about one serial device.
struct SerialInfo {
    QString shortName;
    QString systemPath;
    QString subSystem;
    QString locationInfo;
    QString driver;
    QString friendlyName;
    QString description;
    QStringList hardwareID;
    QString vendorID;
    QString productID;
    QString manufacturer;
    QString service;
    QString bus;
    QString revision;

    bool operator==(const SerialInfo &other) const;
    bool operator!=(const SerialInfo &other) const { return !(*this == other); }
};

// Device node path to record, ascending by path.
using SerialInfoMap = QMap<QString, SerialInfo>;

class SerialDeviceEnumeratorPrivate {
    Q_DECLARE_PUBLIC(SerialDeviceEnumerator)

public:
    SerialDeviceEnumeratorPrivate();
    virtual ~SerialDeviceEnumeratorPrivate();

    void setEnabled(bool enable);
    bool isEnabled() const;

    void setNativeDeviceName(const QString &name);
    QString nativeName() const;
    QString nativeShortName() const;
    QString nativeSystemPath() const;
    QString nativeSubSystem() const;
    QString nativeLocationInfo() const;
    QString nativeDriver() const;
    QString nativeFriendlyName() const;
    QString nativeDescription() const;
    QStringList nativeHardwareID() const;
    QString nativeVendorID() const;
    QString nativeProductID() const;
    QString nativeManufacturer() const;
    QString nativeService() const;
    QString nativeBus() const;
    QString nativeRevision() const;
    bool nativeIsExists() const;
    bool nativeIsBusy() const;

    void _q_processWatcher();

    bool isValid() const;
    // Reads udev again and replaces infoMap when anything differs; returns
    // whether it did.
    bool rescan();
    // A fresh map of what udev holds now.
    SerialInfoMap updateInfo() const;

    SerialDeviceEnumerator *q_ptr = nullptr;
    SerialInfoMap infoMap;
    QString currentName;
    SerialInfo currentInfo;
    struct udev *udevContext = nullptr;
    int udevSocketDescriptor = -1;
    struct udev_monitor *udevMonitor = nullptr;
    QSocketNotifier *socketNotifier = nullptr;
    QMap<QString, QString> busDriverPropertyMap;
    QStringList devNameFragments;

    // The libudev calls that create and release the context and the monitor.
    // Tests swap them to make the set-up fail and to count the releases.
    struct UdevSetup {
        struct udev *(*newContext)();
        struct udev_monitor *(*newMonitor)(struct udev *, const char *);
        struct udev_monitor *(*unrefMonitor)(struct udev_monitor *);
        struct udev *(*unrefContext)(struct udev *);
    };
    static UdevSetup udevSetup;
    static const UdevSetup defaultUdevSetup;

private:
    // Names a pass looks for, in the form libudev takes them.
    struct ScanNames {
        QList<QByteArray> fragments;
        QList<std::pair<QString, QByteArray>> driverProperties;
    };
    ScanNames scanNames() const;
    struct udev_enumerate *enumerateTtys() const;
    bool keptInfoIsCurrent(struct udev_enumerate *enumerate, const ScanNames &names) const;
    SerialInfoMap readInfo(struct udev_enumerate *enumerate, const ScanNames &names) const;

    Q_DISABLE_COPY(SerialDeviceEnumeratorPrivate)
};
