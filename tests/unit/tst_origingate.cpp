/*
 * Feeds OriginGate scripted sequences of engine events and checks, after each event, whether the
 * gate reports open. apply turns one text event into the matching call on the gate. gate_data
 * lists each sequence with a string of one 'o' or 'c' per event. gate replays the events on a
 * fresh gate built for HOME, collects is_open after each one, and compares the result with the
 * expected string. The cases cover main-frame and subframe navigations, stale load ends, downloads
 * that never commit, and commits back to the home origin.
 */
#include "shell/origingate.h"

#include <QtTest>

using namespace velmo;

namespace {

// The gate's home page. Its scheme, host and port set the origin the rows compare against.
const QUrl HOME(QStringLiteral("https://messenger.velmoos.example/app"));

// One event of the engine, as the page reports it:
//   "go <url>"        the main frame accepts a navigation
//   "go-frame <url>"  a frame inside the page accepts one
//   "start"           a load starts
//   "address <url>"   the main frame's address changes (a page committed)
//   "end"             a load ends, whether it succeeded or not
void apply(OriginGate &gate, const QString &event)
{
    const QString verb = event.section(QLatin1Char(' '), 0, 0);
    const QUrl url(event.section(QLatin1Char(' '), 1));
    if (verb == QLatin1String("go"))
        gate.navigation_accepted(url, true);
    else if (verb == QLatin1String("go-frame"))
        gate.navigation_accepted(url, false);
    else if (verb == QLatin1String("start"))
        gate.load_started();
    else if (verb == QLatin1String("address"))
        gate.url_changed(url);
    else if (verb == QLatin1String("end"))
        gate.load_finished();
    else
        QFAIL(qPrintable(QStringLiteral("unknown event: ") + event));
}

} // namespace

class TestOriginGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gate_data();
    void gate();
};

void TestOriginGate::gate_data()
{
    // Each event, and whether the gate is open right after it ('o') or closed ('c').
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("states");
    const QString other = QStringLiteral("https://autre.example/page");
    const QString home = HOME.toString();
    const QString elsewhere_at_home = QStringLiteral("https://messenger.velmoos.example/settings");

    QTest::newRow("open on the messenger's first page")
            << QStringList{"go " + home, "start", "address " + home, "end"} << "oooo";
    QTest::newRow("closed as soon as a navigation to another origin is accepted, before the address changes")
            << QStringList{"address " + home, "go " + other} << "oc";
    QTest::newRow("stays closed while the other origin's page loads and after")
            << QStringList{"address " + home, "go " + other, "start", "address " + other, "end"} << "occcc";
    // The "end" belongs to the load started before the navigation was accepted, so it must not
    // reopen the gate.
    QTest::newRow("a stale load end while that navigation is pending keeps it closed")
            << QStringList{"address " + home, "start", "go " + other, "end", "start"} << "ooccc";
    QTest::newRow("a stale load end, then the other origin commits: still closed")
            << QStringList{"address " + home, "go " + other, "end", "start", "address " + other, "end"}
            << "occccc";
    QTest::newRow("reopened when the messenger's address commits again")
            << QStringList{"address " + home, "go " + other, "start", "address " + other, "end",
                           "go " + home, "start", "address " + home, "end"}
            << "occccccoo";
    // A start and an end with no address change mean the navigation never committed, as with a
    // download, so the end reopens the gate.
    QTest::newRow("reopened when the navigation never left (download)")
            << QStringList{"address " + home, "go " + other, "start", "end"} << "occo";
    // Two ends: the first is stale and keeps the gate closed; the second ends the pending
    // navigation's own load and reopens it.
    QTest::newRow("a stale load end, then the download's own end: reopened")
            << QStringList{"address " + home, "go " + other, "end", "start", "end"} << "occco";
    QTest::newRow("a move within the messenger's page while another origin is pending keeps it closed")
            << QStringList{"address " + home, "go " + other, "address " + home + "#chat"} << "occ";
    // The later same-origin navigation replaces the pending one, yet the gate opens only when that
    // address commits.
    QTest::newRow("a navigation back to the messenger before the other origin commits reopens on its commit")
            << QStringList{"address " + home, "go " + other, "go " + elsewhere_at_home, "start",
                           "address " + elsewhere_at_home}
            << "occco";
    QTest::newRow("same-origin navigations never close it")
            << QStringList{"address " + home, "go " + elsewhere_at_home, "start", "address " + elsewhere_at_home,
                           "end", "go " + home + "?x=1", "end"}
            << "ooooooo";
    QTest::newRow("subframe navigations don't count")
            << QStringList{"address " + home, "go-frame " + other, "start", "end"} << "oooo";
    // Starting at another origin's address, the gate is closed from the first event on, and a
    // subframe navigation to home doesn't open it.
    QTest::newRow("another origin's page stays closed when it navigates within its origin or fails a download")
            << QStringList{"address " + other, "go " + other + "?2", "start", "end", "go-frame " + home} << "ccccc";
    // http on the same host differs from HOME's https, so it counts as another origin.
    QTest::newRow("a scheme of its own is another origin")
            << QStringList{"address " + home, "go http://messenger.velmoos.example/app"} << "oc";
}

void TestOriginGate::gate()
{
    QFETCH(QStringList, events);
    QFETCH(QString, states);
    // Differing counts mean the row itself is malformed.
    QCOMPARE(events.size(), states.size());
    OriginGate gate(HOME);
    QString seen;
    for (const QString &event : events) {
        apply(gate, event);
        seen += gate.is_open() ? QLatin1Char('o') : QLatin1Char('c');
    }
    QCOMPARE(seen, states);
}

QTEST_GUILESS_MAIN(TestOriginGate)
#include "tst_origingate.moc"
