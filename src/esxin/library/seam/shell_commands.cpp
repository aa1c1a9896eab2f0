// Host commands through the shell, in the text the host implementation gives them.
#include "seam/shell_commands.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "seam/host_implementation.h"

namespace {
// Commands name host paths, so their text may be as long as a path and some more.
constexpr size_t KOR_SEAM_COMMAND_SIZE = 8192;
// The host tools' exit status for "no such interface, module or file".
constexpr int KOR_SEAM_EXIT_NOT_FOUND = 2;
}  // namespace

int KorSeamRunCommand(const char* command) {
    char text[KOR_SEAM_COMMAND_SIZE];
    if (command == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (!_KorSeamCommandText(command, text, sizeof(text))) {
        errno = E2BIG;
        return -1;
    }
    errno = 0;
    int status = system(text);
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == KOR_SEAM_EXIT_NOT_FOUND) {
        errno = ENOENT;
    } else if (status != -1) {
        errno = 0;
    }
    return status;
}

FILE* KorSeamOpenCommand(const char* command) {
    char text[KOR_SEAM_COMMAND_SIZE];
    if (command == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (!_KorSeamCommandText(command, text, sizeof(text))) {
        errno = E2BIG;
        return nullptr;
    }
    return popen(text, "r");
}

int KorSeamCloseCommand(FILE* pipe) {
    if (pipe == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return pclose(pipe);
}
