#include "foundation/environment.h"

#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmo {

namespace {

constexpr char FLAGS_VARIABLE[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char QT6_ENGINE_MARKER[] = "--webEngineArgs";
constexpr char DICTIONARIES_VARIABLE[] = "QTWEBENGINE_DICTIONARIES_PATH";

// Chromium's name of a switch ("--name=value" or "-name=value"); empty for anything else.
QByteArray _switch_name(const QByteArray &argument)
{
    int start = 0;
    if (argument.startsWith("--"))
        start = 2;
    else if (argument.startsWith('-'))
        start = 1;
    else
        return QByteArray();
    const int equals = argument.indexOf('=', start);
    return argument.mid(start, equals < 0 ? -1 : equals - start);
}

// The engine's splitting rule; `open_quote` tells whether the text ends inside quotes.
QList<QByteArray> _split(const QByteArray &flags, bool *open_quote)
{
    QList<QByteArray> arguments;
    QByteArray argument;
    bool in_argument = false;
    bool quoted = false;
    for (const char c : flags) {
        if (c == '"') {
            quoted = !quoted;
            in_argument = true;
        } else if (c == ' ' && !quoted) {
            if (in_argument)
                arguments.append(argument);
            argument.clear();
            in_argument = false;
        } else {
            argument.append(c);
            in_argument = true;
        }
    }
    if (!argument.isEmpty())
        arguments.append(argument);
    if (open_quote)
        *open_quote = quoted;
    return arguments;
}

QList<QByteArray> _pace_switches(const QList<QByteArray> &engine_arguments)
{
    // The engine keeps only the last --disable-features it is given, so ours carries
    // the list given before it instead of replacing it.
    QByteArray disabled;
    for (const QByteArray &argument : engine_arguments) {
        if (argument == "--")
            break; // the engine reads no switch after it
        if (_switch_name(argument) == "disable-features")
            disabled = argument.mid(argument.indexOf('=') + 1);
    }
    if (!disabled.isEmpty() && !disabled.endsWith(','))
        disabled.append(',');
    disabled.append("IntensiveWakeUpThrottling");
    return {QByteArray("--disable-features=") + disabled, QByteArray("--disable-renderer-backgrounding")};
}

QList<QByteArray> _to_bytes(const QStringList &list)
{
    QList<QByteArray> bytes;
    for (const QString &item : list)
        bytes.append(item.toLocal8Bit());
    return bytes;
}

QStringList _to_strings(const QList<QByteArray> &list)
{
    QStringList strings;
    for (const QByteArray &item : list)
        strings.append(QString::fromLocal8Bit(item));
    return strings;
}

// The same rule over the bytes main() was given, so arguments in any encoding pass
// through unchanged.
EngineLaunch _plan(const QList<QByteArray> &arguments, bool variable_present, const QByteArray &variable,
                   bool qt6, bool with_default, QList<QByteArray> *planned)
{
    EngineLaunch launch;
    *planned = arguments;
    if (variable_present) {
        bool open_quote = false;
        const QList<QByteArray> users = _split(variable, &open_quote);
        launch.sets_variable = true;
        // The locale first, so that a --lang of the user's own wins over it.
        launch.variable = ENGINE_LOCALE_SWITCH;
        if (!variable.isEmpty())
            launch.variable.append(' ').append(variable);
        if (open_quote)
            launch.variable.append('"');
        for (const QByteArray &added : _pace_switches(users))
            launch.variable.append(' ').append(added);
        return launch;
    }

    const QList<QByteArray> defaults = with_default ? _split(DEFAULT_CHROMIUM_FLAGS, nullptr)
                                                    : QList<QByteArray>();
    QList<QByteArray> given; // engine arguments on the user's own command line
    int at = 0;
    if (qt6) {
        const int marker = arguments.indexOf(QT6_ENGINE_MARKER);
        if (marker < 0) {
            planned->append(QT6_ENGINE_MARKER);
            at = planned->size();
        } else {
            given = arguments.mid(marker + 1);
            at = marker + 1;
        }
    } else {
        given = arguments.mid(1);
        at = qMin(1, int(arguments.size()));
    }
    // The locale and the default first, so that the user's own engine arguments win over them.
    planned->insert(at++, ENGINE_LOCALE_SWITCH);
    for (int i = 0; i < defaults.size(); ++i)
        planned->insert(at + i, defaults.at(i));
    planned->append(_pace_switches(defaults + given));
    return launch;
}

} // namespace

QStringList page_pace_switches(const QStringList &engine_arguments)
{
    return _to_strings(_pace_switches(_to_bytes(engine_arguments)));
}

QStringList split_engine_flags(const QString &flags)
{
    return _to_strings(_split(flags.toLocal8Bit(), nullptr));
}

EngineLaunch plan_engine_launch(const QStringList &arguments, bool variable_present,
                                const QByteArray &variable, bool qt6, bool with_default)
{
    QList<QByteArray> planned;
    EngineLaunch launch = _plan(_to_bytes(arguments), variable_present, variable, qt6, with_default, &planned);
    launch.arguments = _to_strings(planned);
    return launch;
}

WebEngineSwitches::WebEngineSwitches(int argc, char **argv)
{
    QList<QByteArray> given;
    for (int i = 0; i < argc; ++i)
        given.append(QByteArray(argv[i]));
    const bool present = qEnvironmentVariableIsSet(FLAGS_VARIABLE);
    _users_variable = qgetenv(FLAGS_VARIABLE);
    _launch = _plan(given, present, _users_variable, USE_QT6, !IS_WINDOWS, &_arguments);
    for (QByteArray &argument : _arguments)
        _argv.push_back(argument.data());
    _argc = int(_argv.size());
    _argv.push_back(nullptr);
    if (_launch.sets_variable)
        qputenv(FLAGS_VARIABLE, _launch.variable);

    // The engine reads its dictionaries folder once, while it starts. A folder the
    // user names is theirs; ours is handed over the same way as the flags, and only
    // for as long. Still one thread here: adding a variable is safe only now.
    const QByteArray users_dictionaries = qgetenv(DICTIONARIES_VARIABLE);
    if (!users_dictionaries.isEmpty()) {
        _dictionaries = QFile::decodeName(users_dictionaries);
    } else if (!IS_WINDOWS) {
        _dictionaries = find_dictionaries(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
        if (!_dictionaries.isEmpty()) {
            _dictionaries_variable_present = qEnvironmentVariableIsSet(DICTIONARIES_VARIABLE);
            _sets_dictionaries = true;
            qputenv(DICTIONARIES_VARIABLE, QFile::encodeName(_dictionaries));
        }
    }
}

void WebEngineSwitches::engine_started()
{
    // The variable was present before and is now, so this only swaps its value: no
    // thread of the engine that reads the environment meanwhile can miss it.
    if (_launch.sets_variable)
        qputenv(FLAGS_VARIABLE, _users_variable);
    // Ours was added last, so taking it away moves no other variable.
    if (_sets_dictionaries) {
        if (_dictionaries_variable_present)
            qputenv(DICTIONARIES_VARIABLE, QByteArray());
        else
            qunsetenv(DICTIONARIES_VARIABLE);
    }
}

QString WebEngineSwitches::spelling_dictionary() const
{
    // Windows: the engine looks beside the program by itself.
    const QString folder = _dictionaries.isEmpty() && IS_WINDOWS
            ? QCoreApplication::applicationDirPath() + QStringLiteral("/qtwebengine_dictionaries")
            : _dictionaries;
    const QString file = folder + QLatin1Char('/') + QLatin1String(SPELLING_LANGUAGE) + QStringLiteral(".bdic");
    return !folder.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

QString find_dictionaries(const QString &program_dir)
{
    if (program_dir.isEmpty())
        return QString();
    const QString dictionary = QLatin1Char('/') + QLatin1String(SPELLING_LANGUAGE) + QStringLiteral(".bdic");
    // Beside the program (the build tree, Windows), then the installed layout.
    const QStringList candidates{
        program_dir + QStringLiteral("/qtwebengine_dictionaries"),
        QDir::cleanPath(program_dir + QStringLiteral("/../share/velmo-messenger/qtwebengine_dictionaries")),
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate + dictionary).isFile())
            return candidate;
    }
    return QString();
}

bool os_release_marks_velmoos(const QByteArray &text)
{
    // Bytes, not text: undecodable bytes elsewhere in the file can't hide the marker.
    static const QByteArray marker("VELMOOS_VERSION=");
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(marker))
            return true;
    }
    return false;
}

bool _is_velmoos()
{
    if (IS_WINDOWS)
        return false;
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return os_release_marks_velmoos(file.readAll());
}

} // namespace velmo
