// "Create Port" of the port-selection dialog opens the network printer tools
// dialog, inside the network rig and under umockdev like every test that
// opens the port dialog.
#include "mocktestbed.h"
#include "selectport.h"
#include "tcp.h"
#include "testsupport.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using testsupport::entriesOf;

class CreatePortTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachPressOpensAFurtherToolsDialog();

private:
    // Presses "Create Port"; the tools dialog it runs modally is closed once
    // it lists a printer. Gives that dialog.
    Tcp *pressCreatePort(SelectPort *dialog);

    QTemporaryDir standIns;
};

void CreatePortTest::initTestCase()
{
    QVERIFY2(testsupport::inOwnNetworkNamespace(),
             "refusing to run: the port dialog broadcasts; run inside the network rig (netrig.sh)");
    QVERIFY2(testsupport::underUdevMock(),
             "refusing to run: the port dialog reads udev; run under umockdev-wrapper");
    QVERIFY(testsupport::writeFile(
        standIns.filePath(QStringLiteral("dmesg")),
        "#!/bin/sh\necho '[    1.400000] lp0: using parport0 (interrupt-driven).'\n", true));
    qputenv("PATH", standIns.path().toUtf8() + ':' + qgetenv("PATH"));
}

Tcp *CreatePortTest::pressCreatePort(SelectPort *dialog)
{
    QPointer<Tcp> tools;
    bool listed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&]() {
        auto *modal = qobject_cast<Tcp *>(QApplication::activeModalWidget());
        if (!modal)
            return;
        tools = modal;
        if (modal->findChild<QComboBox *>(QStringLiteral("ip_address"))->count() == 0)
            return;
        listed = true;
        poll.stop();
        modal->reject();
    });
    poll.start(20);
    QPushButton *createPort = dialog->findChild<QPushButton *>(QStringLiteral("pushButton"));
    // The dialog opens when the button goes down and runs until it closes.
    QTest::mousePress(createPort, Qt::LeftButton);
    QTest::mouseRelease(createPort, Qt::LeftButton);
    if (!listed)
        qWarning("the tools dialog listed no printer");
    return tools;
}

void CreatePortTest::eachPressOpensAFurtherToolsDialog()
{
    MockTestbed testbed;
    SelectPort dialog;
    dialog.show();
    QListWidget *ports = dialog.findChild<QListWidget *>(QStringLiteral("listwidgetport"));
    const QStringList entries{"parallel:/dev/lp0", "socket://203.0.113.10"};
    QTRY_COMPARE(entriesOf(ports), entries);

    QPointer<Tcp> first = pressCreatePort(&dialog);
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QStringLiteral("TCP/IP Settings"));
    QCOMPARE(first->findChild<QComboBox *>(QStringLiteral("ip_address"))->currentText(),
             QStringLiteral("203.0.113.10"));
    QVERIFY(!first->isVisible());
    QVERIFY(dialog.isVisible());

    QPointer<Tcp> second = pressCreatePort(&dialog);
    QVERIFY(second);
    QVERIFY(second != first);
    // The first one still exists; the port list got nothing from either.
    QVERIFY(first);
    QTest::qWait(300);
    QCOMPARE(entriesOf(ports), entries);

    delete first.data();
    delete second.data();
}

QTEST_MAIN(CreatePortTest)
#include "tst_createport.moc"
