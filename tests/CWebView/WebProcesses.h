// The WebKit web processes that this process started: the timeline window's
// page runs in one of them, so their number and size show what the page
// holds.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace kastorel::testing {

struct WebProcess {
    int pid = 0;
    std::size_t residentBytes = 0;
};

// The live children of this process that are WebKit web processes.
std::vector<WebProcess> webProcesses();

// Polls until no web process of ours is left; false at the deadline.
bool waitForNoWebProcess(std::chrono::milliseconds timeout);

// Polls until the web process `pid` has ended, whatever others run; false
// at the deadline.
bool waitForWebProcessToEnd(int pid, std::chrono::milliseconds timeout);

} // namespace kastorel::testing
