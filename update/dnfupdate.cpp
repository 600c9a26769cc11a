#include "update/dnfupdate.h"

#include "foundation/environment.h"
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace velmo {

QString dnf_offered_version(int exit_code, const QString &output)
{
    if (exit_code != DNF_UPDATES_AVAILABLE)
        return {};
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String(DNF_PACKAGE)))
            continue;
        // dnf wraps a long name onto a line of its own; the version is then on the
        // next line, which is not ours to guess about.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        return fields.size() >= 2 ? fields.at(1) : QString();
    }
    return {};
}

bool resolves_to_rpm_install(const QString &program_path)
{
    if (program_path.isEmpty())
        return false;
    // canonicalFilePath makes the path absolute and resolves every link; it is empty
    // when the file is gone.
    return QFileInfo(program_path).canonicalFilePath() == QLatin1String(RPM_INSTALL_PATH);
}

bool is_rpm_fedora_install()
{
    if (IS_WINDOWS || IS_PORTABLE_BUILD || _is_velmoos())
        return false;
    // The kernel's record of the running file (/proc/self/exe on Linux), so a start
    // by full path, relative path, link or search path all give the same answer.
    return resolves_to_rpm_install(QCoreApplication::applicationFilePath());
}

} // namespace velmo
