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

} // namespace kastorel
