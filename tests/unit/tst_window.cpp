#include "shell/windowdrag.h"

#include <QtTest>

using namespace velmo;

class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragDistance_data();
    void dragDistance();
};

void TestWindow::dragDistance_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("now");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("drag");
    QTest::newRow("the pointer has not moved") << QPoint(100, 20) << QPoint(100, 20) << 10 << false;
    QTest::newRow("a wobble of a click stays a click") << QPoint(100, 20) << QPoint(103, 22) << 10 << false;
    QTest::newRow("just short of the distance") << QPoint(100, 20) << QPoint(95, 16) << 10 << false;
    QTest::newRow("exactly the distance sideways") << QPoint(100, 20) << QPoint(110, 20) << 10 << true;
    QTest::newRow("the distance split over both axes") << QPoint(100, 20) << QPoint(94, 24) << 10 << true;
    QTest::newRow("far up and to the left") << QPoint(100, 20) << QPoint(-20, -70) << 10 << true;
    QTest::newRow("a larger platform distance") << QPoint(100, 20) << QPoint(110, 20) << 20 << false;
}

void TestWindow::dragDistance()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, now);
    QFETCH(int, distance);
    QFETCH(bool, drag);
    QCOMPARE(past_drag_distance(press, now, distance), drag);
}

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_window.moc"
