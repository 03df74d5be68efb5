// A helper program started by a test, talked to through its standard
// input and output. Ended with SIGKILL when the test lets go of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kastorel::testing {

class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& arguments);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The next line it wrote, without the line feed; nothing at its end.
    std::optional<std::string> readLine();
    // Writes the line and a line feed to its standard input.
    void writeLine(const std::string& line);
    // Closes its standard input.
    void closeInput();
    void kill(int signal);
    // Waits for it to end and returns its wait status.
    int wait();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

} // namespace kastorel::testing
