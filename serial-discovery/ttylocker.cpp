#include "ttylocker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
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

// Removes the file at `fileName` only while it is still the one described
// by `identity`, never whatever has taken its place.
void unlinkIfSame(const QByteArray &fileName, const struct stat &identity)
{
    struct stat current;
    if (::lstat(fileName.constData(), &current) == 0 && sameFile(current, identity))
        ::unlink(fileName.constData());
}

// How long `lock` waits for another process that is clearing the same stale
// lock file; a process that stalls meanwhile must not hang us.
constexpr int guardAttempts = 1000;
constexpr long guardRetryNanoseconds = 1000000;

// The guard of a lock file: "guard." before its name, in the same directory.
// No lock file starts with that, so a guard never takes a lock file's name,
// whatever the device is called.
QByteArray guardFileName(const QString &lockFile)
{
    QString name = lockFile;
    return QFile::encodeName(name.insert(name.lastIndexOf(QLatin1Char('/')) + 1, QLatin1String("guard.")));
}

// Clearing a stale lock file is safe only when checking it, removing it and
// creating our own happen as one step for everyone who might clear it too.
// Each lock file has a guard of its own, which every user of that file
// shares: two nodes whose paths end in the same name share the named lock
// file, so a guard per device would let both clear it at once. This class
// holds an flock on the guard file, which the holder removes when it is
// done. A waiter may get the flock on a guard file that has been removed
// meanwhile; only the file still at the path counts. When the guard cannot
// be had (it is refused, or another process holds it too long), the stale
// file is not cleared and `lock` fails on it. Programs that clear lock files
// without this guard are outside it.
class LockFileGuard {
public:
    explicit LockFileGuard(const QString &lockFile) : fileName(guardFileName(lockFile))
    {
        for (int attempt = 0; attempt < guardAttempts && fd < 0; ++attempt) {
            const int opened = openGuardFile();
            if (opened == -2)
                return;
            if (opened >= 0 && !takeOpenedGuard(opened))
                return;
            if (fd < 0) {
                const struct timespec pause = {0, guardRetryNanoseconds};
                ::nanosleep(&pause, nullptr);
            }
        }
    }
    ~LockFileGuard()
    {
        if (fd < 0)
            return;
        unlinkIfSame(fileName, identity);
        ::close(fd);
    }
    LockFileGuard(const LockFileGuard &) = delete;
    LockFileGuard &operator=(const LockFileGuard &) = delete;

    bool held() const { return fd >= 0; }

private:
    // The guard file's descriptor; -1: try again, -2: refused for good.
    int openGuardFile() const
    {
        // An existing file is opened without O_CREAT: in a sticky directory
        // the kernel may refuse O_CREAT on another user's file.
        int opened = ::open(fileName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened < 0 && errno == ENOENT)
            opened = ::open(fileName.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (opened >= 0)
            return opened;
        return errno == ENOENT || errno == EEXIST || errno == EINTR ? -1 : -2;
    }

    // Takes the flock on an opened guard file; false when it is no guard
    // file at all (something else was planted under its name).
    bool takeOpenedGuard(int opened)
    {
        struct stat current;
        if (::fstat(opened, &identity) != 0 || !S_ISREG(identity.st_mode)) {
            ::close(opened);
            return false;
        }
        if (::flock(opened, LOCK_EX | LOCK_NB) == 0 && ::lstat(fileName.constData(), &current) == 0 &&
            sameFile(current, identity)) {
            fd = opened;
            return true;
        }
        ::close(opened);
        return true;
    }

    QByteArray fileName;
    struct stat identity = {};
    int fd = -1;
};

// Removes a lock file whose holder has gone, so that it does not block the
// device for ever; the caller holds the file's guard. The file stays open
// until it is removed, so its inode cannot pass to a new file meanwhile.
// True when it was removed.
bool removeStaleLock(const QString &path, const TTYLocker &locker)
{
    int fd = -1;
    const LockFile lockFile = readLockFile(path, &fd);
    if (fd < 0)
        return false;
    struct stat stale;
    bool removed = false;
    if (lockFile.state == LockFile::Pid && locker.checkPid(lockFile.pid) == 0 && ::fstat(fd, &stale) == 0) {
        const QByteArray fileName = QFile::encodeName(path);
        struct stat current;
        if (::lstat(fileName.constData(), &current) == 0 && sameFile(current, stale))
            removed = ::unlink(fileName.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

// A lock file made by this call of `lock`. It stays open until the call
// ends, so that no other file can take its inode before it is checked.
struct CreatedLockFile {
    QByteArray fileName;
    struct stat identity = {};
    int fd = -1;
};

enum class Creation { Made, Exists, Failed };

// Creates a lock file naming this process. When it is not made, nothing of
// it is left and `created` holds no descriptor.
Creation createLockFile(const QString &path, CreatedLockFile *created)
{
    created->fileName = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(created->fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EEXIST ? Creation::Exists : Creation::Failed;
    if (::fstat(fd, &created->identity) != 0) {
        ::unlink(created->fileName.constData());
        ::close(fd);
        return Creation::Failed;
    }

    const QByteArray text = QStringLiteral("     %1 %2\n").arg(::getpid()).arg(::getuid()).toLatin1();
    ssize_t written;
    do {
        written = ::write(fd, text.constData(), size_t(text.size()));
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        unlinkIfSame(created->fileName, created->identity);
        ::close(fd);
        return Creation::Failed;
    }
    created->fd = fd;
    return Creation::Made;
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
    const QString numericForm = getLockFileInNumericForm();
    const QString namedForm = getLockFileInNamedForm();
    // Either form missing: the lock cannot be complete, so nothing is made.
    if (numericForm.isEmpty() || namedForm.isEmpty())
        return false;
    CreatedLockFile created[2];
    int made = 0;
    for (const QString &path : {numericForm, namedForm}) {
        Creation creation = createLockFile(path, &created[made]);
        // An existing file is replaced only when its holder has gone and only
        // under its guard; what this call did not make is never removed
        // otherwise. One guard at a time, so no two callers wait for each
        // other.
        if (creation == Creation::Exists) {
            const LockFileGuard guard(path);
            if (guard.held() && removeStaleLock(path, *this))
                creation = createLockFile(path, &created[made]);
        }
        if (creation != Creation::Made)
            break;
        ++made;
    }
    const bool complete = made == 2;
    for (int i = 0; i < made; ++i) {
        if (!complete)
            unlinkIfSame(created[i].fileName, created[i].identity);
        // Linux releases the descriptor even when close is interrupted, so
        // it is closed once and never again.
        ::close(created[i].fd);
    }
    return complete;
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
