#include "seam/host_commands.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "seam/host_select.h"

namespace {

// On a simulated host the command runs with the host's bin/ first on PATH. The folder is
// quoted as one shell word, so no folder name can change what the command does.
std::string _KorSeamCommandText(const char* command) {
    const std::string dir = _KorSeamActiveHostDir();
    if (dir.empty()) {
        return command;
    }
    std::string quoted = "'";
    for (char c : dir + "/bin") {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    return "PATH=" + quoted + ":\"$PATH\"; export PATH; " + command;
}

}  // namespace

int KorSeamRunCommand(const char* command) {
    if (command == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const std::string text = _KorSeamCommandText(command);
    errno = 0;
    int status = system(text.c_str());
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        errno = ENOENT;
    } else if (status != -1) {
        errno = 0;
    }
    return status;
}

FILE* KorSeamOpenCommand(const char* command) {
    if (command == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string text = _KorSeamCommandText(command);
    return popen(text.c_str(), "r");
}

int KorSeamCloseCommand(FILE* pipe) {
    if (pipe == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return pclose(pipe);
}
