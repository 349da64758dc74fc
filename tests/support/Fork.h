#pragma once
// Running part of a test in a child process, for what must survive the process ending or being killed.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

// Runs `body` in a forked child that ends however `body` makes it (or exits 0); returns the raw wait status.
inline int RunInChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace testsupport
