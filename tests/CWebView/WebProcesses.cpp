// Children found through /proc: each process's status names its parent, its
// program (cut to 15 characters) and its resident size.
#include "WebProcesses.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kastorel::testing {

// Scans every /proc entry's status file and keeps children of this process named "WebKitWebProces"
// with a VmRSS above zero. `residentBytes` is VmRSS in KiB times 1024, so 2048 kB gives 2097152.
std::vector<WebProcess> webProcesses()
{
    std::vector<WebProcess> found;
    const int self = getpid();
    std::error_code error;
    // Through the error_code overload, an unreadable /proc gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream status(entry.path() / "status");
        std::string name;
        int parent = 0;
        std::size_t residentKiB = 0;
        // An entry with no status file reads no lines, so `parent` stays 0 and the entry is
        // skipped.
        for (std::string line; std::getline(status, line);) {
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            if (key == "Name:")
                fields >> name;
            else if (key == "PPid:")
                fields >> parent;
            else if (key == "VmRSS:")
                fields >> residentKiB;
        }
        // A zombie has no resident size and is no longer running.
        if (parent == self && name == "WebKitWebProces" && residentKiB > 0)
            found.push_back({ std::stoi(entry.path().filename().string()), residentKiB * 1024 });
    }
    return found;
}

namespace {

template <typename Condition>
bool pollUntil(std::chrono::milliseconds timeout, Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before any sleep, so one that already holds returns true even with
    // a zero timeout. Otherwise it is checked again every 20 ms until the deadline passes.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

bool waitForNoWebProcess(std::chrono::milliseconds timeout)
{
    return pollUntil(timeout, [] { return webProcesses().empty(); });
}

bool waitForWebProcessToEnd(int pid, std::chrono::milliseconds timeout)
{
    // True once `pid` is no longer listed. Since zombies have no resident size, a killed process
    // counts as ended before it is reaped.
    return pollUntil(timeout, [pid] {
        for (const WebProcess& process : webProcesses()) {
            if (process.pid == pid)
                return false;
        }
        return true;
    });
}

} // namespace kastorel::testing
