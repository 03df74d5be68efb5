// Starting a helper program on pipes, reading its lines, ending it.
#include "support/ChildProgram.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kastorel::testing {

ChildProgram::ChildProgram(const std::vector<std::string>& arguments)
{
    int toChild[2];
    int fromChild[2];
    // Both pipes are close-on-exec; the dup2 copies onto standard input and output lose that flag,
    // so only those two survive the exec.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        // 127 tells the parent that execv failed.
        _exit(127);
    }
    // Without closing the child's ends here, reading m_output would never see the end of the
    // output.
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
}

ChildProgram::~ChildProgram()
{
    closeInput();
    // SIGKILL then wait reaps the child, so it never lingers as a zombie.
    if (m_output >= 0)
        close(m_output);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
}

std::optional<std::string> ChildProgram::readLine()
{
    for (;;) {
        // One read can bring several lines; those already buffered are returned before reading
        // again, and a last piece without a line feed is never returned.
        auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        ssize_t count = read(m_output, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<size_t>(count));
    }
}

void ChildProgram::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    // A short write resumes from where it stopped.
    for (std::size_t written = 0; written < text.size();) {
        ssize_t count = write(m_input, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error("cannot write to the helper program");
        written += static_cast<std::size_t>(count);
    }
}

void ChildProgram::closeInput()
{
    if (m_input >= 0)
        close(m_input);
    // Set to -1 so a second call, such as the destructor's, closes nothing.
    m_input = -1;
}

void ChildProgram::kill(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

int ChildProgram::wait()
{
    int status = 0;
    if (m_pid > 0) {
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        // Once reaped, the pid is cleared, so the destructor neither kills nor waits again; a
        // second wait returns 0.
        m_pid = -1;
    }
    return status;
}

} // namespace kastorel::testing
