/*
 * Table-driven checks of the shell's helper functions and fixed values: the os-release marker,
 * resize-edge parsing, origin comparison, the permission and external-scheme rules, the plan for
 * launching the web engine, the dictionaries and icon lookups, flag splitting, and the version
 * strings and about text. Each _data() table is paired with a test that fetches its columns and
 * calls one function, so a new case is added as a row. The dictionaries and icon tests create and
 * remove real files.
 */
#include "foundation/environment.h"
#include "foundation/icon.h"
#include "foundation/settings.h"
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
    void engineLaunch_data();
    void engineLaunch();
    void dictionariesFolder_data();
    void dictionariesFolder();
    void engineFlagsSplit_data();
    void engineFlagsSplit();
    void settings();
    void aboutText();
    void iconBesideTheExecutableComesFirst();
};

void TestShell::osReleaseMarker_data()
{
    // The marker counts only as a whole line that starts exactly with VELMOOS_VERSION= in
    // capitals. Its value may be empty, the last line needs no line end, and bytes that are not
    // valid text on other lines do not stop the search. Leading blanks, other capitals, a missing
    // equals sign, or the text inside another value all give false.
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
    // The text is split on hyphens. Empty parts from a doubled hyphen and unknown words are
    // skipped, repeated edges merge in the flag set, and opposite edges may combine. Matching is
    // exact, so a capital letter or a blank makes a part unknown, and text with no known part
    // gives 0.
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
    // Only the microphone, alone or with the camera, is granted, and only to the page's own
    // origin. The camera alone, screen capture, location, notifications and pointer lock are
    // refused even there.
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
    // The page address is passed last. The requesting origin must match the page's origin, so port
    // 444 fails while an explicit 443 passes.
    QCOMPARE(permission_granted(QUrl(origin), QWebEnginePage::Feature(feature),
                                QUrl(QStringLiteral("https://velmoos.example/social.html"))),
             granted);
}

void TestShell::externalSchemes_data()
{
    // http, https and mailto may be handed to the desktop; file, custom handlers, javascript and
    // data are refused.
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

void TestShell::engineLaunch_data()
{
    // The columns are the program's arguments, whether the engine's flag variable is set and its
    // value, whether Qt 6 is in use, and whether the default gpu and sandbox flags apply. They are
    // followed by the expected argument list, whether the variable is written, and its expected
    // value.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<bool>("qt6");
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QStringList>("planned");
    QTest::addColumn<bool>("setsVariable");
    QTest::addColumn<QByteArray>("engineVariable");

    const QString pace_off = QStringLiteral("--disable-features=IntensiveWakeUpThrottling");
    const QString foreground = QStringLiteral("--disable-renderer-backgrounding");
    const QString app = QStringLiteral("velmo-messenger");
    const QString min = QStringLiteral("--minimized");
    const QString marker = QStringLiteral("--webEngineArgs");
    const QString gpu = QStringLiteral("--disable-gpu-sandbox");
    const QString sandbox = QStringLiteral("--no-sandbox");
    const QString french = QStringLiteral("--lang=fr");

    // On Qt 6 our flags go after the --webEngineArgs marker, which is appended when absent. They
    // come in this order: the language, the default gpu and sandbox flags, then the pace flags
    // that stop throttling and backgrounding. On Qt 5.15 the language and default go right after
    // the program name, and the pace goes at the end.
    QTest::newRow("unset on Qt 6: the default and the pace follow the engine's marker")
        << QStringList{app, min} << false << QByteArray() << true << true
        << QStringList{app, min, marker, french, gpu, sandbox, pace_off, foreground} << false << QByteArray();
    QTest::newRow("unset on Qt 5.15: the default comes first, every argument reaches the engine")
        << QStringList{app, min} << false << QByteArray() << false << true
        << QStringList{app, french, gpu, sandbox, min, pace_off, foreground} << false << QByteArray();
    // When the user already gave the marker, our flags follow it directly. The user's own
    // --disable-features list is then repeated at the end with IntensiveWakeUpThrottling appended,
    // since the engine keeps only the last list.
    QTest::newRow("the user's own engine arguments follow the default and keep their features")
        << QStringList{app, marker, QStringLiteral("--disable-features=Foo,Bar"), sandbox} << false << QByteArray()
        << true << true
        << QStringList{app, marker, french, gpu, sandbox, QStringLiteral("--disable-features=Foo,Bar"), sandbox,
                       QStringLiteral("--disable-features=Foo,Bar,IntensiveWakeUpThrottling"), foreground}
        << false << QByteArray();
    // A single leading hyphen is also recognised, and only the last list, here B, is merged with
    // ours. Without the default, only the language is added at the front.
    QTest::newRow("the last of several feature lists is the one the engine keeps")
        << QStringList{app, QStringLiteral("--disable-features=A"), QStringLiteral("-disable-features=B")}
        << false << QByteArray() << false << false
        << QStringList{app, french, QStringLiteral("--disable-features=A"), QStringLiteral("-disable-features=B"),
                       QStringLiteral("--disable-features=B,IntensiveWakeUpThrottling"), foreground}
        << false << QByteArray();
    QTest::newRow("on Windows there is no default, only the pace")
        << QStringList{app} << false << QByteArray() << true << false
        << QStringList{app, marker, french, pace_off, foreground} << false << QByteArray();
    QTest::newRow("a language of the user's own comes after ours, so the engine takes theirs")
        << QStringList{app, marker, QStringLiteral("--lang=de")} << false << QByteArray() << true << true
        << QStringList{app, marker, french, gpu, sandbox, QStringLiteral("--lang=de"), pace_off, foreground}
        << false << QByteArray();
    // When the variable is present, the arguments are left alone and the variable is rewritten as
    // the language, then the user's value unchanged, then the pace flags. The default gpu and
    // sandbox flags are not added even when allowed, as the empty-value row also shows.
    QTest::newRow("a value set is read by the engine with the pace added; the arguments stay")
        << QStringList{app, min} << true << QByteArray("--no-sandbox --js-flags=--expose-gc") << true << true
        << QStringList{app, min} << true
        << QByteArray("--lang=fr --no-sandbox --js-flags=--expose-gc --disable-features=IntensiveWakeUpThrottling "
                      "--disable-renderer-backgrounding");
    // The merged list drops the empty item left by the trailing comma, so Foo, becomes
    // Foo,IntensiveWakeUpThrottling, while --enable-features passes through untouched.
    QTest::newRow("the user's disabled and enabled features are kept")
        << QStringList{app} << true << QByteArray("--disable-features=Foo, --enable-features=Baz") << false << true
        << QStringList{app} << true
        << QByteArray("--lang=fr --disable-features=Foo, --enable-features=Baz "
                      "--disable-features=Foo,IntensiveWakeUpThrottling --disable-renderer-backgrounding");
    QTest::newRow("an empty value gets no default, only the language and the pace")
        << QStringList{app} << true << QByteArray() << true << true << QStringList{app} << true
        << QByteArray("--lang=fr --disable-features=IntensiveWakeUpThrottling --disable-renderer-backgrounding");
    QTest::newRow("a language in the user's value comes after ours")
        << QStringList{app} << true << QByteArray("--lang=de") << true << true << QStringList{app} << true
        << QByteArray("--lang=fr --lang=de --disable-features=IntensiveWakeUpThrottling "
                      "--disable-renderer-backgrounding");
    // An unclosed quote gets a closing one, so the pace flags are not swallowed into the user's
    // value.
    QTest::newRow("a quote left open is closed before the pace")
        << QStringList{app} << true << QByteArray("--user-agent=\"a b") << true << true << QStringList{app} << true
        << QByteArray("--lang=fr --user-agent=\"a b\" --disable-features=IntensiveWakeUpThrottling "
                      "--disable-renderer-backgrounding");
}

void TestShell::engineLaunch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, present);
    QFETCH(QByteArray, variable);
    QFETCH(bool, qt6);
    QFETCH(bool, withDefault);
    QFETCH(QStringList, planned);
    QFETCH(bool, setsVariable);
    QFETCH(QByteArray, engineVariable);
    const EngineLaunch launch = plan_engine_launch(arguments, present, variable, qt6, withDefault);
    QCOMPARE(launch.arguments, planned);
    QCOMPARE(launch.sets_variable, setsVariable);
    QCOMPARE(launch.variable, engineVariable);
}

void TestShell::dictionariesFolder_data()
{
    // Paths are relative to a temporary root whose bin folder plays the program's folder. The
    // lookup tries bin/qtwebengine_dictionaries first, then
    // share/velmo-messenger/qtwebengine_dictionaries, and accepts a folder only if it holds a
    // fr.bdic file.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");
    const QString beside = QStringLiteral("bin/qtwebengine_dictionaries");
    const QString installed = QStringLiteral("share/velmo-messenger/qtwebengine_dictionaries");
    QTest::newRow("none anywhere: no spell-checking") << QStringList{} << QString();
    QTest::newRow("beside the program (the build tree)") << QStringList{beside + QStringLiteral("/fr.bdic")} << beside;
    QTest::newRow("in the installed layout") << QStringList{installed + QStringLiteral("/fr.bdic")} << installed;
    QTest::newRow("beside the program comes first")
        << QStringList{beside + QStringLiteral("/fr.bdic"), installed + QStringLiteral("/fr.bdic")} << beside;
    QTest::newRow("a folder holding only another language does not count")
        << QStringList{beside + QStringLiteral("/de-DE.bdic"), installed + QStringLiteral("/fr.bdic")} << installed;
    QTest::newRow("a folder named fr.bdic is no dictionary")
        << QStringList{installed + QStringLiteral("/fr.bdic/")} << QString();
}

void TestShell::dictionariesFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("bin"))));
    for (const QString &file : files) {
        // A trailing slash marks an entry to create as a directory; it is used to check that a
        // folder named fr.bdic does not count.
        if (file.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(root.filePath(file)));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(root.filePath(file)).path()));
        QFile bdic(root.filePath(file));
        // An empty file is enough, since the rows expect the lookup to test only that the file
        // exists.
        QVERIFY(bdic.open(QIODevice::WriteOnly));
    }
    // The expected result is the absolute folder under the temporary root, or an empty string when
    // no folder qualifies.
    QCOMPARE(find_dictionaries(root.filePath(QStringLiteral("bin"))),
             found.isEmpty() ? QString() : root.filePath(found));
}

void TestShell::engineFlagsSplit_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("split");
    // Blanks separate flags, and runs of blanks collapse. Double quotes group a blank into one
    // flag and are removed, so an empty pair yields an empty string entry.
    QTest::newRow("spaces separate, runs of them too") << QStringLiteral("  --a  --b=1 ")
                                                       << QStringList{QStringLiteral("--a"), QStringLiteral("--b=1")};
    QTest::newRow("quotes group and are dropped") << QStringLiteral("--ua=\"x y\" \"\" --c")
        << QStringList{QStringLiteral("--ua=x y"), QString(), QStringLiteral("--c")};
}

void TestShell::engineFlagsSplit()
{
    QFETCH(QString, flags);
    QFETCH(QStringList, split);
    QCOMPARE(split_engine_flags(flags), split);
}

void TestShell::settings()
{
    // The user agent for the program's own HTTP requests differs from the one given to the web
    // engine, and the version check asks for the Linux JSON file.
    QCOMPARE(http_user_agent(), QStringLiteral("VelmoMessenger/1.1"));
    QCOMPARE(QString::fromUtf8(WEBENGINE_USER_AGENT), QStringLiteral("VelmoOS-Messenger/1.0"));
    QCOMPARE(VERSION_CHECK_URL(), QStringLiteral("https://velmoos.example/apps/velmo-messenger-version-linux.json"));
}

void TestShell::aboutText()
{
    // The about text is compared as exact HTML, so any change to its wording, markup or styling
    // must be mirrored here.
    const QString text = MessengerWindow::about_text();
    QCOMPARE(text, QStringLiteral("<h3>Velmo Messenger 1.1</h3>"
                                  "<p>Messagerie VelmoID — amis, discussions, appels vocaux.</p>"
                                  "<p><a href=\"https://velmoos.example\">velmoos.example</a></p>"
                                  "<p style=\"color:#888;font-size:11px;\">VelmoOS — Distribution Linux gaming</p>"));
}

void TestShell::iconBesideTheExecutableComesFirst()
{
    // The icon beside the executable is listed before the system-wide icon, and find_icon returns
    // the first candidate that exists, or an empty string.
    const QStringList candidates = ICON_CANDIDATES();
    QCOMPARE(candidates, QStringList({QCoreApplication::applicationDirPath() + QStringLiteral("/icon.png"),
                                      QStringLiteral("/usr/share/icons/hicolor/256x256/apps/velmo-messenger.png")}));
    const QString beside = candidates.first();
    // The test creates and then removes an icon beside the test binary, so it needs to start
    // without one. The system icon may or may not be installed, so the fallback is worked out from
    // the disk.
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
