#pragma once

#include <QByteArray>
#include <QString>

namespace velmo {

constexpr char DNF_PACKAGE[] = "velmo-messenger";
constexpr char RPM_INSTALL_PATH[] = "/usr/bin/velmo-messenger";
// By absolute path, never through PATH: the search path often starts with directories
// the user (or anything running as the user) can write, and a program called pkexec
// there would be handed the administrator's password.
constexpr char PKEXEC_PATH[] = "/usr/bin/pkexec";
constexpr char DNF_PATH[] = "/usr/bin/dnf";
constexpr int DNF_CHECK_TIMEOUT_MS = 30000;
constexpr int DNF_UPGRADE_TIMEOUT_MS = 300000;
// dnf check-update's status when updates are available.
constexpr int DNF_UPDATES_AVAILABLE = 100;

// What `dnf check-update velmo-messenger` offers: the second field of the first
// output line beginning with the package name (case-sensitive, so a longer name
// that begins the same way counts too), only when dnf ended with 100. Empty for no
// offer, including a first matching line that holds the name alone: the lines
// after it are never examined.
QString dnf_offered_version(int exit_code, const QString &output);


// True for the RPM install outside VelmoOS: not Windows, not a portable build, not
// VelmoOS, and the program's own file, made absolute with every link resolved, is
// exactly RPM_INSTALL_PATH. Main thread; never fails.
bool is_rpm_fedora_install();

// The path test of is_rpm_fedora_install for a given program path.
bool resolves_to_rpm_install(const QString &program_path);

} // namespace velmo
