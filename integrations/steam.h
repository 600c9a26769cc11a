#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velmo {

class ProcessTable;
class Registry;

// Steam's traces that tell which game runs and what it is called. Detection is
// passive: Steam is never talked to, only its registry values (Windows), its game
// launcher process `reaper` (elsewhere) and its library and manifest files are read.

constexpr char STEAM_REG_KEY[] = "Software\\Valve\\Steam";
constexpr char STEAM_RUNNING_APPID_VALUE[] = "RunningAppID";
constexpr char STEAM_PATH_VALUE[] = "SteamPath";

// What the Steam functions look at. current() is the running system; tests give a
// home directory, an in-memory registry or is_windows of their own, so both systems'
// paths run anywhere.
struct SteamHost {
    bool is_windows = false;
    const Registry *registry = nullptr;       // the current user's hive; nullptr: none
    const ProcessTable *processes = nullptr;  // nullptr: no process enumeration
    QString home;                             // the user's home directory

    static SteamHost current();
};

// The AppID (decimal digits) of the game running now, or absent.
std::optional<QString> detect_running_steam_appid();
std::optional<QString> detect_running_steam_appid(const SteamHost &host);

// The existing `steamapps` directories of the user's Steam libraries, in the order
// found, no path twice; built afresh at every call.
QStringList find_steam_library_folders();
QStringList find_steam_library_folders(const SteamHost &host);

// The game's name from its manifest in the first library that has one with a name,
// else "Jeu Steam " and the AppID.
QString game_name_from_appid(const QString &appid);
QString game_name_from_appid(const QString &appid, const SteamHost &host);

// --- The pure steps, text in and values out ---------------------------------------

// parent, the system's separator unless parent ends with one already, then child.
// On Windows both the backslash and the slash end a parent; the backslash joins.
QString join_steam_path(const QString &parent, const QString &child, bool is_windows);

// The first pass's candidates for library folders, before any existence test:
// Windows: SteamPath from the registry (when it reads as text), then the two fixed
// install locations; elsewhere: the three places under the home directory.
QStringList steam_folder_candidates(const SteamHost &host);

// libraryfolders.vdf stores Windows paths with every backslash doubled. Pairs are
// halved from the left, so four backslashes become two and a lone one stays.
QString halve_backslash_pairs(const QString &value);

// Every "path" value of a libraryfolders.vdf text, in order, backslash pairs halved;
// a value holding a NUL is passed over.
QStringList library_paths_in_vdf(const QString &text);

// The first "name" value of an appmanifest_<AppID>.acf text, unchanged; absent when
// there is none. A value holding a NUL is passed over.
std::optional<QString> game_name_in_manifest(const QString &text);

// The digits of the first AppId=<digits> in the arguments joined with single blanks.
std::optional<QString> appid_in_arguments(const QStringList &arguments);

// Bytes in the system's text encoding; bytes that don't decode are dropped.
QString decode_dropping_invalid(const QByteArray &bytes);

} // namespace velmo
