/*
 * Data-driven tests of two helpers: past_drag_distance, which decides whether a pointer move since
 * a press has become a drag, and tray_click_action, which decides whether a tray click hides the
 * window from whether the platform reports minimising and the window's shown, minimised and active
 * states.
 */
#include "shell/windowdrag.h"
#include "shell/windowsystem.h"

#include <QtTest>

using namespace velmo;

class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragDistance_data();
    void dragDistance();
    void trayClick_data();
    void trayClick();
};

void TestWindow::dragDistance_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("now");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("drag");
    QTest::newRow("the pointer has not moved") << QPoint(100, 20) << QPoint(100, 20) << 10 << false;
    // The move of (3, 2) adds up to 5, well under 10.
    QTest::newRow("a wobble of a click stays a click") << QPoint(100, 20) << QPoint(103, 22) << 10 << false;
    // The move of (-5, -4) adds up to 9, one short.
    QTest::newRow("just short of the distance") << QPoint(100, 20) << QPoint(95, 16) << 10 << false;
    // Reaching the distance exactly counts as a drag, so the comparison is at-or-above.
    QTest::newRow("exactly the distance sideways") << QPoint(100, 20) << QPoint(110, 20) << 10 << true;
    // |-6| + |4| = 10 reaches the distance while the straight-line length is only about 7.2, so
    // these rows pin the measure to the sum of both axes.
    QTest::newRow("the distance split over both axes") << QPoint(100, 20) << QPoint(94, 24) << 10 << true;
    QTest::newRow("far up and to the left") << QPoint(100, 20) << QPoint(-20, -70) << 10 << true;
    // The same 10 pixel move falls short when the platform's distance is 20.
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

void TestWindow::trayClick_data()
{
    QTest::addColumn<bool>("reports_minimised");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hides");
    // X11 and Windows: exactly as ever, shown and not minimised hides.
    QTest::newRow("X11: the active window hides") << true << true << false << true << true;
    QTest::newRow("X11: a shown window behind another hides") << true << true << false << false << true;
    QTest::newRow("X11: a minimised window comes back") << true << true << true << false << false;
    QTest::newRow("X11: a hidden window comes back") << true << false << false << false << false;
    // Wayland: minimised windows look shown, so only the active one hides.
    QTest::newRow("Wayland: the active window hides") << false << true << false << true << true;
    QTest::newRow("Wayland: a window shown but not active comes forward") << false << true << false << false << false;
    QTest::newRow("Wayland: a hidden window comes back") << false << false << false << false << false;
    // A window flagged minimised comes back even where the platform does not report it.
    QTest::newRow("Wayland: a window known minimised comes back") << false << true << true << false << false;
}

void TestWindow::trayClick()
{
    QFETCH(bool, reports_minimised);
    QFETCH(bool, visible);
    QFETCH(bool, minimised);
    QFETCH(bool, active);
    QFETCH(bool, hides);
    // Only Hide is singled out; any other TrayClick value counts as not hiding.
    QCOMPARE(tray_click_action(reports_minimised, visible, minimised, active) == TrayClick::Hide, hides);
}

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_window.moc"
