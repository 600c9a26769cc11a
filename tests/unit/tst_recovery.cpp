/*
 * Table-driven QtTest checks of the load-recovery rules and of the failure view that shows them.
 * Three pure LoadRecovery functions are each fed a _data() table: the wait between retries, the
 * count of renderer ends that stops reloading, and the address to try again. The widget tests find
 * the view's label and button by object name or type. They drive the view through its countdown,
 * connecting and stopped states and check its French texts, the button's enabled state and the
 * retryRequested signal.
 */
#include "shell/loadfailureview.h"
#include "shell/loadrecovery.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velmo;

class TestRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void retryDelays_data();
    void retryDelays();
    void rendererEnds_data();
    void rendererEnds();
    void retryAddress_data();
    void retryAddress();
    void viewTexts();
    void buttonAsksForAnotherTry();
};

void TestRecovery::retryDelays_data()
{
    // Each row gives a delay and the one expected after it: the value doubles and is capped at
    // 60000 ms, and a delay of 0 restarts at 1000 ms. For example, 32000 doubled would be 64000,
    // so the cap gives 60000.
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("next");
    QTest::newRow("one second becomes two") << 1000 << 2000;
    QTest::newRow("eight seconds become sixteen") << 8000 << 16000;
    QTest::newRow("thirty-two seconds are capped at a minute") << 32000 << 60000;
    QTest::newRow("a minute stays a minute") << 60000 << 60000;
    QTest::newRow("no delay starts at one second") << 0 << 1000;
}

void TestRecovery::retryDelays()
{
    QFETCH(int, delay);
    QFETCH(int, next);
    QCOMPARE(LoadRecovery::next_retry_delay(delay), next);
}

void TestRecovery::rendererEnds_data()
{
    // Times are in milliseconds. The rows describe a five-minute window that counts only ends
    // strictly younger than five minutes, the new end included, and reports the limit at three.
    // With earlier {0, 2 min} and now 5 min, the end at 0 is exactly five minutes old and is
    // dropped, leaving 2. With {0, 10 min} at 20 min both earlier ends go, leaving only the new
    // one.
    constexpr qint64 MINUTE = 60 * 1000;
    QTest::addColumn<QList<qint64>>("earlier");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<int>("kept");
    QTest::newRow("a first end is reloaded") << QList<qint64>{} << qint64(0) << false << 1;
    QTest::newRow("a second end is reloaded") << QList<qint64>{0} << MINUTE << false << 2;
    QTest::newRow("a third end within five minutes stops") << QList<qint64>{0, MINUTE} << 4 * MINUTE << true << 3;
    QTest::newRow("three ends in quick succession stop") << QList<qint64>{0, 1000} << qint64(2000) << true << 3;
    QTest::newRow("an end five minutes old no longer counts")
        << QList<qint64>{0, 2 * MINUTE} << 5 * MINUTE << false << 2;
    QTest::newRow("ends spread over a long session never stop")
        << QList<qint64>{0, 10 * MINUTE} << 20 * MINUTE << false << 1;
}

void TestRecovery::rendererEnds()
{
    QFETCH(QList<qint64>, earlier);
    QFETCH(qint64, now);
    QFETCH(bool, limit);
    QFETCH(int, kept);
    // record_renderer_end edits the list in place. Every row expects it to end with the end just
    // recorded, preceded only by the ends still counted.
    QCOMPARE(LoadRecovery::record_renderer_end(earlier, now), limit);
    QCOMPARE(earlier.size(), kept);
    QCOMPARE(earlier.last(), now);
}

void TestRecovery::retryAddress_data()
{
    QTest::addColumn<QUrl>("failed");
    QTest::addColumn<QUrl>("expected");
    // The rows expect the failed address to be kept when it has the same scheme and host as the
    // home address, and the home address otherwise, including for an empty QUrl.
    const QUrl home(QStringLiteral("https://velmo.example/app"));
    QTest::newRow("the messenger's own address is tried again") << home << home;
    QTest::newRow("a page of the messenger the user was on is tried again")
        << QUrl(QStringLiteral("https://velmo.example/channels/42")) << QUrl(QStringLiteral("https://velmo.example/channels/42"));
    QTest::newRow("a dead address of another site gives way to the messenger's")
        << QUrl(QStringLiteral("http://127.0.0.1:9/gone")) << home;
    QTest::newRow("the same host over another scheme is another site")
        << QUrl(QStringLiteral("http://velmo.example/app")) << home;
    QTest::newRow("no address at all gives the messenger's") << QUrl() << home;
}

void TestRecovery::retryAddress()
{
    QFETCH(QUrl, failed);
    QFETCH(QUrl, expected);
    QCOMPARE(LoadRecovery::retry_address(failed, QUrl(QStringLiteral("https://velmo.example/app"))), expected);
}

void TestRecovery::viewTexts()
{
    LoadFailureView view;
    auto *message = view.findChild<QLabel *>(QStringLiteral("message"));
    auto *action = view.findChild<QPushButton *>(QStringLiteral("action"));
    QVERIFY(message);
    QVERIFY(action);
    view.show_countdown(8);
    QCOMPARE(message->text(), QStringLiteral("Connexion impossible — nouvel essai dans 8 s"));
    QCOMPARE(action->text(), QStringLiteral("Réessayer"));
    view.show_countdown(7);
    QCOMPARE(message->text(), QStringLiteral("Connexion impossible — nouvel essai dans 7 s"));
    view.show_connecting();
    QCOMPARE(message->text(), QStringLiteral("Connexion en cours..."));
    QVERIFY(!action->isEnabled());
    view.show_stopped();
    QCOMPARE(message->text(), QStringLiteral("La page s'est arrêtée plusieurs fois de suite."));
    QCOMPARE(action->text(), QStringLiteral("Recharger"));
}

void TestRecovery::buttonAsksForAnotherTry()
{
    LoadFailureView view;
    QSignalSpy asked(&view, &LoadFailureView::retryRequested);
    auto *button = view.findChild<QPushButton *>();
    QVERIFY(button);

    // While a load is under way the button waits.
    view.show_connecting();
    QVERIFY(!button->isEnabled());
    view.show_countdown(4);
    QTest::mouseClick(button, Qt::LeftButton);
    view.show_stopped();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(asked.count(), 2);
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
