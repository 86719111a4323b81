// GLib before Qt: Qt's "signals" keyword would break GLib's headers.
#include <umockdev.h>

#include "mocktestbed.h"

#include <QDir>
#include <QFile>
#include <QVector>

MockTestbed::MockTestbed() : testbed(umockdev_testbed_new())
{
    QDir().mkpath(rootDir() + QStringLiteral("/dev"));
}

MockTestbed::~MockTestbed()
{
    g_object_unref(testbed);
}

QString MockTestbed::rootDir() const
{
    gchar *root = umockdev_testbed_get_root_dir(testbed);
    const QString dir = QString::fromLocal8Bit(root);
    g_free(root);
    return dir;
}

namespace {

// A null-terminated list of pointers into the texts, as umockdev takes it.
QVector<gchar *> pointers(QList<QByteArray> &texts)
{
    QVector<gchar *> list;
    for (QByteArray &text : texts)
        list << text.data();
    list << nullptr;
    return list;
}

QList<QByteArray> local8Bit(const QStringList &texts)
{
    QList<QByteArray> list;
    for (const QString &text : texts)
        list << text.toLocal8Bit();
    return list;
}

} // namespace

QString MockTestbed::addDevice(const QString &subsystem, const QString &name, const QString &parent,
                               const QStringList &attributes, const QStringList &properties)
{
    QList<QByteArray> attributeTexts = local8Bit(attributes);
    QList<QByteArray> propertyTexts = local8Bit(properties);
    QVector<gchar *> attributeList = pointers(attributeTexts);
    QVector<gchar *> propertyList = pointers(propertyTexts);
    const QByteArray parentPath = parent.toLocal8Bit();
    gchar *sysPath = umockdev_testbed_add_devicev(
        testbed, subsystem.toLocal8Bit().constData(), name.toLocal8Bit().constData(),
        parent.isEmpty() ? nullptr : parentPath.constData(), attributeList.data(), propertyList.data());
    const QString path = QString::fromLocal8Bit(sysPath);
    g_free(sysPath);
    return path;
}

QString MockTestbed::addTty(const QString &name, const QStringList &properties, const QString &devNumbers,
                            const QString &parent)
{
    QStringList attributes;
    if (!devNumbers.isEmpty())
        attributes << QStringLiteral("dev") << devNumbers;

    // umockdev redirects /dev; a node without a file behind it costs a slot of
    // its fd table on every failed open, so each node gets an empty file.
    const QString nodeFile = rootDir() + QStringLiteral("/dev/") + name;
    QDir().mkpath(nodeFile.left(nodeFile.lastIndexOf(QLatin1Char('/'))));
    QFile node(nodeFile);
    if (!node.exists() && node.open(QIODevice::WriteOnly))
        node.close();

    // In sysfs the device is named after the node's last component.
    return addDevice(QStringLiteral("tty"), name.mid(name.lastIndexOf(QLatin1Char('/')) + 1), parent,
                     attributes,
                     QStringList{QStringLiteral("DEVNAME"), QStringLiteral("/dev/") + name} + properties);
}

void MockTestbed::setProperty(const QString &sysPath, const QString &name, const QString &value)
{
    umockdev_testbed_set_property(testbed, sysPath.toLocal8Bit().constData(), name.toLocal8Bit().constData(),
                                  value.toLocal8Bit().constData());
}

void MockTestbed::sendEvent(const QString &sysPath, const char *action)
{
    umockdev_testbed_uevent(testbed, sysPath.toLocal8Bit().constData(), action);
}

void MockTestbed::remove(const QString &sysPath)
{
    sendEvent(sysPath, "remove");
    umockdev_testbed_remove_device(testbed, sysPath.toLocal8Bit().constData());
}
