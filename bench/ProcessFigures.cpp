/*
 * Reads a process's figures afresh from its /proc files at each call, keeping nothing between
 * calls. A process may end at any moment, so a file that cannot be opened or lacks the value
 * becomes -1, an empty map or false instead of an error.
 */
#include "ProcessFigures.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Proc(long pid, const char* what)
{
    return "/proc/" + std::to_string(pid) + "/" + what;
}

// The value of a "Name:   value kB" line of /proc/PID/status; -1 when none.
long StatusKb(long pid, const std::string& name)
{
    std::ifstream in(Proc(pid, "status"));
    std::string line;
    // The colon keeps a longer name with the same start from matching; stol skips the padding and
    // stops before "kB".
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

} // namespace

std::map<long, std::int64_t> ThreadCpuNs(long pid)
{
    std::map<long, std::int64_t> threads;
    const std::string dir = Proc(pid, "task");
    DIR* d = opendir(dir.c_str());
    if (!d)
        return threads;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        // The first number in schedstat is the time spent on the processor, in nanoseconds. A
        // thread that ends after being listed fails to read and is left out.
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        std::int64_t ns = 0;
        if (in >> ns)
            threads[std::atol(e->d_name)] = ns;
    }
    closedir(d);
    return threads;
}

std::int64_t ThreadsCpuNs(long pid)
{
    // Checked first because an empty map alone would sum to 0, not tell that the process is gone.
    if (!std::ifstream(Proc(pid, "stat")))
        return -1;
    std::int64_t sum = 0;
    for (const auto& [tid, ns] : ThreadCpuNs(pid))
        sum += ns;
    return sum;
}

double ProcessCpuSeconds(long pid)
{
    std::ifstream in(Proc(pid, "stat"));
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The fields after the command's name, which may hold spaces, in
    // parentheses: utime and stime are the 12th and 13th of them.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12)
            utime = std::stoll(field);
        if (i == 13)
            stime = std::stoll(field);
    }
    // With 100 ticks a second, 250 user and 50 system ticks give 3.0 seconds.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long ResidentKb(long pid)
{
    return StatusKb(pid, "VmRSS");
}

long PeakKb(long pid)
{
    const long peak = StatusKb(pid, "VmHWM");
    const long resident = ResidentKb(pid);
    return peak < 0 || resident < 0 ? -1 : std::max(peak, resident);
}

bool ResetPeak(long pid)
{
    std::ofstream out(Proc(pid, "clear_refs"));
    out << "5\n";
    // The write happens at the flush, so a refusal by the kernel shows in the stream's state only
    // after it.
    out.flush();
    return bool(out);
}
