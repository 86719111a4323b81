// TTYLocker and the enumerator's busy test, on a device node mocked by
// umockdev. The program creates and removes lock files, so it runs only
// inside tools/rig/lockdirs-run.sh, which gives it fresh, empty lock
// directories of its own (it refuses to run anywhere else). Other holders are
// real processes: children of this test, some under another user id.
#include "lockfault.h"
#include "mocktestbed.h"
#include "serialdeviceenumerator.h"
#include "serialdeviceenumerator_p.h"
#include "ttylocker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <libudev.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString device = QStringLiteral("/dev/ttyUSB98");
const QString deviceNumbers = QStringLiteral("188:98");
const QStringList lockDirs{"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"};
// No process carries this id (above any pid_max); kill() answers ESRCH.
const int goneProcess = 2147483600;
const uid_t otherUser = 65534;
const uid_t thirdUser = 65533;

QString lockLine(pid_t pid, uid_t uid)
{
    return QStringLiteral("     %1 %2\n").arg(pid).arg(uid);
}

QString ownLine()
{
    return lockLine(getpid(), getuid());
}

// Why this process must not touch the lock directories it sees, or empty
// when each of them is the fresh tmpfs that lockdirs-run.sh mounts (the
// topmost mount on that directory, named "nrx-lockdir").
QString isolationProblem()
{
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        return QStringLiteral("the mount table cannot be read");
    QMap<QString, QString> sourceOfMountPoint;
    for (const QByteArray &line : mountInfo.readAll().split('\n')) {
        // id parent dev root mount-point options... - type source options
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-");
        if (fields.size() > 4 && separator > 4 && separator + 2 < fields.size())
            sourceOfMountPoint[QString::fromLocal8Bit(fields[4])] =
                QString::fromLocal8Bit(fields[separator + 1] + ' ' + fields[separator + 2]);
    }
    for (const QString &dir : lockDirs + QStringList{"/run/lock"}) {
        const QString path = QFileInfo(dir).canonicalFilePath();
        if (sourceOfMountPoint.value(path) != QLatin1String("tmpfs nrx-lockdir"))
            return dir + QStringLiteral(" is not a fresh lock directory of this test");
    }
    return QString();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

bool exists(const QString &path)
{
    struct stat status;
    return lstat(QFile::encodeName(path).constData(), &status) == 0;
}

void readAll(int fd, QByteArray *bytes)
{
    char buffer[256];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        bytes->append(buffer, got);
    }
}

// A second process: a child that runs `work` (as `uid` when it is not root),
// hands its answer back, then stays alive until it is released or killed.
// With a gate, it waits for a byte on the gate before it starts the work.
class Child {
public:
    explicit Child(const std::function<QByteArray()> &work, uid_t uid = 0, int gate = -1)
    {
        int answerPipe[2], holdPipe[2];
        if (pipe(answerPipe) != 0 || pipe(holdPipe) != 0)
            qFatal("pipe: %s", strerror(errno));
        pid = fork();
        if (pid < 0)
            qFatal("fork: %s", strerror(errno));
        char byte;
        if (pid == 0) {
            close(answerPipe[0]);
            close(holdPipe[1]);
            if (uid != 0 && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
                             setresuid(uid, uid, uid) != 0))
                _exit(3);
            while (gate >= 0 && read(gate, &byte, 1) < 0 && errno == EINTR) {
            }
            const QByteArray answer = work();
            if (write(answerPipe[1], answer.constData(), size_t(answer.size())) != answer.size())
                _exit(4);
            close(answerPipe[1]);
            while (read(holdPipe[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(answerPipe[1]);
        close(holdPipe[0]);
        answerFd = answerPipe[0];
        holdFd = holdPipe[1];
    }
    ~Child() { end(SIGKILL); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Blocks until the work is done.
    QByteArray answer()
    {
        if (answerFd >= 0) {
            readAll(answerFd, &answerBytes);
            close(answerFd);
            answerFd = -1;
        }
        return answerBytes;
    }

    // Ends the child: 0 lets it leave normally, a signal kills it (then it
    // cannot clean up anything). Returns once it has gone.
    void end(int signal = 0)
    {
        if (pid <= 0)
            return;
        if (signal)
            kill(pid, signal);
        else if (write(holdFd, "x", 1) != 1)
            kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        if (answerFd >= 0)
            close(answerFd);
        close(holdFd);
        answerFd = -1;
    }

    pid_t pid = -1;

private:
    int answerFd = -1;
    int holdFd = -1;
    QByteArray answerBytes;
};

// Tallies of a stress run, kept in memory shared by all its processes.
struct StressTally {
    std::atomic<int> holders{0}; // processes that hold the device right now
    std::atomic<int> locksTaken{0};
    std::atomic<int> abandoned{0};        // holders that ended without unlocking
    std::atomic<int> doubleHolds{0};      // a lock taken while another process held the device
    std::atomic<int> missingOrForeign{0}; // a holder whose lock file was gone or another's
    std::atomic<int> backAfterUnlock{0};  // a lock file of ours found again after unlock
};

bool anyCarries(const QStringList &paths, const QString &line)
{
    for (const QString &path : paths) {
        if (readFile(path) == line)
            return true;
    }
    return false;
}

// One process of a stress run: until the deadline it takes the device under
// one of its names at random, checks that both lock files are its own while
// the tally says nobody else holds it, then releases it, or now and then ends
// without unlocking so that its lock files go stale.
[[noreturn]] void stressWorker(StressTally *tally, const QStringList &names,
                               std::chrono::steady_clock::time_point deadline)
{
    std::minstd_rand dice{unsigned(getpid())};
    const QString own = ownLine();
    // A slow machine: whoever clears a stale file pauses between its check
    // and the removal, where another process's steps could fall.
    lockfault::stallBeforeUnlink(100);
    QStringList released;
    while (std::chrono::steady_clock::now() < deadline) {
        // A released lock must not come back later either.
        if (anyCarries(released, own)) {
            ++tally->backAfterUnlock;
            released.clear();
        }
        TTYLocker locker;
        locker.setDeviceName(names[int(dice() % unsigned(names.size()))]);
        if (!locker.lock()) {
            usleep(useconds_t(dice() % 200));
            continue;
        }
        const QStringList files{locker.getLockFileInNumericForm(), locker.getLockFileInNamedForm()};
        released.clear();
        ++tally->locksTaken;
        if (tally->holders.fetch_add(1) != 0)
            ++tally->doubleHolds;
        bool ownFiles = readFile(files[0]) == own && readFile(files[1]) == own;
        usleep(useconds_t(dice() % 200));
        ownFiles = ownFiles && readFile(files[0]) == own && readFile(files[1]) == own;
        if (!ownFiles)
            ++tally->missingOrForeign;
        --tally->holders;
        if (dice() % 10 < 3) {
            ++tally->abandoned;
            _exit(0);
        }
        locker.unlock();
        released = files;
        if (anyCarries(released, own)) {
            ++tally->backAfterUnlock;
            released.clear();
        }
    }
    _exit(0);
}

QByteArray boolText(bool value)
{
    return value ? "1" : "0";
}

// Stand-ins for a failing udev set-up.
udev *noContext()
{
    return nullptr;
}
udev_monitor *noMonitor(udev *, const char *)
{
    return nullptr;
}

} // namespace

class TTYLockerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lockFileNames_data();
    void lockFileNames();
    void lockDirectory_data();
    void lockDirectory();
    void checkPid_data();
    void checkPid();
    void locked_data();
    void locked();
    void lockAndUnlock();
    void holderInAnotherProcess();
    void holderOfAnotherUser();
    void raceForTheLock();
    void staleLockOnlyClearedUnderTheGuard_data();
    void staleLockOnlyClearedUnderTheGuard();
    void swapAtTheWrongMoment_data();
    void swapAtTheWrongMoment();
    void manyProcessesWithStaleLocks_data();
    void manyProcessesWithStaleLocks();
    void lockFailsWithoutTakingAnything_data();
    void lockFailsWithoutTakingAnything();
    void unlockRemovesBothFiles_data();
    void unlockRemovesBothFiles();
    void enumeratorIsBusy_data();
    void enumeratorIsBusy();

private:
    // Makes a lock file from a row of a table: "text:<content>" with %OWN,
    // %OTHER and %GONE standing for process ids, "fifo", "dir", "dangling"
    // (a link to nothing) or "link:<content>" (a link to a file holding it).
    void makeLockFile(const QString &path, const QString &spec);
    QString expand(QString text) const;
    void removeLockFiles();

    std::unique_ptr<Child> otherProcess;
    std::unique_ptr<MockTestbed> testbed;
    TTYLocker locker;
    QString lockDir;
    QString namedFile;
    QString numericFile;
    QString linkTarget;
};

void TTYLockerTest::initTestCase()
{
    const QString problem = isolationProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("refusing to touch lock directories: %1; run the "
                                                          "test through tools/rig/lockdirs-run.sh")
                                               .arg(problem)));
    otherProcess = std::make_unique<Child>([] { return QByteArray(); });
}

void TTYLockerTest::cleanupTestCase()
{
    otherProcess.reset();
}

void TTYLockerTest::init()
{
    testbed = std::make_unique<MockTestbed>();
    testbed->addTty(QStringLiteral("ttyUSB98"), {}, deviceNumbers);
    // Children under other user ids must see the mocked node as well.
    QVERIFY(chmod(QFile::encodeName(testbed->rootDir()).constData(), 0755) == 0);
    locker = TTYLocker();
    locker.setDeviceName(device);
    lockDir = locker.getFirstSharedLockDir();
    QCOMPARE(lockDir, QStringLiteral("/var/lock"));
    namedFile = lockDir + QStringLiteral("/LCK..ttyUSB98");
    numericFile = lockDir + QStringLiteral("/LCK.188.98");
    linkTarget = QStringLiteral("/tmp/link-target");
}

void TTYLockerTest::cleanup()
{
    removeLockFiles();
    for (const QString &dir : lockDirs)
        chmod(QFile::encodeName(dir).constData(), 01777);
    testbed.reset();
}

void TTYLockerTest::removeLockFiles()
{
    for (const QString &path : {namedFile, numericFile, linkTarget}) {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir().rmdir(path);
        else
            unlink(QFile::encodeName(path).constData());
    }
}

QString TTYLockerTest::expand(QString text) const
{
    return text.replace(QLatin1String("%OWN"), QString::number(getpid()))
        .replace(QLatin1String("%OTHER"), QString::number(otherProcess->pid))
        .replace(QLatin1String("%GONE"), QString::number(goneProcess));
}

void TTYLockerTest::makeLockFile(const QString &path, const QString &spec)
{
    const QByteArray name = QFile::encodeName(path);
    if (spec.startsWith(QLatin1String("text:"))) {
        writeFile(path, expand(spec.mid(5)).toLatin1());
    } else if (spec == QLatin1String("fifo")) {
        QVERIFY(mkfifo(name.constData(), 0644) == 0);
    } else if (spec == QLatin1String("dir")) {
        QVERIFY(mkdir(name.constData(), 0755) == 0);
    } else if (spec == QLatin1String("dangling")) {
        QVERIFY(symlink("/tmp/no-such-file", name.constData()) == 0);
    } else if (spec.startsWith(QLatin1String("link:"))) {
        writeFile(linkTarget, expand(spec.mid(5)).toLatin1());
        QVERIFY(symlink(QFile::encodeName(linkTarget).constData(), name.constData()) == 0);
    } else {
        QVERIFY2(spec.isNull(), qPrintable(spec));
    }
}

void TTYLockerTest::lockFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("named");   // after the lock directory
    QTest::addColumn<QString>("numeric"); // after the lock directory; null: none

    QTest::newRow("device node") << device << "/LCK..ttyUSB98"
                                 << "/LCK.188.98";
    QTest::newRow("port list URI") << "serial:/dev/ttyUSB98"
                                   << "/LCK..ttyUSB98" << QString();
    QTest::newRow("missing node, uncleaned path") << "//dev/./../dev/ttyUSB99"
                                                  << "/LCK..ttyUSB99" << QString();
    // A regular file has no device numbers of its own.
    QTest::newRow("no device node") << "/proc/self/status"
                                    << "/LCK..status" << QString();
}

void TTYLockerTest::lockFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, named);
    QFETCH(QString, numeric);
    locker.setDeviceName(name);
    QCOMPARE(locker.getLockFileInNamedForm(), lockDir + named);
    QCOMPARE(locker.getLockFileInNumericForm(), numeric.isNull() ? QString() : lockDir + numeric);
    QVERIFY(locker.getLockFileInNumericForm().isNull() == numeric.isNull());
}

void TTYLockerTest::lockDirectory_data()
{
    QTest::addColumn<QStringList>("refused"); // not writable for the user
    QTest::addColumn<QString>("expected");    // null: none

    QTest::newRow("first one") << QStringList() << "/var/lock";
    QTest::newRow("after two refusals") << QStringList{"/var/lock", "/etc/locks"} << "/var/spool/locks";
    QTest::newRow("only the last one") << lockDirs.mid(0, 4) << "/tmp";
    QTest::newRow("none") << lockDirs << QString();
}

void TTYLockerTest::lockDirectory()
{
    QFETCH(QStringList, refused);
    QFETCH(QString, expected);
    for (const QString &dir : refused)
        QVERIFY(chmod(QFile::encodeName(dir).constData(), 0755) == 0);

    // Root may write anywhere; the search is seen by an ordinary user.
    Child user(
        [this] {
            auto text = [](const QString &s) { return s.isNull() ? QByteArray("<null>") : s.toLatin1(); };
            bool byCurrPid = true;
            const bool locked = locker.locked(&byCurrPid);
            return text(locker.getFirstSharedLockDir()) + '|' + text(locker.getLockFileInNamedForm()) + '|' +
                   text(locker.getLockFileInNumericForm()) + '|' + boolText(locker.lock()) +
                   boolText(locked) + boolText(byCurrPid);
        },
        otherUser);
    const QList<QByteArray> answer = user.answer().split('|');
    QCOMPARE(answer.size(), 4);
    if (expected.isNull()) {
        // No directory: both names empty, nothing counts as locked and
        // nothing can be taken.
        QCOMPARE(answer, (QList<QByteArray>{"<null>", "<null>", "<null>", "000"}));
        return;
    }
    QCOMPARE(answer[0], expected.toLatin1());
    QCOMPARE(answer[1], (expected + QStringLiteral("/LCK..ttyUSB98")).toLatin1());
    QCOMPARE(answer[2], (expected + QStringLiteral("/LCK.188.98")).toLatin1());
    QCOMPARE(answer[3], QByteArray("100"));
    QCOMPARE(readFile(expected + QStringLiteral("/LCK..ttyUSB98")), lockLine(user.pid, otherUser));
    QCOMPARE(readFile(expected + QStringLiteral("/LCK.188.98")), lockLine(user.pid, otherUser));
    QFile::remove(expected + QStringLiteral("/LCK..ttyUSB98"));
    QFile::remove(expected + QStringLiteral("/LCK.188.98"));
}

void TTYLockerTest::checkPid_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<int>("expected");

    QTest::newRow("this process") << "%OWN" << 2;
    QTest::newRow("another live process") << "%OTHER" << 1;
    QTest::newRow("gone") << "%GONE" << 0;
}

void TTYLockerTest::checkPid()
{
    QFETCH(QString, pid);
    QFETCH(int, expected);
    QCOMPARE(locker.checkPid(expand(pid).toInt()), expected);
}

void TTYLockerTest::locked_data()
{
    QTest::addColumn<QString>("numeric"); // see makeLockFile; null: no file
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("byCurrPid");

    const QString own = QStringLiteral("text:     %OWN 0\n");
    const QString other = QStringLiteral("text:     %OTHER 0\n");
    const QString gone = QStringLiteral("text:     %GONE 0\n");
    QTest::newRow("no lock file") << QString() << QString() << false << false;
    QTest::newRow("own, named") << QString() << own << true << true;
    QTest::newRow("own, numeric") << own << QString() << true << true;
    QTest::newRow("another process") << QString() << other << true << false;
    QTest::newRow("holder gone") << gone << gone << false << false;
    QTest::newRow("stale numeric, own named") << gone << own << true << true;
    QTest::newRow("numeric of another process, named not read") << other << own << true << false;
    QTest::newRow("HDB layout") << QString() << "text:%OWN\n" << true << true;
    QTest::newRow("HDB layout, gone") << QString() << "text:%GONE\n" << false << false;
    QTest::newRow("fields split at any white space") << QString() << "text:\t%OWN\t0\n" << true << true;
    // Without a process id the lock is taken as held by someone else.
    QTest::newRow("no number") << QString() << "text:garbage\n" << true << false;
    QTest::newRow("empty file") << QString() << "text:" << true << false;
    QTest::newRow("zero byte ends the text")
        << QString() << QStringLiteral("text:%OWN") + QChar(0) + "99" << true << true;
    // A negative id would address a process group; the lock counts as held.
    QTest::newRow("negative id") << QString() << "text:-%GONE 0\n" << true << false;
    // Only the head of the file is read.
    QTest::newRow("long file") << QString() << QStringLiteral("text:%OWN") + QString(65536, ' ') << true
                               << true;
    QTest::newRow("id beyond the head") << QString() << QString(200, ' ').prepend("text:") + "%OWN 0\n"
                                        << true << false;
    // Nothing but a regular file is opened; anything else counts as held.
    QTest::newRow("FIFO") << QString() << "fifo" << true << false;
    QTest::newRow("directory") << "dir" << QString() << true << false;
    QTest::newRow("link to a file with our id") << QString() << "link:     %OWN 0\n" << true << false;
    QTest::newRow("link to a stale lock") << "link:     %GONE 0\n" << QString() << true << false;
    QTest::newRow("dangling link") << QString() << "dangling" << true << false;
}

void TTYLockerTest::locked()
{
    QFETCH(QString, numeric);
    QFETCH(QString, named);
    QFETCH(bool, expected);
    QFETCH(bool, byCurrPid);
    makeLockFile(numericFile, numeric);
    makeLockFile(namedFile, named);

    bool flag = !byCurrPid;
    QCOMPARE(locker.locked(&flag), expected);
    QCOMPARE(flag, byCurrPid);
    // Without a flag to fill, only the answer comes back.
    QCOMPARE(locker.locked(nullptr), expected);
    // Whatever was found is left where it was.
    QCOMPARE(exists(numericFile), !numeric.isNull());
    QCOMPARE(exists(namedFile), !named.isNull());
}

void TTYLockerTest::lockAndUnlock()
{
    QVERIFY(locker.lock());
    QCOMPARE(readFile(numericFile), ownLine());
    QCOMPARE(readFile(namedFile), ownLine());
    bool byCurrPid = false;
    QVERIFY(locker.locked(&byCurrPid));
    QVERIFY(byCurrPid);

    // Taken already, even by ourselves: the second lock fails and keeps both.
    QVERIFY(!locker.lock());
    QCOMPARE(readFile(numericFile), ownLine());
    QCOMPARE(readFile(namedFile), ownLine());

    QVERIFY(locker.unlock());
    QVERIFY(!exists(numericFile));
    QVERIFY(!exists(namedFile));
    QVERIFY(!locker.locked(&byCurrPid));
    QVERIFY(locker.unlock());
}

void TTYLockerTest::holderInAnotherProcess()
{
    Child holder([this] { return boolText(locker.lock()); });
    QCOMPARE(holder.answer(), QByteArray("1"));
    const QString holderLine = lockLine(holder.pid, 0);
    QCOMPARE(readFile(numericFile), holderLine);
    QCOMPARE(readFile(namedFile), holderLine);

    // While it lives: busy, not ours, and not to be taken.
    bool byCurrPid = true;
    QVERIFY(locker.locked(&byCurrPid));
    QVERIFY(!byCurrPid);
    QVERIFY(!locker.lock());
    QCOMPARE(readFile(numericFile), holderLine);
    QCOMPARE(readFile(namedFile), holderLine);

    // It ends without unlocking: its files are stale, and lock replaces them.
    holder.end(SIGKILL);
    QCOMPARE(readFile(namedFile), holderLine);
    QVERIFY(!locker.locked(&byCurrPid));
    QVERIFY(locker.lock());
    QCOMPARE(readFile(numericFile), ownLine());
    QCOMPARE(readFile(namedFile), ownLine());
    QVERIFY(locker.locked(&byCurrPid));
    QVERIFY(byCurrPid);
    const QStringList leftovers =
        QDir(lockDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(leftovers, (QStringList{"LCK..ttyUSB98", "LCK.188.98"}));
}

void TTYLockerTest::holderOfAnotherUser()
{
    Child holder([this] { return boolText(locker.lock()); }, otherUser);
    QCOMPARE(holder.answer(), QByteArray("1"));
    QCOMPARE(readFile(namedFile), lockLine(holder.pid, otherUser));

    bool byCurrPid = true;
    QVERIFY(locker.locked(&byCurrPid));
    QVERIFY(!byCurrPid);
    QCOMPARE(locker.checkPid(holder.pid), 1);

    // A user who may not signal the holder still counts it as alive, and
    // does not take its lock even where the directory (no sticky bit) would
    // let it remove the holder's files.
    QVERIFY(chmod(QFile::encodeName(lockDir).constData(), 0777) == 0);
    const pid_t holderPid = holder.pid;
    Child checker(
        [this, holderPid] {
            bool flag = true;
            const bool locked = locker.locked(&flag);
            return QByteArray::number(locker.checkPid(holderPid)) + boolText(locked) + boolText(flag) +
                   boolText(locker.lock());
        },
        thirdUser);
    QCOMPARE(checker.answer(), QByteArray("3100"));
    QCOMPARE(readFile(numericFile), lockLine(holder.pid, otherUser));
    QCOMPARE(readFile(namedFile), lockLine(holder.pid, otherUser));
}

void TTYLockerTest::raceForTheLock()
{
    int gate[2];
    QVERIFY(pipe(gate) == 0);
    auto closeGate = qScopeGuard([&gate] {
        close(gate[0]);
        close(gate[1]);
    });
    for (int round = 0; round < 20; ++round) {
        auto contender = [this] { return boolText(locker.lock()); };
        Child first(contender, 0, gate[0]);
        Child second(contender, 0, gate[0]);
        QCOMPARE(write(gate[1], "go", 2), 2);
        const QByteArray answers = first.answer() + second.answer();
        QVERIFY2(answers == "10" || answers == "01", answers.constData());

        // Both files are the winner's: the loser removed nothing of them.
        const pid_t winner = answers == "10" ? first.pid : second.pid;
        QCOMPARE(readFile(numericFile), lockLine(winner, 0));
        QCOMPARE(readFile(namedFile), lockLine(winner, 0));
        removeLockFiles();
    }
}

void TTYLockerTest::staleLockOnlyClearedUnderTheGuard_data()
{
    QTest::addColumn<QString>("guard"); // "stalled holder", or see makeLockFile
    QTest::addColumn<bool>("stale");    // a stale lock in both forms, else none
    QTest::addColumn<bool>("expected");

    // A process that stalls while it holds the guard: we wait a moment and
    // then lock only a free device.
    QTest::newRow("stalled holder, free") << "stalled holder" << false << true;
    QTest::newRow("stalled holder, stale lock stays") << "stalled holder" << true << false;
    // Something else planted under the guard's name is no guard.
    QTest::newRow("FIFO, free") << "fifo" << false << true;
    QTest::newRow("FIFO, stale lock stays") << "fifo" << true << false;
    QTest::newRow("directory, stale lock stays") << "dir" << true << false;
    QTest::newRow("link, stale lock stays") << "dangling" << true << false;
    // A guard file that someone left behind is a guard all the same.
    QTest::newRow("left behind, stale lock cleared") << "text:" << true << true;
}

void TTYLockerTest::staleLockOnlyClearedUnderTheGuard()
{
    QFETCH(QString, guard);
    QFETCH(bool, stale);
    QFETCH(bool, expected);
    const QString guardFile = lockDir + QStringLiteral("/guard.LCK.188.98");
    auto removeGuard = qScopeGuard([&guardFile] {
        if (!QDir().rmdir(guardFile))
            unlink(QFile::encodeName(guardFile).constData());
    });
    std::unique_ptr<Child> holder;
    if (guard == QLatin1String("stalled holder")) {
        holder = std::make_unique<Child>([&guardFile] {
            const int fd = open(QFile::encodeName(guardFile).constData(), O_RDONLY | O_CREAT, 0644);
            return boolText(fd >= 0 && flock(fd, LOCK_EX) == 0);
        });
        QCOMPARE(holder->answer(), QByteArray("1"));
    } else {
        makeLockFile(guardFile, guard);
    }
    const QString staleLine = expand(QStringLiteral("     %GONE 0\n"));
    if (stale) {
        writeFile(numericFile, staleLine.toLatin1());
        writeFile(namedFile, staleLine.toLatin1());
    }

    QCOMPARE(locker.lock(), expected);
    const QString numericExpected = expected ? ownLine() : staleLine;
    QCOMPARE(readFile(numericFile), numericExpected);
    QCOMPARE(readFile(namedFile), stale || expected ? numericExpected : QString());
}

void TTYLockerTest::swapAtTheWrongMoment_data()
{
    QTest::addColumn<QString>("numeric"); // see makeLockFile; null: no file
    QTest::addColumn<QString>("named");
    // When another process swaps a file: "guard flock" right after we took
    // the guard's flock, "check <pid>" just before we ask whether <pid> lives.
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("numericAfter"); // null: no file
    QTest::addColumn<QString>("namedAfter");

    const QString other = QStringLiteral("     %OTHER 0\n");
    const QString gone = QStringLiteral("     %GONE 0\n");
    // We wait on the guard file; its holder removes it and a third process
    // makes a new one and holds that. Our flock is on a removed file: no
    // guard, so the stale file stays and the lock fails.
    QTest::newRow("guard replaced right after our flock")
        << "text:" + gone << QString() << "guard flock" << gone << QString();
    // Someone else's fresh lock file takes the stale one's place after we
    // found its holder gone: it is not ours to remove.
    QTest::newRow("stale file replaced before its removal")
        << "text:" + gone << QString() << "check %GONE" << other << QString();
    // The named file has a live holder, so the lock fails; meanwhile our
    // numeric file was removed and taken by another process, whose file the
    // clean-up must leave.
    QTest::newRow("own file replaced before the clean-up")
        << QString() << "text:" + other << "check %OTHER" << other << other;
}

void TTYLockerTest::swapAtTheWrongMoment()
{
    QFETCH(QString, numeric);
    QFETCH(QString, named);
    QFETCH(QString, moment);
    QFETCH(QString, numericAfter);
    QFETCH(QString, namedAfter);
    makeLockFile(numericFile, numeric);
    makeLockFile(namedFile, named);
    int newGuard = -1;
    QByteArray guardPath;
    auto restore = qScopeGuard([&] {
        lockfault::disarm();
        if (newGuard >= 0) {
            unlink(guardPath.constData());
            close(newGuard);
        }
    });

    const QString otherLine = expand(QStringLiteral("     %OTHER 0\n"));
    if (moment == QLatin1String("guard flock")) {
        lockfault::afterGuardFlock([&](const QByteArray &path) {
            guardPath = path;
            unlink(path.constData());
            newGuard = open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (newGuard >= 0)
                flock(newGuard, LOCK_EX);
        });
    } else {
        lockfault::beforePidCheck(expand(moment.mid(6)).toInt(), [&] {
            unlink(QFile::encodeName(numericFile).constData());
            writeFile(numericFile, otherLine.toLatin1());
        });
    }

    QVERIFY(!locker.lock());
    if (moment == QLatin1String("guard flock"))
        QVERIFY(newGuard >= 0);
    QCOMPARE(readFile(numericFile), expand(numericAfter));
    QCOMPARE(exists(numericFile), !numericAfter.isNull());
    QCOMPARE(readFile(namedFile), expand(namedAfter));
    QCOMPARE(exists(namedFile), !namedAfter.isNull());
}

void TTYLockerTest::manyProcessesWithStaleLocks_data()
{
    QTest::addColumn<QStringList>("nodes"); // device nodes 188:90, 188:91, ... of our own
    QTest::addColumn<QStringList>("links"); // other names of the first node

    // Nodes in the fresh /tmp. Each name has a named lock file of its own;
    // the links share the first node's numeric one.
    QTest::newRow("one name") << QStringList{"/tmp/ttyStress0"} << QStringList();
    QTest::newRow("three names of one node")
        << QStringList{"/tmp/ttyStress0"} << QStringList{"/tmp/stress-by-id", "/tmp/stress-by-path"};
    // Two nodes in different folders share the named lock file and nothing
    // else.
    QTest::newRow("two nodes, one name")
        << QStringList{"/tmp/stress-a/ttyStress0", "/tmp/stress-b/ttyStress0"} << QStringList();
}

void TTYLockerTest::manyProcessesWithStaleLocks()
{
    QFETCH(QStringList, nodes);
    QFETCH(QStringList, links);
    const QStringList names = nodes + links;
    QStringList folders;
    for (int i = 0; i < nodes.size(); ++i) {
        const QString folder = QFileInfo(nodes[i]).path();
        if (folder != QLatin1String("/tmp") && !folders.contains(folder)) {
            QVERIFY(QDir().mkdir(folder));
            folders << folder;
        }
        QVERIFY(mknod(QFile::encodeName(nodes[i]).constData(), S_IFCHR | 0600, makedev(188, 90 + i)) == 0);
    }
    for (const QString &link : links)
        QVERIFY(symlink(QFile::encodeName(nodes.first()).constData(), QFile::encodeName(link).constData()) ==
                0);
    void *shared =
        mmap(nullptr, sizeof(StressTally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    QVERIFY(shared != MAP_FAILED);
    StressTally *tally = new (shared) StressTally;
    auto cleanUp = qScopeGuard([&] {
        munmap(shared, sizeof(StressTally));
        for (const QString &name : names)
            unlink(QFile::encodeName(name).constData());
        for (const QString &folder : folders)
            QDir().rmdir(folder);
        for (const QString &entry :
             QDir(lockDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            unlink(QFile::encodeName(lockDir + QLatin1Char('/') + entry).constData());
    });

    // Eight at a time; one that ends is replaced until the time is up.
    constexpr int parallel = 8;
    constexpr int maxProcesses = 1000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    const auto killAfter = deadline + std::chrono::seconds(20);
    QList<pid_t> running;
    int started = 0;
    int failedProcesses = 0;
    auto start = [&] {
        const pid_t pid = fork();
        if (pid < 0)
            qFatal("fork: %s", strerror(errno));
        if (pid == 0)
            stressWorker(tally, names, deadline);
        running << pid;
        ++started;
    };
    for (int i = 0; i < parallel; ++i)
        start();
    while (!running.isEmpty()) {
        for (int i = running.size() - 1; i >= 0; --i) {
            int status = 0;
            if (waitpid(running[i], &status, WNOHANG) != running[i])
                continue;
            running.removeAt(i);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                ++failedProcesses;
            if (std::chrono::steady_clock::now() < deadline && started < maxProcesses)
                start();
        }
        if (std::chrono::steady_clock::now() > killAfter) {
            for (const pid_t pid : std::as_const(running)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            QFAIL("stress processes still running long after the deadline");
        }
        usleep(1000);
    }

    qInfo("%d processes, %d locks taken, %d ended holding; double holds %d, holders with a missing or "
          "foreign lock file %d, locks back after unlock %d",
          started, tally->locksTaken.load(), tally->abandoned.load(), tally->doubleHolds.load(),
          tally->missingOrForeign.load(), tally->backAfterUnlock.load());
    QCOMPARE(failedProcesses, 0);
    // Enough happened: locks were taken and many of them went stale.
    QVERIFY(tally->locksTaken >= 40);
    QVERIFY(tally->abandoned >= 10);
    QCOMPARE(tally->doubleHolds.load(), 0);
    QCOMPARE(tally->missingOrForeign.load(), 0);
    QCOMPARE(tally->backAfterUnlock.load(), 0);

    // Nothing is left in the lock directory but the device's lock files.
    QStringList expected;
    for (int i = 0; i < nodes.size(); ++i)
        expected << QStringLiteral("LCK.188.%1").arg(90 + i);
    for (const QString &name : names)
        expected << QStringLiteral("LCK..") + QFileInfo(name).fileName();
    for (const QString &entry :
         QDir(lockDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        QVERIFY2(expected.contains(entry), qPrintable(entry));
}

void TTYLockerTest::lockFailsWithoutTakingAnything_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("namedExists");

    QTest::newRow("named lock file of another process") << device << true;
    QTest::newRow("missing node") << "/dev/ttyUSB99" << false;
    QTest::newRow("no name") << "" << false;
}

void TTYLockerTest::lockFailsWithoutTakingAnything()
{
    QFETCH(QString, name);
    QFETCH(bool, namedExists);
    const QString otherLine = expand(QStringLiteral("     %OTHER 0\n"));
    if (namedExists)
        writeFile(namedFile, otherLine.toLatin1());
    locker.setDeviceName(name);

    QVERIFY(!locker.lock());
    QVERIFY(!exists(numericFile));
    QCOMPARE(readFile(namedFile), namedExists ? otherLine : QString());
    QVERIFY(!exists(lockDir + QStringLiteral("/LCK..ttyUSB99")));
    QVERIFY(!exists(lockDir + QStringLiteral("/LCK..")));
}

void TTYLockerTest::unlockRemovesBothFiles_data()
{
    QTest::addColumn<QString>("numeric"); // see makeLockFile; null: no file
    QTest::addColumn<QString>("named");

    QTest::newRow("own") << "text:     %OWN 0\n"
                         << "text:     %OWN 0\n";
    QTest::newRow("another live process") << "text:     %OTHER 0\n"
                                          << "text:     %OTHER 0\n";
    QTest::newRow("stale and garbage") << "text:     %GONE 0\n"
                                       << "text:garbage";
    QTest::newRow("only the named file") << QString() << "text:     %OTHER 0\n";
    QTest::newRow("none") << QString() << QString();
    // The link goes, not what it points at.
    QTest::newRow("link") << QString() << "link:     %OTHER 0\n";
}

void TTYLockerTest::unlockRemovesBothFiles()
{
    QFETCH(QString, numeric);
    QFETCH(QString, named);
    makeLockFile(numericFile, numeric);
    makeLockFile(namedFile, named);

    QVERIFY(locker.unlock());
    QVERIFY(!exists(numericFile));
    QVERIFY(!exists(namedFile));
    QCOMPARE(exists(linkTarget), named.startsWith(QLatin1String("link:")));
}

void TTYLockerTest::enumeratorIsBusy_data()
{
    QTest::addColumn<bool>("contextFails");
    QTest::addColumn<bool>("monitorFails");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("lockFile"); // both forms; see makeLockFile
    QTest::addColumn<bool>("expected");

    const QString own = QStringLiteral("text:     %OWN 0\n");
    const QString other = QStringLiteral("text:     %OTHER 0\n");
    const QString gone = QStringLiteral("text:     %GONE 0\n");
    // No selection examines no lock file.
    QTest::newRow("nothing selected") << false << false << QString() << other << false;
    // A lock of this very process counts as busy as well.
    QTest::newRow("held by us") << false << false << device << own << true;
    QTest::newRow("held by another process") << false << false << device << other << true;
    QTest::newRow("stale") << false << false << device << gone << false;
    QTest::newRow("free") << false << false << device << QString() << false;
    // The lock files need no udev.
    QTest::newRow("no udev context, held") << true << false << device << other << true;
    QTest::newRow("no udev context, free") << true << false << device << QString() << false;
    QTest::newRow("no udev monitor, held") << false << true << device << other << true;
    QTest::newRow("no udev monitor, nothing selected") << false << true << QString() << other << false;
}

void TTYLockerTest::enumeratorIsBusy()
{
    QFETCH(bool, contextFails);
    QFETCH(bool, monitorFails);
    QFETCH(QString, selected);
    QFETCH(QString, lockFile);
    QFETCH(bool, expected);
    auto restore = qScopeGuard(
        [] { SerialDeviceEnumeratorPrivate::udevSetup = SerialDeviceEnumeratorPrivate::defaultUdevSetup; });
    if (contextFails)
        SerialDeviceEnumeratorPrivate::udevSetup.newContext = noContext;
    if (monitorFails)
        SerialDeviceEnumeratorPrivate::udevSetup.newMonitor = noMonitor;
    makeLockFile(numericFile, lockFile);
    makeLockFile(namedFile, lockFile);

    SerialDeviceEnumerator enumerator;
    enumerator.setEnabled(true);
    QCOMPARE(enumerator.isEnabled(), !contextFails && !monitorFails);
    if (!selected.isNull())
        enumerator.setDeviceName(selected);
    QCOMPARE(enumerator.isBusy(), expected);
}

QTEST_GUILESS_MAIN(TTYLockerTest)
#include "ttylocker_test.moc"
