// What the tests of the whole program share: the test session's folders,
// waiting for things that announce themselves by no event, child processes
// started with the test's environment, and the program's settings file.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kastorel::testing {

// Only a guard against a hang: each wait ends when its condition holds.
constexpr auto kProgramDeadline = std::chrono::seconds(120);

inline std::filesystem::path environmentFolder(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

// Waits until `ready` holds, looking again every tenth of a second: the
// program writes files and rows, and a panel draws, without telling anyone.
template <typename Condition>
bool eventually(Condition ready, std::chrono::seconds patience = kProgramDeadline)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

// A child process with this test's environment; its output and errors go
// to `log` when one is named. Killed if it is still running at the end.
class Process {
public:
    explicit Process(std::vector<std::string> arguments, const std::filesystem::path& log = {})
    {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!log.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Process()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }

    // The exit status once it has ended by itself (128 + signal when
    // killed), or nothing.
    std::optional<int> waitForExit()
    {
        if (m_pid <= 0)
            return std::nullopt;
        eventually([&] {
            int raw = 0;
            if (waitpid(m_pid, &raw, WNOHANG) != m_pid)
                return false;
            m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        });
        return m_status;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The program's settings as it wrote them; an empty object when there are
// none yet.
inline nlohmann::json settingsFile()
{
    std::ifstream file(environmentFolder("XDG_CONFIG_HOME") / "org.kastorel.Kastorel.json");
    nlohmann::json settings = nlohmann::json::parse(file, nullptr, /*allow_exceptions*/ false);
    return settings.is_object() ? settings : nlohmann::json::object();
}

} // namespace kastorel::testing
