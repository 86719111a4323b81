// Lists the serial and USB-serial devices that udev knows and reports every
// change of that set while the program runs (udev netlink hot-plug monitor).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class SerialDeviceEnumeratorPrivate;

class SerialDeviceEnumerator : public QObject {
    Q_OBJECT
    Q_DECLARE_PRIVATE(SerialDeviceEnumerator)

public:
    explicit SerialDeviceEnumerator(QObject *parent = nullptr);
    ~SerialDeviceEnumerator() override;

    // Starts or stops the hot-plug watch; enabling also scans at once, so the
    // first device list is emitted before this call returns.
    void setEnabled(bool enable);
    bool isEnabled() const;

    // Device node paths of the last scan, ascending.
    QStringList devicesAvailable() const;

    // Selects a device and snapshots its record; the getters below read that
    // snapshot, which later scans leave alone.
    void setDeviceName(const QString &name);
    QString name() const;

    QString shortName() const;
    QString systemPath() const;
    QString subSystem() const;
    QString locationInfo() const;
    QString driver() const;
    QString friendlyName() const;
    QString description() const;
    QStringList hardwareID() const;
    QString vendorID() const;
    QString productID() const;
    QString manufacturer() const;
    QString service() const;
    QString bus() const;
    QString revision() const;

    bool isExists() const;
    bool isBusy() const;

signals:
    void hasChanged(const QStringList &list);

private:
    SerialDeviceEnumeratorPrivate *d_ptr;

    Q_DISABLE_COPY(SerialDeviceEnumerator)
    Q_PRIVATE_SLOT(d_func(), void _q_processWatcher())
};
