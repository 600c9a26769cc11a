// One Steam process scan (detect_running_steam_appid, no game running) over a process
// table of about N processes, against the floor of merely reading every
// /proc/PID/comm once, measured alternately in the same run.
//
//   bench_scan [--processes N] [--rounds R] [--launchers K]
//
// The table is filled up to N with idle children of this program; K of them are
// named reaper without an AppID, so the scan also reads their command lines.

#include "integrations/steam.h"
#include "platform/processes.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int count_processes()
{
    int count = 0;
    DIR *dir = opendir("/proc");
    if (!dir)
        return 0;
    while (const dirent *entry = readdir(dir))
        count += entry->d_name[0] >= '0' && entry->d_name[0] <= '9';
    closedir(dir);
    return count;
}

// The floor: list /proc and read each process's name once, nothing else.
int read_every_comm()
{
    int names = 0;
    DIR *dir = opendir("/proc");
    if (!dir)
        return 0;
    const int proc_fd = dirfd(dir);
    char path[64];
    char name[64];
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof(path), "%s/comm", entry->d_name);
        const int fd = openat(proc_fd, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        names += read(fd, name, sizeof(name)) > 0;
        close(fd);
    }
    closedir(dir);
    return names;
}

struct Stats {
    double min, median, max;
};

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

double elapsed_us(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int option(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int target = option(argc, argv, "--processes", 1000);
    const int rounds = std::max(1, option(argc, argv, "--rounds", 201));
    const int launchers = option(argc, argv, "--launchers", 0);

    std::vector<pid_t> children;
    const int before = count_processes();
    for (int i = 0; before + i < target; ++i) {
        const pid_t pid = fork();
        if (pid < 0)
            break;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            prctl(PR_SET_NAME, i < launchers ? "reaper" : "bench-idle");
            for (;;)
                pause();
        }
        children.push_back(pid);
    }
    // Let every child rename itself before measuring.
    usleep(200000);

    velmo::SteamHost host;
    host.processes = velmo::system_process_table();
    std::vector<double> scan_us, floor_us;
    int found = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so neither always meets a warm cache.
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((round + turn) % 2 == 0) {
                found += velmo::detect_running_steam_appid(host).has_value();
                scan_us.push_back(elapsed_us(start));
            } else {
                read_every_comm();
                floor_us.push_back(elapsed_us(start));
            }
        }
    }
    const int table = count_processes();

    for (const pid_t pid : children)
        kill(pid, SIGKILL);
    for (const pid_t pid : children)
        waitpid(pid, nullptr, 0);

    const Stats scan = stats(scan_us);
    const Stats floor = stats(floor_us);
    std::printf("process table: %d processes (%zu started here, %d named reaper without an AppID)\n",
                table, children.size(), std::min<int>(launchers, int(children.size())));
    std::printf("rounds: %d%s\n", rounds, found ? " (a game was found: results not comparable)" : "");
    std::printf("%-26s %10s %10s %10s\n", "", "min us", "median us", "max us");
    std::printf("%-26s %10.0f %10.0f %10.0f\n", "scan (no game)", scan.min, scan.median, scan.max);
    std::printf("%-26s %10.0f %10.0f %10.0f\n", "floor: every comm once", floor.min, floor.median, floor.max);
    const double ratio = scan.median / floor.median;
    std::printf("ratio of medians: %.2f (min %.2f); target at most 1.50: %s\n", ratio, scan.min / floor.min,
                ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
