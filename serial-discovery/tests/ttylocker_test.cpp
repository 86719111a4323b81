// TTYLocker against the machine's shared lock directory, on a device node
// mocked by umockdev (run under umockdev-wrapper). The device numbers are
// chosen so that no real line is affected.
#include "mocktestbed.h"
#include "ttylocker.h"

#include <QFile>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString device = QStringLiteral("/dev/ttyUSB98");
const QString deviceNumbers = QStringLiteral("188:98");
// No process carries this id; kill() answers ESRCH.
const int goneProcess = 2147483600;

QString ownLine()
{
    return QStringLiteral("     %1 %2\n").arg(getpid()).arg(getuid());
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toLatin1());
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class TTYLockerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lockFileNames_data();
    void lockFileNames();
    void checkPid_data();
    void checkPid();
    void locked_data();
    void locked();
    void lockAndUnlock();
    void lockFailsWithoutTakingAnything_data();
    void lockFailsWithoutTakingAnything();
    void unlockLeavesLiveForeignLock();

private:
    void removeLockFiles();

    std::unique_ptr<MockTestbed> testbed;
    TTYLocker locker;
    QString lockDir;
    QString namedFile;
    QString numericFile;
};

void TTYLockerTest::init()
{
    testbed = std::make_unique<MockTestbed>();
    testbed->addTty(QStringLiteral("ttyUSB98"), {}, deviceNumbers);
    locker = TTYLocker();
    locker.setDeviceName(device);
    lockDir = locker.getFirstSharedLockDir();
    QVERIFY(!lockDir.isEmpty());
    namedFile = lockDir + QStringLiteral("/LCK..ttyUSB98");
    numericFile = lockDir + QStringLiteral("/LCK.188.98");
    removeLockFiles();
}

void TTYLockerTest::cleanup()
{
    removeLockFiles();
    testbed.reset();
}

void TTYLockerTest::removeLockFiles()
{
    QFile::remove(namedFile);
    QFile::remove(numericFile);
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

void TTYLockerTest::checkPid_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("expected");

    QTest::newRow("this process") << int(getpid()) << 2;
    QTest::newRow("init") << 1 << 1;
    QTest::newRow("gone") << goneProcess << 0;
}

void TTYLockerTest::checkPid()
{
    QFETCH(int, pid);
    QFETCH(int, expected);
    QCOMPARE(locker.checkPid(pid), expected);
}

void TTYLockerTest::locked_data()
{
    QTest::addColumn<QString>("numericText"); // null: no numeric lock file
    QTest::addColumn<QString>("namedText");   // null: no named lock file
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("byCurrPid");

    const QString gone = QStringLiteral("     %1 0\n").arg(goneProcess);
    QTest::newRow("no lock file") << QString() << QString() << false << false;
    QTest::newRow("own, named") << QString() << ownLine() << true << true;
    QTest::newRow("own, numeric") << ownLine() << QString() << true << true;
    QTest::newRow("another process") << QString() << QStringLiteral("     1 0\n") << true << false;
    QTest::newRow("holder gone") << gone << gone << false << false;
    QTest::newRow("stale numeric, own named") << gone << ownLine() << true << true;
    QTest::newRow("numeric wins") << QStringLiteral("1 0\n") << ownLine() << true << false;
    QTest::newRow("HDB layout") << QString() << QStringLiteral("%1\n").arg(getpid(), 10) << true << true;
    QTest::newRow("HDB layout, gone")
        << QString() << QStringLiteral("%1\n").arg(goneProcess, 10) << false << false;
    // Without a process id the lock is taken as held by someone else.
    QTest::newRow("no number") << QString() << QStringLiteral("garbage\n") << true << false;
    QTest::newRow("empty file") << QString() << QStringLiteral("") << true << false;
    QTest::newRow("zero byte ends the text")
        << QString() << QString::number(getpid()) + QChar(0) + QStringLiteral("99") << true << true;
}

void TTYLockerTest::locked()
{
    QFETCH(QString, numericText);
    QFETCH(QString, namedText);
    QFETCH(bool, expected);
    QFETCH(bool, byCurrPid);
    if (!numericText.isNull())
        writeFile(numericFile, numericText);
    if (!namedText.isNull())
        writeFile(namedFile, namedText);

    bool flag = !byCurrPid;
    QCOMPARE(locker.locked(&flag), expected);
    QCOMPARE(flag, byCurrPid);
    // Stale files are left where they are.
    QCOMPARE(QFile::exists(namedFile), !namedText.isNull());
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
    QVERIFY(QFile::exists(numericFile));
    QVERIFY(QFile::exists(namedFile));

    QVERIFY(locker.unlock());
    QVERIFY(!QFile::exists(numericFile));
    QVERIFY(!QFile::exists(namedFile));
    QVERIFY(!locker.locked(&byCurrPid));
    QVERIFY(locker.unlock());
}

void TTYLockerTest::lockFailsWithoutTakingAnything_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("namedExists");

    QTest::newRow("named lock file exists") << device << true;
    QTest::newRow("missing node") << "/dev/ttyUSB99" << false;
    QTest::newRow("no name") << "" << false;
}

void TTYLockerTest::lockFailsWithoutTakingAnything()
{
    QFETCH(QString, name);
    QFETCH(bool, namedExists);
    if (namedExists)
        writeFile(namedFile, QStringLiteral("     1 0\n"));
    locker.setDeviceName(name);

    QVERIFY(!locker.lock());
    QVERIFY(!QFile::exists(numericFile));
    QCOMPARE(QFile::exists(namedFile), namedExists);
    QVERIFY(!QFile::exists(lockDir + QStringLiteral("/LCK..ttyUSB99")));
    QVERIFY(!QFile::exists(lockDir + QStringLiteral("/LCK..")));
}

void TTYLockerTest::unlockLeavesLiveForeignLock()
{
    // The numeric file belongs to a live process, the named one is stale.
    writeFile(numericFile, QStringLiteral("     1 0\n"));
    writeFile(namedFile, QStringLiteral("     %1 0\n").arg(goneProcess));
    QVERIFY(locker.unlock());
    QVERIFY(QFile::exists(numericFile));
    QVERIFY(!QFile::exists(namedFile));
}

QTEST_GUILESS_MAIN(TTYLockerTest)
#include "ttylocker_test.moc"
