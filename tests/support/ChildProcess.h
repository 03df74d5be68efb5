// Runs one test of this test program again in a fresh process, for checks
// that need process-wide state to start anew (the session bus connection,
// what a previous run left on disk) or a different environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kastorel::testing {

struct ChildRun {
    int exitStatus = -1; // the child's exit status; 128 + signal when killed
    bool finished = false; // the child test reached markChildFinished()
};

// The test, named "Suite.Name", in a new process of this program with the
// given variables added to the environment.
ChildRun runTestInChild(const std::string& testName,
    const std::vector<std::pair<std::string, std::string>>& environment = {});

// True only inside runTestInChild: such tests skip when run directly.
bool isChildRun();
// Tells the parent that the child test ran to its end.
void markChildFinished();

} // namespace kastorel::testing
