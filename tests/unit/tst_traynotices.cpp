#include "shell/traynotices.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace velmo;

// The tray's part in the routing of notice clicks. The notification server's part is
// proved end to end (tests/e2e/test_login.py, test_update_portable.py).
class TestTrayNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void trayClicks_data();
    void trayClicks();
};

void TestTrayNotices::initTestCase()
{
    // No session bus at all: no notification server, and nothing of the machine's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmo-test-bus");
}

void TestTrayNotices::trayClicks_data()
{
    QTest::addColumn<bool>("through_server");
    QTest::addColumn<int>("clicks");
    QTest::newRow("a tray showing its own messages reports clicks on them") << false << 1;
    QTest::newRow("a tray on D-Bus only repeats the server's clicks, which come from the server")
            << true << 0;
}

void TestTrayNotices::trayClicks()
{
    QFETCH(bool, through_server);
    QFETCH(int, clicks);
    QObject owner;
    QSystemTrayIcon tray;
    auto *notices = new TrayNotices(&owner);
    QSignalSpy clicked(notices, &TrayNotices::clicked);
    QSignalSpy kind_clicked(notices, &TrayNotices::noticeClicked);

    notices->set_tray(&tray, through_server);
    notices->show(QStringLiteral("Velmo Messenger"), QStringLiteral("Bonjour"), 1000, NoticeKind::UpdateOffer);
    Q_EMIT tray.messageClicked();
    // The tray's messages keep the one routing for every click: it cannot tell which.
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(kind_clicked.count(), 0);
}

QTEST_MAIN(TestTrayNotices)
#include "tst_traynotices.moc"
