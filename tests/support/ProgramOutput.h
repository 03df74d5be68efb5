// What the program says on standard error, read back by tests: its own
// lines, each opening with its name, from a log of a child's output or from
// this process's standard error sent to a file.
#pragma once

#include "support/TemporaryDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kastorel::testing {

// The lines of a log that the program wrote: those it opens with its name.
inline std::vector<std::string> programLines(const std::filesystem::path& log)
{
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("kastorel:"))
            lines.push_back(line);
    }
    return lines;
}

// Standard error, sent to a file while it lives (GoogleTest itself writes to
// standard output).
class CapturedStandardError {
public:
    CapturedStandardError()
        : m_saved(dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }

    ~CapturedStandardError()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }

    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // The lines the program has written so far; GLib's own warnings may
    // come between them.
    std::vector<std::string> programLines() const
    {
        std::fflush(stderr);
        return testing::programLines(m_path);
    }

private:
    TemporaryDirectory m_folder;
    std::filesystem::path m_path = m_folder / "stderr.txt";
    int m_saved;
};

} // namespace kastorel::testing
