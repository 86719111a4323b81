#include "serialdeviceenumerator.h"
#include "serialdeviceenumerator_p.h"
#include "ttylocker.h"

#include <QSocketNotifier>
#include <QStringBuilder>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <libudev.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// libudev hands out 8-bit texts; each byte becomes one Latin-1 character and
// a missing text an empty string.
QString fromUdev(const char *text)
{
    return QString::fromLatin1(text);
}

// ID_MODEL_ENC with its "\\x20" escapes turned into blanks (and no others).
QString withBlanks(const char *text)
{
    QString result = fromUdev(text);
    if (text && std::strstr(text, "\\x20"))
        result.replace(QLatin1String("\\x20"), QLatin1String(" "));
    return result;
}

// The same Latin-1 text as fromUdev would make of it, without making it.
bool sameText(const QString &kept, const char *text)
{
    return kept == QLatin1String(text);
}

// The same text as withBlanks would make of it, without making it.
bool sameWithBlanks(const QString &kept, const char *text)
{
    if (!text)
        return kept.isEmpty();
    QStringView rest(kept);
    for (const char *blank = std::strstr(text, "\\x20"); blank; blank = std::strstr(text, "\\x20")) {
        const QLatin1String before(text, blank - text);
        if (rest.size() <= before.size() || rest.first(before.size()) != before ||
            rest[before.size()] != QLatin1Char(' '))
            return false;
        rest = rest.sliced(before.size() + 1);
        text = blank + 4;
    }
    return rest == QLatin1String(text);
}

// The friendly name is made of the description and the short name.
bool hasOwnFriendlyName(const SerialInfo &info)
{
    const QStringView name(info.friendlyName);
    const qsizetype described = info.description.size();
    const qsizetype named = info.shortName.size();
    return name.size() == described + named + 3 && name.first(described) == info.description &&
           name.sliced(described, 2) == QLatin1String(" (") &&
           name.sliced(described + 2, named) == info.shortName && name.back() == QLatin1Char(')');
}

// Whether a node path holds one of the name fragments of a serial line.
bool isSerialNode(const char *node, const QList<QByteArray> &fragments)
{
    if (!node)
        return false;
    for (const QByteArray &fragment : fragments) {
        if (std::strstr(node, fragment.constData()))
            return true;
    }
    return false;
}

} // namespace

bool SerialInfo::operator==(const SerialInfo &other) const
{
    return shortName == other.shortName && systemPath == other.systemPath && subSystem == other.subSystem &&
           locationInfo == other.locationInfo && driver == other.driver &&
           friendlyName == other.friendlyName && description == other.description &&
           hardwareID == other.hardwareID && vendorID == other.vendorID && productID == other.productID &&
           manufacturer == other.manufacturer && service == other.service && bus == other.bus &&
           revision == other.revision;
}

const SerialDeviceEnumeratorPrivate::UdevSetup SerialDeviceEnumeratorPrivate::defaultUdevSetup = {
    udev_new, udev_monitor_new_from_netlink, udev_monitor_unref, udev_unref};
SerialDeviceEnumeratorPrivate::UdevSetup SerialDeviceEnumeratorPrivate::udevSetup =
    SerialDeviceEnumeratorPrivate::defaultUdevSetup;

SerialDeviceEnumeratorPrivate::SerialDeviceEnumeratorPrivate()
{
    udevContext = udevSetup.newContext();
    if (!udevContext)
        return;
    // "udev" rather than "kernel": the event comes after udev has written the
    // device's properties, so the rescan sees them.
    udevMonitor = udevSetup.newMonitor(udevContext, "udev");
    if (!udevMonitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(udevMonitor, "tty", nullptr);
    udev_monitor_enable_receiving(udevMonitor);
    udevSocketDescriptor = udev_monitor_get_fd(udevMonitor);

    busDriverPropertyMap.insert(QStringLiteral("usb"), QStringLiteral("ID_USB_DRIVER"));
    devNameFragments << QStringLiteral("ttyS") << QStringLiteral("ttyUSB") << QStringLiteral("ttyACM")
                     << QStringLiteral("ttyMI") << QStringLiteral("rfcomm");
}

SerialDeviceEnumeratorPrivate::~SerialDeviceEnumeratorPrivate()
{
    // The notifier is a child of the interface object and is deleted after
    // us; disabling it first keeps it off the descriptor that closes below.
    if (socketNotifier)
        socketNotifier->setEnabled(false);
    if (udevMonitor) {
        udevSetup.unrefMonitor(udevMonitor);
        udevMonitor = nullptr;
        udevSocketDescriptor = -1;
    }
    if (udevContext) {
        udevSetup.unrefContext(udevContext);
        udevContext = nullptr;
    }
}

bool SerialDeviceEnumeratorPrivate::isValid() const
{
    return udevContext && udevMonitor && udevSocketDescriptor != -1;
}

void SerialDeviceEnumeratorPrivate::setEnabled(bool enable)
{
    Q_Q(SerialDeviceEnumerator);
    if (!socketNotifier) {
        if (udevSocketDescriptor == -1)
            return;
        socketNotifier = new QSocketNotifier(udevSocketDescriptor, QSocketNotifier::Read, q);
        QObject::connect(socketNotifier, SIGNAL(activated(QSocketDescriptor, QSocketNotifier::Type)), q,
                         SLOT(_q_processWatcher()));
    }
    if (!isValid())
        return;
    socketNotifier->setEnabled(enable);
    if (enable)
        _q_processWatcher();
}

bool SerialDeviceEnumeratorPrivate::isEnabled() const
{
    return isValid() && socketNotifier && socketNotifier->isEnabled();
}

void SerialDeviceEnumeratorPrivate::_q_processWatcher()
{
    Q_Q(SerialDeviceEnumerator);
    if (!isValid())
        return;

    // Only a notifier run has an event to take; the event itself says nothing
    // we need, as the whole subsystem is scanned again anyway.
    if (socketNotifier && q->sender() == socketNotifier) {
        if (udev_device *device = udev_monitor_receive_device(udevMonitor))
            udev_device_unref(device);
    }

    // rescan replaces the map first, so that receivers already see the new set.
    if (rescan())
        emit q->hasChanged(infoMap.keys());
}

bool SerialDeviceEnumeratorPrivate::rescan()
{
    udev_enumerate *enumerate = enumerateTtys();
    SerialInfoMap newMap;
    if (enumerate) {
        const ScanNames names = scanNames();
        // Mostly nothing has changed: then the kept records are confirmed
        // where libudev keeps the texts, and no new record is made at all.
        const bool unchanged = keptInfoIsCurrent(enumerate, names);
        if (!unchanged)
            newMap = readInfo(enumerate, names);
        udev_enumerate_unref(enumerate);
        if (unchanged)
            return false;
    }
    if (newMap == infoMap)
        return false;
    infoMap = std::move(newMap);
    return true;
}

SerialInfoMap SerialDeviceEnumeratorPrivate::updateInfo() const
{
    udev_enumerate *enumerate = enumerateTtys();
    if (!enumerate)
        return SerialInfoMap();
    SerialInfoMap map = readInfo(enumerate, scanNames());
    udev_enumerate_unref(enumerate);
    return map;
}

udev_enumerate *SerialDeviceEnumeratorPrivate::enumerateTtys() const
{
    udev_enumerate *enumerate = udev_enumerate_new(udevContext);
    if (!enumerate)
        return nullptr;
    udev_enumerate_add_match_subsystem(enumerate, "tty");
    udev_enumerate_scan_devices(enumerate);
    return enumerate;
}

SerialDeviceEnumeratorPrivate::ScanNames SerialDeviceEnumeratorPrivate::scanNames() const
{
    // Node paths are tested byte by byte where libudev keeps them (each byte
    // is one Latin-1 character), so that the many tty devices that are no
    // serial line cost no string; the fragments and the names of the driver
    // properties are converted once per pass rather than once per device.
    ScanNames names;
    for (const QString &fragment : devNameFragments)
        names.fragments.append(fragment.toLatin1());
    for (auto it = busDriverPropertyMap.cbegin(); it != busDriverPropertyMap.cend(); ++it)
        names.driverProperties.append({it.key(), it.value().toLocal8Bit()});
    return names;
}

bool SerialDeviceEnumeratorPrivate::keptInfoIsCurrent(udev_enumerate *enumerate, const ScanNames &names) const
{
    // The kept records in ascending order of their nodes, each taken at most
    // once: when every serial line read now equals one of them and none is
    // left over, readInfo would make exactly the same map.
    struct Kept {
        const QString *node;
        const SerialInfo *info;
        bool seen;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(infoMap.size()));
    for (auto it = infoMap.cbegin(); it != infoMap.cend(); ++it)
        kept.push_back({&it.key(), &it.value(), false});

    // libudev mostly lists nodes in runs of ascending order: each node is
    // first tried against the record after the one matched before it, and
    // searched for only when that is not it.
    size_t next = 0;
    size_t matched = 0;
    for (udev_list_entry *entry = udev_enumerate_get_list_entry(enumerate); entry;
         entry = udev_list_entry_get_next(entry)) {
        udev_device *device = udev_device_new_from_syspath(udevContext, udev_list_entry_get_name(entry));
        if (!device)
            continue;
        const char *nodeText = udev_device_get_devnode(device);
        bool same = true;
        if (isSerialNode(nodeText, names.fragments)) {
            const QLatin1String node(nodeText);
            if (next >= kept.size() || *kept[next].node != node) {
                const auto found = std::lower_bound(kept.cbegin(), kept.cend(), node,
                                                    [](const Kept &one, QLatin1String text) {
                                                        return QStringView(*one.node).compare(text) < 0;
                                                    });
                next = size_t(found - kept.cbegin());
            }
            same = next < kept.size() && *kept[next].node == node && !kept[next].seen;
            if (same) {
                const SerialInfo &info = *kept[next].info;
                const auto property = [device](const char *name) {
                    return udev_device_get_property_value(device, name);
                };
                const char *busText = property("ID_BUS");
                const char *driverText = nullptr;
                for (const auto &[busName, driverProperty] : names.driverProperties) {
                    if (busName == QLatin1String(busText))
                        driverText = property(driverProperty.constData());
                }
                same = sameText(info.description, property("ID_MODEL_FROM_DATABASE")) &&
                       sameText(info.revision, property("ID_REVISION")) && sameText(info.bus, busText) &&
                       sameText(info.driver, driverText) && info.hardwareID.isEmpty() &&
                       sameWithBlanks(info.locationInfo, property("ID_MODEL_ENC")) &&
                       sameText(info.manufacturer, property("ID_VENDOR_FROM_DATABASE")) &&
                       sameText(info.subSystem, property("SUBSYSTEM")) && info.service.isEmpty() &&
                       sameText(info.systemPath, udev_device_get_syspath(device)) &&
                       sameText(info.productID, property("ID_MODEL_ID")) &&
                       sameText(info.vendorID, property("ID_VENDOR_ID")) &&
                       sameText(info.shortName, property("DEVNAME")) && hasOwnFriendlyName(info);
            }
            if (same) {
                kept[next].seen = true;
                ++next;
                ++matched;
            }
        }
        udev_device_unref(device);
        if (!same)
            return false;
    }
    return matched == kept.size();
}

SerialInfoMap SerialDeviceEnumeratorPrivate::readInfo(udev_enumerate *enumerate, const ScanNames &names) const
{
    const QList<QByteArray> &fragments = names.fragments;
    const QList<std::pair<QString, QByteArray>> &driverProperties = names.driverProperties;
    const auto property = [](udev_device *device, const char *name) {
        return fromUdev(udev_device_get_property_value(device, name));
    };

    // libudev lists devices by their sysfs path, which mostly puts their
    // nodes in runs of ascending order: each node is first tried right
    // after the one stored before it, which saves a search of the map.
    std::map<QString, SerialInfo> map;
    auto next = map.end();
    for (udev_list_entry *entry = udev_enumerate_get_list_entry(enumerate); entry;
         entry = udev_list_entry_get_next(entry)) {
        udev_device *device = udev_device_new_from_syspath(udevContext, udev_list_entry_get_name(entry));
        if (!device)
            continue;
        const char *nodeText = udev_device_get_devnode(device);
        SerialInfo *record = nullptr;
        for (const QByteArray &fragment : std::as_const(fragments)) {
            if (!nodeText || !std::strstr(nodeText, fragment.constData()))
                continue;
            // The record is made in its place in the map, once per device.
            // Each match assigns every member, so a record already stored
            // under the node is replaced in full, as a new one would be.
            if (!record) {
                const auto placed = map.try_emplace(next, fromUdev(nodeText));
                record = &placed->second;
                next = std::next(placed);
            }
            SerialInfo &info = *record;
            const QString &node = std::prev(next)->first;
            info.description = property(device, "ID_MODEL_FROM_DATABASE");
            info.revision = property(device, "ID_REVISION");
            info.bus = property(device, "ID_BUS");
            info.driver.clear();
            for (const auto &[busName, driverProperty] : driverProperties) {
                if (busName == info.bus)
                    info.driver = property(device, driverProperty.constData());
            }
            info.hardwareID = QStringList();
            info.locationInfo = withBlanks(udev_device_get_property_value(device, "ID_MODEL_ENC"));
            info.manufacturer = property(device, "ID_VENDOR_FROM_DATABASE");
            info.subSystem = property(device, "SUBSYSTEM");
            info.service = QString();
            info.systemPath = fromUdev(udev_device_get_syspath(device));
            info.productID = property(device, "ID_MODEL_ID");
            info.vendorID = property(device, "ID_VENDOR_ID");
            // The node's own name is usually the same text: then it is shared.
            const char *devName = udev_device_get_property_value(device, "DEVNAME");
            info.shortName = devName && std::strcmp(devName, nodeText) == 0 ? node : fromUdev(devName);
            info.friendlyName = info.description % QLatin1String(" (") % info.shortName % QLatin1Char(')');
        }
        udev_device_unref(device);
    }
    return SerialInfoMap(std::move(map));
}

void SerialDeviceEnumeratorPrivate::setNativeDeviceName(const QString &name)
{
    currentName = name;
    currentInfo = infoMap.value(name);
}

QString SerialDeviceEnumeratorPrivate::nativeName() const
{
    return currentName;
}

QString SerialDeviceEnumeratorPrivate::nativeShortName() const
{
    return currentInfo.shortName;
}

QString SerialDeviceEnumeratorPrivate::nativeSystemPath() const
{
    return currentInfo.systemPath;
}

QString SerialDeviceEnumeratorPrivate::nativeSubSystem() const
{
    return currentInfo.subSystem;
}

QString SerialDeviceEnumeratorPrivate::nativeLocationInfo() const
{
    return currentInfo.locationInfo;
}

QString SerialDeviceEnumeratorPrivate::nativeDriver() const
{
    return currentInfo.driver;
}

QString SerialDeviceEnumeratorPrivate::nativeFriendlyName() const
{
    return currentInfo.friendlyName;
}

QString SerialDeviceEnumeratorPrivate::nativeDescription() const
{
    return currentInfo.description;
}

QStringList SerialDeviceEnumeratorPrivate::nativeHardwareID() const
{
    return currentInfo.hardwareID;
}

QString SerialDeviceEnumeratorPrivate::nativeVendorID() const
{
    return currentInfo.vendorID;
}

QString SerialDeviceEnumeratorPrivate::nativeProductID() const
{
    return currentInfo.productID;
}

QString SerialDeviceEnumeratorPrivate::nativeManufacturer() const
{
    return currentInfo.manufacturer;
}

QString SerialDeviceEnumeratorPrivate::nativeService() const
{
    return currentInfo.service;
}

QString SerialDeviceEnumeratorPrivate::nativeBus() const
{
    return currentInfo.bus;
}

QString SerialDeviceEnumeratorPrivate::nativeRevision() const
{
    return currentInfo.revision;
}

bool SerialDeviceEnumeratorPrivate::nativeIsExists() const
{
    return infoMap.contains(currentName);
}

bool SerialDeviceEnumeratorPrivate::nativeIsBusy() const
{
    if (currentName.isEmpty())
        return false;
    TTYLocker locker;
    locker.setDeviceName(currentName);
    // A lock held by this very process counts as busy as well.
    bool byCurrPid = false;
    return locker.locked(&byCurrPid);
}

// Interface object: every operation is carried out by the private object.

SerialDeviceEnumerator::SerialDeviceEnumerator(QObject *parent)
    : QObject(parent), d_ptr(new SerialDeviceEnumeratorPrivate)
{
    d_ptr->q_ptr = this;
}

SerialDeviceEnumerator::~SerialDeviceEnumerator()
{
    delete d_ptr;
}

void SerialDeviceEnumerator::setEnabled(bool enable)
{
    Q_D(SerialDeviceEnumerator);
    d->setEnabled(enable);
}

bool SerialDeviceEnumerator::isEnabled() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->isEnabled();
}

QStringList SerialDeviceEnumerator::devicesAvailable() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->infoMap.keys();
}

void SerialDeviceEnumerator::setDeviceName(const QString &name)
{
    Q_D(SerialDeviceEnumerator);
    d->setNativeDeviceName(name);
}

QString SerialDeviceEnumerator::name() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeName();
}

QString SerialDeviceEnumerator::shortName() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeShortName();
}

QString SerialDeviceEnumerator::systemPath() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeSystemPath();
}

QString SerialDeviceEnumerator::subSystem() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeSubSystem();
}

QString SerialDeviceEnumerator::locationInfo() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeLocationInfo();
}

QString SerialDeviceEnumerator::driver() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeDriver();
}

QString SerialDeviceEnumerator::friendlyName() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeFriendlyName();
}

QString SerialDeviceEnumerator::description() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeDescription();
}

QStringList SerialDeviceEnumerator::hardwareID() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeHardwareID();
}

QString SerialDeviceEnumerator::vendorID() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeVendorID();
}

QString SerialDeviceEnumerator::productID() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeProductID();
}

QString SerialDeviceEnumerator::manufacturer() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeManufacturer();
}

QString SerialDeviceEnumerator::service() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeService();
}

QString SerialDeviceEnumerator::bus() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeBus();
}

QString SerialDeviceEnumerator::revision() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeRevision();
}

bool SerialDeviceEnumerator::isExists() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeIsExists();
}

bool SerialDeviceEnumerator::isBusy() const
{
    Q_D(const SerialDeviceEnumerator);
    return d->nativeIsBusy();
}

#include "moc_serialdeviceenumerator.cpp"
