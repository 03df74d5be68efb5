#include "PrivateXServer.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kastorel {

namespace {

pid_t spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

std::string readLineFrom(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

void endAndWait(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace

PrivateXServer::PrivateXServer(std::vector<std::string> extraArguments)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // Xvfb writes the display it picked to descriptor 3 once it accepts clients.
    std::vector<std::string> arguments = { "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten",
        "tcp", "-noreset" };
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_pid = spawn(arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    const auto number = readLineFrom(pipeEnds[0]);
    close(pipeEnds[0]);
    if (!number.empty())
        m_displayName = ":" + number;
}

PrivateXServer::~PrivateXServer()
{
    stop();
}

void PrivateXServer::stop()
{
    endAndWait(m_pid);
    m_pid = -1;
}

} // namespace kastorel
