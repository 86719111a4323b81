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

QString MockTestbed::addTty(const QString &name, const QStringList &properties, const QString &devNumbers)
{
    QList<QByteArray> attributeTexts;
    if (!devNumbers.isEmpty())
        attributeTexts << "dev" << devNumbers.toLocal8Bit();
    QList<QByteArray> propertyTexts{"DEVNAME", "/dev/" + name.toLocal8Bit()};
    for (const QString &text : properties)
        propertyTexts << text.toLocal8Bit();

    auto pointers = [](QList<QByteArray> &texts) {
        QVector<gchar *> list;
        for (QByteArray &text : texts)
            list << text.data();
        list << nullptr;
        return list;
    };
    QVector<gchar *> attributes = pointers(attributeTexts);
    QVector<gchar *> props = pointers(propertyTexts);

    // umockdev redirects /dev; a node without a file behind it costs a slot of
    // its fd table on every failed open, so each node gets an empty file.
    QFile node(rootDir() + QStringLiteral("/dev/") + name);
    if (!node.exists() && node.open(QIODevice::WriteOnly))
        node.close();

    gchar *sysPath = umockdev_testbed_add_devicev(testbed, "tty", name.toLocal8Bit().constData(), nullptr,
                                                  attributes.data(), props.data());
    const QString path = QString::fromLocal8Bit(sysPath);
    g_free(sysPath);
    return path;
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
