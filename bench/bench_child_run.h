// One run of an update benchmark in a child process: a fresh copy of the pristine host, the
// work run on it with the tool's console lines sent to a file of the run (not between the
// figures), and the figures handed back to the parent through a pipe.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace bench {

// `work(host)` answers the figures (a trivially copyable record); a run whose figures never
// arrive answers a zeroed record.
template <typename Figures, typename Work>
Figures RunInChild(const std::string& pristine, const std::string& host, Work work) {
    std::filesystem::remove_all(host);
    std::filesystem::copy(pristine, host, std::filesystem::copy_options::recursive);
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const int console = open((host + "/console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (console >= 0) {
            dup2(console, STDOUT_FILENO);
            close(console);
        }
        const Figures f = work(host);
        fflush(stdout);  // _exit flushes nothing: the console file must hold the tool's last line
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    const bool got = ::read(fds[0], &f, sizeof f) == (ssize_t)sizeof f;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got ? f : Figures{};
}

}  // namespace bench
