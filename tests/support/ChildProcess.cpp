/*
 * Reruns a single test of this same program in a new process and reports how it ended.
 * runTestInChild copies the parent's environment, adds the given variables and a marker variable
 * naming a file in a temporary directory, starts /proc/self/exe filtered to that test, and waits
 * for it. Inside the child, isChildRun sees the marker variable and markChildFinished creates the
 * file, so the parent can tell a test that ran to its end from one that exited or crashed earlier.
 */
#include "support/ChildProcess.h"

#include "support/TemporaryDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kastorel::testing {

namespace {

constexpr const char* kMarkerVariable = "KASTOREL_TEST_CHILD_MARKER";

} // namespace

ChildRun runTestInChild(const std::string& testName,
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    TemporaryDirectory folder;
    const std::filesystem::path marker = folder / "finished";

    // A parent variable whose name is given or is the marker's is dropped, so each name appears
    // once and the new value wins.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable(*entry);
        std::string name = variable.substr(0, variable.find('='));
        bool overridden = name == kMarkerVariable;
        for (const auto& [extra, value] : environment)
            overridden = overridden || name == extra;
        if (!overridden)
            variables.push_back(std::move(variable));
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    variables.push_back(std::string(kMarkerVariable) + "=" + marker.string());

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + testName;
    std::vector<char*> argv { program.data(), filter.data(), nullptr };
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start the child test");
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }

    ChildRun run;
    // A child killed by signal 9 gives 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.finished = std::filesystem::exists(marker);
    return run;
}

bool isChildRun()
{
    return std::getenv(kMarkerVariable) != nullptr;
}

void markChildFinished()
{
    if (const char* marker = std::getenv(kMarkerVariable))
        std::ofstream(marker) << "finished\n";
}

} // namespace kastorel::testing
