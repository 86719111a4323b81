// GLib before Qt: Qt's "signals" keyword would break GLib's headers.
#include <umockdev.h>

#include "testsupport.h"

#include "mocktestbed.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// Reads the target of the /proc/<process>/ns/<kind> link, which names the namespace. An empty
// string means readlink failed or returned nothing.
std::string namespaceOf(const std::string &process, const char *kind)
{
    const std::string link = "/proc/" + process + "/ns/" + kind;
    char target[256];
    const ssize_t size = readlink(link.c_str(), target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// Unreadable counts as shared: refusing is the safe side. Pid 2 (kthreadd)
// stands for the machine where pid 1 belongs to a container.
bool differsFromInit(const char *kind)
{
    const std::string own = namespaceOf("self", kind);
    if (own.empty())
        return false;
    // The process counts as isolated only when its namespace differs from both reference
    // processes. An equal name for either one means the namespace is shared.
    for (const char *reference : {"1", "2"}) {
        if (namespaceOf(reference, kind) == own)
            return false;
    }
    return true;
}

// Only loopback and the test network 203.0.113.0/24 may carry an address.
bool onlyTestAddresses()
{
    ifaddrs *list = nullptr;
    // When the interface list cannot be read, the answer is false.
    if (getifaddrs(&list) != 0)
        return false;
    bool clean = true;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // Interfaces without an address, and non-IPv4 addresses, are skipped.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // Converted to host order, so the top byte is the first dotted number and shifting right
        // by 8 leaves the /24 prefix.
        const std::uint32_t host =
            ntohl(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
        if ((host >> 24) != 127 && (host >> 8) != 0xCB0071)
            clean = false;
    }
    freeifaddrs(list);
    return clean;
}

// The single live TraceCapture. The static record handler reaches it through this pointer, because
// a QtMessageHandler carries no object.
testsupport::TraceCapture *activeTraceCapture = nullptr;

} // namespace

namespace testsupport {

bool inOwnNetworkNamespace()
{
    return differsFromInit("net") && onlyTestAddresses();
}

QString shownText(const QWidget *widget)
{
    // The window test comes first, so a window always reports its title, whatever its class.
    if (widget->isWindow())
        return widget->windowTitle();
    if (auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        return edit->toPlainText();
    if (auto *tabs = qobject_cast<const QTabWidget *>(widget)) {
        QStringList texts;
        for (int index = 0; index < tabs->count(); ++index)
            texts.append(tabs->tabText(index));
        return texts.join(QLatin1Char('|'));
    }
    return QString();
}

void addFormRows(const QList<FormRow> &rows)
{
    // The column order must match the order in which addFormRows streams each row's values. The
    // object name doubles as the row's data tag.
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    for (const FormRow &row : rows)
        QTest::newRow(qPrintable(row.objectName)) << row.objectName << row.className << row.text << row.size;
}

void checkFormRow(QWidget *window)
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QSize, size);
    // The window's own name is compared first because findChild searches only descendants, never
    // the object itself.
    QWidget *widget = window->objectName() == objectName ? window : window->findChild<QWidget *>(objectName);
    QVERIFY2(widget, qPrintable(objectName + QStringLiteral(" is missing")));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(shownText(widget), text);
    // A default QSize is invalid, so rows that give no size skip the size check.
    if (size.isValid())
        QCOMPARE(widget->size(), size);
}

bool inOwnMountNamespace()
{
    return differsFromInit("mnt");
}

bool overlayMountedAt(const QByteArray &mountPoint)
{
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : mountInfo.readAll().split('\n')) {
        // "id parent major:minor root mountpoint options ... - fstype source ..."
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        // In mountinfo, field 4 is the mount point. A variable number of optional fields ends at
        // "-", and the filesystem type follows it. The bounds are checked before either field is
        // read.
        if (fields.size() > 4 && separator > 0 && separator + 1 < fields.size() && fields[4] == mountPoint &&
            fields[separator + 1] == "overlay")
            return true;
    }
    return false;
}

QStringList entriesOf(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // "<missing>" makes a failed read visible in a comparison instead of passing as empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &content, bool executable)
{
    QFile file(path);
    // A short write, or -1 from write, counts as failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup);
    return true;
}

TraceCapture::TraceCapture()
{
    Q_ASSERT(!activeTraceCapture);
    // The pointer is set before the handler is installed, so record never runs while it is null.
    activeTraceCapture = this;
    previousHandler = qInstallMessageHandler(record);
}

TraceCapture::~TraceCapture()
{
    // The old handler is restored before the pointer is cleared, for the same reason.
    qInstallMessageHandler(previousHandler);
    activeTraceCapture = nullptr;
}

void TraceCapture::record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only debug messages are collected, but every message is passed on to the previous handler.
    if (type == QtDebugMsg)
        activeTraceCapture->lines.append(message);
    activeTraceCapture->previousHandler(type, context, message);
}

bool underUdevMock()
{
    // umockdev can tell only while a testbed exists, and keeps its first
    // answer.
    const MockTestbed probe;
    return umockdev_in_mock_environment();
}

} // namespace testsupport
