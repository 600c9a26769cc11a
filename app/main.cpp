#include "foundation/environment.h"
#include "foundation/icon.h"
#include "foundation/language.h"
#include "foundation/profile.h"
#include "foundation/settings.h"
#include "app/singleinstance.h"
#include "integrations/thunderbird.h"
#include "platform/quitsignals.h"
#include "shell/messengerwindow.h"

#include <QApplication>
#include <QDebug>
#include <QWebEngineProfile>

#include <csignal>
#include <memory>

int main(int argc, char *argv[])
{
    velmo::WebEngineSwitches engine_switches(argc, argv);
    const QByteArray activation_token = velmo::activation_token_from_environment();

    QApplication app(engine_switches.argc(), engine_switches.argv());
    QApplication::setApplicationName(QString::fromUtf8(velmo::APP_NAME));
    QApplication::setQuitOnLastWindowClosed(false);
    velmo::install_qt_french(&app);
    // Wayland compositors match windows to the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo-messenger"));
    velmo::SOCIAL_URL(); // fixed now; later changes of the environment don't count
    velmo::THUNDERBIRD_PROFILES_INI();

#ifndef Q_OS_WIN
    // Started with SIGCHLD ignored (a launcher's leftover), the system would collect our
    // children before we could read how they ended. Before the first child.
    std::signal(SIGCHLD, SIG_DFL);
#endif

    const QString icon = velmo::find_icon();
    if (!icon.isEmpty())
        QApplication::setWindowIcon(QIcon(icon));

    // Before the profile: a second process must not open the storage that the running
    // one holds, or its page comes up signed out and both write the same cookies.
    const bool minimized = QApplication::arguments().contains(QStringLiteral("--minimized"));
    velmo::SingleInstance instance;
    if (!instance.claim(!minimized, activation_token))
        return 0;

    QString error;
    QWebEngineProfile *profile = velmo::get_profile(&error); // starts the web engine
    engine_switches.engine_started();
    if (!profile) {
        // The program's one word to a user who started it from a terminal, as such
        // programs say it: its name, then why.
        qCritical().noquote() << "velmo-messenger:" << error;
        return 1;
    }
    profile->setHttpUserAgent(QString::fromUtf8(velmo::WEBENGINE_USER_AGENT));
    velmo::make_profile_french(profile, !engine_switches.spelling_dictionary().isEmpty());
    velmo::quit_on_termination_signals();

    int code = 0;
    {
        auto window = std::make_unique<velmo::MessengerWindow>();
        QObject::connect(&instance, &velmo::SingleInstance::showRequested, window.get(),
                         &velmo::MessengerWindow::show_for_start);
        if (!minimized)
            window->show();
        code = QApplication::exec();
    }
    velmo::release_profile();
    return code;
}
