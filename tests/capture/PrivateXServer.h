// An Xvfb of a test's own, for the cases the shared session cannot show: a
// server that goes away, a server without some extension.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kastorel {

class PrivateXServer {
public:
    explicit PrivateXServer(std::vector<std::string> extraArguments = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when the server did not start.
    const std::string& displayName() const { return m_displayName; }
    // Ends the server and waits until it is gone.
    void stop();

private:
    pid_t m_pid = -1;
    std::string m_displayName;
};

// Runs a program with its standard input and output on pipes.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // One line of the child's output, without its end; empty at the end.
    std::string readLine();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

} // namespace kastorel
