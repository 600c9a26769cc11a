#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <vector>

namespace velmo {

// The engine's texts, navigator.language and its form messages: French whatever the
// system's language.
constexpr char ENGINE_LOCALE_SWITCH[] = "--lang=fr";

// The spell checker's language; its dictionary is <language>.bdic.
constexpr char SPELLING_LANGUAGE[] = "fr";

// The folder holding the French dictionary for a program in `program_dir`: beside it
// ("qtwebengine_dictionaries", the build tree and Windows) or, installed,
// ../share/velmo-messenger/qtwebengine_dictionaries. Empty when neither has one.
QString find_dictionaries(const QString &program_dir);

// Switches that keep the messenger page's timers at the ordinary background pace
// (one wake-up a second) for as long as the window stays hidden: without them the
// engine drops a hidden page to one wake-up a minute after five minutes.
QStringList page_pace_switches(const QStringList &engine_arguments);

// The engine's own reading of QTWEBENGINE_CHROMIUM_FLAGS: arguments split at spaces,
// double quotes group (and are dropped).
QStringList split_engine_flags(const QString &flags);

// How the web engine gets its switches. Our engine reads either the variable (when it
// is present) or the application's arguments, never both: Qt 6 takes what follows
// --webEngineArgs, Qt 5.15 every argument.
struct EngineLaunch {
    QStringList arguments;          // the application's arguments, the engine's appended
    bool sets_variable = false;     // the engine must read `variable` while it starts
    QByteArray variable;
};

// The rule, free of the process: `arguments` as given to main, whether the variable is
// present and its value, the Qt major version, and whether to give the default flags.
EngineLaunch plan_engine_launch(const QStringList &arguments, bool variable_present,
                                const QByteArray &variable, bool qt6, bool with_default);

// Before QApplication exists. The default flags (outside Windows, when the variable is
// absent), the French locale, the page's pace switches and the folder of our spelling
// dictionary reach our web engine and nothing else: the environment that programs we
// start inherit is the user's own, untouched. A variable already present, even empty,
// is the user's choice and is kept as it is; the engine then reads it with the locale
// and the pace switches added, and only while it starts (from here, as Qt 5.15 may
// read it with the application object).
class WebEngineSwitches
{
public:
    WebEngineSwitches(int argc, char **argv);

    // For QApplication; they live as long as this object.
    int &argc() { return _argc; }
    char **argv() { return _argv.data(); }

    // Once the first web-engine profile exists: the engine has read its switches, and
    // the variable holds the user's value again before any program is started.
    void engine_started();

    // The French dictionary file the engine reads, empty when there is none: a run
    // without one has no spell-checking.
    QString spelling_dictionary() const;

private:
    QList<QByteArray> _arguments;
    std::vector<char *> _argv;
    int _argc = 0;
    EngineLaunch _launch;
    QByteArray _users_variable;
    QString _dictionaries;
    bool _sets_dictionaries = false;
    bool _dictionaries_variable_present = false;
};

// True when /etc/os-release holds a line starting with "VELMOOS_VERSION=".
// Read afresh at every call; never cached.
bool _is_velmoos();

// The rule of _is_velmoos over a release file's bytes.
bool os_release_marks_velmoos(const QByteArray &text);

} // namespace velmo
