#include "ttylocker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

// A lock file holds one short line; reading no more than this keeps a file
// planted in a shared lock directory (or a link to /dev/zero) harmless.
constexpr int maxLockFileSize = 128;

enum class Holder { None, Unreadable, Pid };

// Reads the holder's process id from a lock file. The standard layouts are
// "%10d\n" and "     %d %d\n"; a first field that is no plain non-negative
// number gives 0.
Holder readHolder(const QString &path, int *pid)
{
    const QByteArray fileName = QFile::encodeName(path);
    if (path.isEmpty() || ::access(fileName.constData(), F_OK) != 0)
        return Holder::None;
    // Non-blocking, so that a FIFO in place of the file does not hang us.
    const int fd = ::open(fileName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Holder::Unreadable;
    char buffer[maxLockFileSize + 1];
    ssize_t size = 0;
    while (size < maxLockFileSize) {
        const ssize_t got = ::read(fd, buffer + size, maxLockFileSize - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += got;
    }
    ::close(fd);
    buffer[size] = '\0';

    const QString text = QString::fromLatin1(buffer); // stops at the first zero byte
    const QStringList fields = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    bool ok = false;
    const int number = fields.isEmpty() ? 0 : fields.first().toInt(&ok);
    *pid = ok && number > 0 ? number : 0;
    return Holder::Pid;
}

bool createLockFile(const QString &path)
{
    const QByteArray fileName = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;

    const QByteArray text = QStringLiteral("     %1 %2\n").arg(::getpid()).arg(::getuid()).toLatin1();
    ssize_t written;
    do {
        written = ::write(fd, text.constData(), size_t(text.size()));
    } while (written < 0 && errno == EINTR);
    // Linux releases the descriptor even when close is interrupted, so it is
    // closed once and never again.
    ::close(fd);
    if (written < 0) {
        ::unlink(fileName.constData());
        return false;
    }
    return true;
}

} // namespace

TTYLocker::TTYLocker()
{
    lockDirList << QStringLiteral("/var/lock") << QStringLiteral("/etc/locks")
                << QStringLiteral("/var/spool/locks") << QStringLiteral("/var/spool/uucp")
                << QStringLiteral("/tmp");
}

TTYLocker::~TTYLocker() = default;

void TTYLocker::setDeviceName(const QString &name)
{
    deviceName = name;
}

bool TTYLocker::locked(bool *byCurrPid) const
{
    return m_locked(byCurrPid);
}

bool TTYLocker::lock() const
{
    return m_lock();
}

bool TTYLocker::unlock() const
{
    return m_unlock();
}

int TTYLocker::checkPid(int pid) const
{
    if (::kill(pid, 0) == 0)
        return pid == ::getpid() ? 2 : 1;
    return errno == ESRCH ? 0 : 3;
}

QString TTYLocker::shortName() const
{
    const QString path = QDir::cleanPath(deviceName);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString TTYLocker::getFirstSharedLockDir() const
{
    for (const QString &dir : lockDirList) {
        if (::access(QFile::encodeName(dir).constData(), R_OK | W_OK) == 0)
            return dir;
    }
    return QString();
}

QString TTYLocker::getLockFileInNamedForm() const
{
    const QString dir = getFirstSharedLockDir();
    if (dir.isEmpty())
        return dir;
    // No device name would give the bare "LCK.." shared by every such caller.
    const QString name = shortName();
    if (name.isEmpty())
        return QString();
    return dir + QStringLiteral("/LCK..%1").arg(name);
}

QString TTYLocker::getLockFileInNumericForm() const
{
    const QString dir = getFirstSharedLockDir();
    if (dir.isEmpty())
        return dir;
    struct stat status;
    if (::stat(QFile::encodeName(deviceName).constData(), &status) != 0)
        return QString();
    // Only a device node has numbers of its own; any other file would map to
    // LCK.0.0 and collide with every other non-device path.
    if (!S_ISCHR(status.st_mode) && !S_ISBLK(status.st_mode))
        return QString();
    return dir + QStringLiteral("/LCK.%1.%2").arg(major(status.st_rdev)).arg(minor(status.st_rdev));
}

bool TTYLocker::m_locked(bool *byCurrPid) const
{
    bool ownLock = false;
    bool result = false;
    for (const QString &path : {getLockFileInNumericForm(), getLockFileInNamedForm()}) {
        int pid = 0;
        const Holder holder = readHolder(path, &pid);
        if (holder == Holder::None)
            continue;
        if (holder == Holder::Unreadable) {
            result = true;
            break;
        }
        const int state = checkPid(pid);
        if (state != 0) {
            ownLock = state == 2;
            result = true;
            break;
        }
        // The holder has gone: a stale lock, which does not count.
    }
    if (byCurrPid)
        *byCurrPid = ownLock;
    return result;
}

bool TTYLocker::m_lock() const
{
    QStringList created;
    for (const QString &path : {getLockFileInNumericForm(), getLockFileInNamedForm()}) {
        if (!createLockFile(path)) {
            for (const QString &done : std::as_const(created))
                ::unlink(QFile::encodeName(done).constData());
            return false;
        }
        created << path;
    }
    return true;
}

bool TTYLocker::m_unlock() const
{
    for (const QString &path : {getLockFileInNumericForm(), getLockFileInNamedForm()}) {
        int pid = 0;
        // Another live holder's lock stays: removing it would let two
        // programs open the same line.
        if (readHolder(path, &pid) != Holder::Pid)
            continue;
        const int state = checkPid(pid);
        if (state == 0 || state == 2)
            ::unlink(QFile::encodeName(path).constData());
    }
    return true;
}
