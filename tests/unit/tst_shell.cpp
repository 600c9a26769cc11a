#include "app/environment.h"
#include "app/icon.h"
#include "app/settings.h"
#include "shell/messengerbridge.h"
#include "shell/messengerwindow.h"
#include "shell/originpolicy.h"

#include <QtTest>

using namespace velmo;

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void osReleaseMarker_data();
    void osReleaseMarker();
    void resizeEdges_data();
    void resizeEdges();
    void sameOrigin_data();
    void sameOrigin();
    void permissions_data();
    void permissions();
    void externalSchemes_data();
    void externalSchemes();
    void flagsDefault_data();
    void flagsDefault();
    void settings();
    void aboutText();
    void iconBesideTheExecutableComesFirst();
};

void TestShell::osReleaseMarker_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("velmoos");
    QTest::newRow("marker with a value") << QByteArray("NAME=VelmoOS\nVELMOOS_VERSION=3\n") << true;
    QTest::newRow("marker without a value") << QByteArray("VELMOOS_VERSION=\n") << true;
    QTest::newRow("marker on the last line without a line end") << QByteArray("ID=velmoos\nVELMOOS_VERSION=1") << true;
    QTest::newRow("undecodable bytes elsewhere") << QByteArray("NAME=\xff\xfe\nVELMOOS_VERSION=2\n") << true;
    QTest::newRow("leading blanks") << QByteArray("  VELMOOS_VERSION=1\n") << false;
    QTest::newRow("other capitals") << QByteArray("Velmoos_Version=1\n") << false;
    QTest::newRow("no equals sign") << QByteArray("VELMOOS_VERSION\n") << false;
    QTest::newRow("marker inside a value") << QByteArray("PRETTY_NAME=\"VELMOOS_VERSION=1\"\n") << false;
    QTest::newRow("Debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12\"\nID=debian\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TestShell::osReleaseMarker()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, velmoos);
    QCOMPARE(os_release_marks_velmoos(text), velmoos);
}

void TestShell::resizeEdges_data()
{
    QTest::addColumn<QString>("edge");
    QTest::addColumn<int>("edges");
    QTest::newRow("top-left") << "top-left" << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("bottom-right") << "bottom-right" << int(Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("left alone") << "left" << int(Qt::LeftEdge);
    QTest::newRow("doubled hyphen") << "top--left" << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("unknown part skipped") << "top-middle" << int(Qt::TopEdge);
    QTest::newRow("opposite edges together") << "top-bottom" << int(Qt::TopEdge | Qt::BottomEdge);
    QTest::newRow("repeated edge") << "right-right" << int(Qt::RightEdge);
    QTest::newRow("empty text") << "" << 0;
    QTest::newRow("no edge named") << "middle" << 0;
    QTest::newRow("capital letter") << "Top" << 0;
    QTest::newRow("blank around a part") << " top" << 0;
}

void TestShell::resizeEdges()
{
    QFETCH(QString, edge);
    QFETCH(int, edges);
    QCOMPARE(int(parse_resize_edges(edge)), edges);
}

void TestShell::sameOrigin_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("same page") << "https://velmoos.example/social.html" << "https://velmoos.example/social.html" << true;
    QTest::newRow("other path, same origin") << "https://velmoos.example/x?y#z" << "https://velmoos.example/social.html" << true;
    QTest::newRow("explicit default https port") << "https://velmoos.example:443/" << "https://velmoos.example/social.html" << true;
    QTest::newRow("explicit default http port") << "http://127.0.0.1:80/a" << "http://127.0.0.1/b" << true;
    QTest::newRow("host in capitals") << "https://VELMOOS.example/" << "https://velmoos.example/" << true;
    QTest::newRow("other port") << "https://velmoos.example:8443/" << "https://velmoos.example/" << false;
    QTest::newRow("other scheme") << "http://velmoos.example/" << "https://velmoos.example/" << false;
    QTest::newRow("other host") << "https://evil.example/" << "https://velmoos.example/" << false;
    QTest::newRow("subdomain") << "https://a.velmoos.example/" << "https://velmoos.example/" << false;
    QTest::newRow("same file") << "file:///srv/demo/index.html#top" << "file:///srv/demo/index.html" << true;
    QTest::newRow("other file") << "file:///srv/demo/other.html" << "file:///srv/demo/index.html" << false;
    QTest::newRow("empty address") << "" << "https://velmoos.example/" << false;
    QTest::newRow("about:blank") << "about:blank" << "https://velmoos.example/" << false;
}

void TestShell::sameOrigin()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(same_origin(QUrl(a), QUrl(b)), same);
}

void TestShell::permissions_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<int>("feature");
    QTest::addColumn<bool>("granted");
    const QString own = QStringLiteral("https://velmoos.example/");
    QTest::newRow("microphone, own origin") << own << int(QWebEnginePage::MediaAudioCapture) << true;
    QTest::newRow("microphone and camera, own origin") << own << int(QWebEnginePage::MediaAudioVideoCapture) << true;
    QTest::newRow("microphone, explicit default port") << "https://velmoos.example:443" << int(QWebEnginePage::MediaAudioCapture) << true;
    QTest::newRow("microphone, other origin") << "https://evil.example/" << int(QWebEnginePage::MediaAudioCapture) << false;
    QTest::newRow("microphone, other port") << "https://velmoos.example:444/" << int(QWebEnginePage::MediaAudioCapture) << false;
    QTest::newRow("camera alone") << own << int(QWebEnginePage::MediaVideoCapture) << false;
    QTest::newRow("screen capture") << own << int(QWebEnginePage::DesktopVideoCapture) << false;
    QTest::newRow("screen with sound") << own << int(QWebEnginePage::DesktopAudioVideoCapture) << false;
    QTest::newRow("location") << own << int(QWebEnginePage::Geolocation) << false;
    QTest::newRow("notifications") << own << int(QWebEnginePage::Notifications) << false;
    QTest::newRow("pointer lock") << own << int(QWebEnginePage::MouseLock) << false;
}

void TestShell::permissions()
{
    QFETCH(QString, origin);
    QFETCH(int, feature);
    QFETCH(bool, granted);
    QCOMPARE(permission_granted(QUrl(origin), QWebEnginePage::Feature(feature),
                                QUrl(QStringLiteral("https://velmoos.example/social.html"))),
             granted);
}

void TestShell::externalSchemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://steamcommunity.example/openid/login" << true;
    QTest::newRow("http") << "http://example.org/" << true;
    QTest::newRow("mailto") << "mailto:someone@example.org" << true;
    QTest::newRow("file") << "file:///usr/bin/xterm" << false;
    QTest::newRow("custom handler") << "steam://run/440" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,hi" << false;
}

void TestShell::externalSchemes()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(may_open_externally(QUrl(url)), allowed);
}

void TestShell::flagsDefault_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset gets the default") << false << QByteArray() << QByteArray("--disable-gpu-sandbox --no-sandbox");
    QTest::newRow("a value is kept") << true << QByteArray("--js-flags=--expose-gc") << QByteArray("--js-flags=--expose-gc");
    QTest::newRow("an empty value is kept") << true << QByteArray() << QByteArray();
}

void TestShell::flagsDefault()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool was_set = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    if (present)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", before);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    apply_webengine_flags_default();
    QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"));
    QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), after);
    if (was_set)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

void TestShell::settings()
{
    QCOMPARE(http_user_agent(), QStringLiteral("VelmoMessenger/1.1"));
    QCOMPARE(QString::fromUtf8(WEBENGINE_USER_AGENT), QStringLiteral("VelmoOS-Messenger/1.0"));
    QCOMPARE(VERSION_CHECK_URL(), QStringLiteral("https://velmoos.example/apps/velmo-messenger-version-linux.json"));
}

void TestShell::aboutText()
{
    const QString text = MessengerWindow::_about_text();
    QCOMPARE(text, QStringLiteral("<h3>Velmo Messenger 1.1</h3>"
                                  "<p>Messagerie VelmoID — amis, discussions, appels vocaux.</p>"
                                  "<p><a href=\"https://velmoos.example\">velmoos.example</a></p>"
                                  "<p style=\"color:#888;font-size:11px;\">VelmoOS — Distribution Linux gaming</p>"));
}

void TestShell::iconBesideTheExecutableComesFirst()
{
    const QStringList candidates = ICON_CANDIDATES();
    QCOMPARE(candidates, QStringList({QCoreApplication::applicationDirPath() + QStringLiteral("/icon.png"),
                                      QStringLiteral("/usr/share/icons/hicolor/256x256/apps/velmo-messenger.png")}));
    const QString beside = candidates.first();
    QVERIFY2(!QFile::exists(beside), "the test directory must start without an icon");
    const QString fallback = QFile::exists(candidates.last()) ? candidates.last() : QString();
    QCOMPARE(find_icon(), fallback);
    {
        QFile icon(beside);
        QVERIFY(icon.open(QIODevice::WriteOnly));
    }
    QCOMPARE(find_icon(), beside);
    QFile::remove(beside);
    QCOMPARE(find_icon(), fallback);
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
