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

// A lock file holds one short line; reading no more than this keeps a large
// file planted in a shared lock directory harmless.
constexpr int maxLockFileSize = 128;

// What a lock file tells about its holder.
struct LockFile {
    enum State { Absent, Held, Pid } state = Absent;
    int pid = 0;
};

// Reads the holder's process id from a lock file. The standard layouts are
// "%10d\n" and "     %d %d\n"; a first field that is no plain positive
// number gives 0. Links are not followed and only a regular file is read: in
// a directory that every user may write to, a lock name can point at a
// device, and opening a tty raises its control lines. Anything else there
// counts as held. When `openFile` is given, the file stays open in it so that
// its identity can be checked later.
LockFile readLockFile(const QString &path, int *openFile = nullptr)
{
    LockFile result;
    const QByteArray fileName = QFile::encodeName(path);
    struct stat status;
    if (path.isEmpty() || ::lstat(fileName.constData(), &status) != 0)
        return result;
    result.state = LockFile::Held;
    if (!S_ISREG(status.st_mode))
        return result;
    // Non-blocking as well, in case the name changes into a FIFO meanwhile.
    const int fd = ::open(fileName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return result;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return result;
    }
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
    if (openFile)
        *openFile = fd;
    else
        ::close(fd);
    buffer[size] = '\0';

    const QString text = QString::fromLatin1(buffer); // stops at the first zero byte
    const QStringList fields = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    bool ok = false;
    const int number = fields.isEmpty() ? 0 : fields.first().toInt(&ok);
    // A negative number would address a process group.
    result.pid = ok && number > 0 ? number : 0;
    result.state = LockFile::Pid;
    return result;
}

bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Removes a lock file whose holder has gone, so that it does not block the
// device for ever. The file is moved aside before it is removed: of two
// processes clearing the same stale lock, the slower one would otherwise
// delete the lock that the faster one has made in the meantime. What was
// moved aside is put back when it is not the stale file. The stale file stays
// open meanwhile, so its inode number cannot be given to a new file.
void removeStaleLock(const QString &path, const TTYLocker &locker)
{
    int fd = -1;
    const LockFile lockFile = readLockFile(path, &fd);
    if (fd < 0)
        return;
    struct stat stale;
    if (lockFile.state == LockFile::Pid && locker.checkPid(lockFile.pid) == 0 && ::fstat(fd, &stale) == 0) {
        const QByteArray fileName = QFile::encodeName(path);
        const QByteArray aside = fileName + ".stale." + QByteArray::number(::getpid());
        if (::rename(fileName.constData(), aside.constData()) == 0) {
            struct stat moved;
            if (::lstat(aside.constData(), &moved) == 0 && !sameFile(moved, stale))
                ::link(aside.constData(), fileName.constData());
            ::unlink(aside.constData());
        }
    }
    ::close(fd);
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
        const LockFile lockFile = readLockFile(path);
        if (lockFile.state == LockFile::Absent)
            continue;
        if (lockFile.state == LockFile::Held) {
            result = true;
            break;
        }
        const int state = checkPid(lockFile.pid);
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
        removeStaleLock(path, *this);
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
    // Both files go, whoever made them; a missing one is no error.
    for (const QString &path : {getLockFileInNumericForm(), getLockFileInNamedForm()}) {
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
    }
    return true;
}
