// A real ESXi host: the root "/", the kernel's own name and the process's user id, the
// machine's clocks on real time, and commands run as written.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#include "seam/host_identity.h"
#include "seam/host_implementation.h"
#include "seam/host_open.h"
#include "seam/host_paths.h"

bool KorSeamOpenHost(char* /*reason*/, size_t /*reasonSize*/) { return true; }

const char* KorSeamHostRoot() { return ""; }

bool _KorSeamCopyHostRoot(char* root, size_t size) {
    if (root == nullptr || size == 0) {
        return false;
    }
    root[0] = '\0';
    return true;
}

void KorSeamSetHostRoot(const char* /*root*/) {}

bool KorSeamSystemName(char* name, size_t size) {
    if (name == nullptr || size == 0) {
        return false;
    }
    utsname u{};
    if (uname(&u) != 0) {
        name[0] = '\0';
        return false;
    }
    snprintf(name, size, "%s", u.sysname);
    return true;
}

uint32_t KorSeamRealUserId() { return (uint32_t)getuid(); }

bool _KorSeamHostClockNs(bool /*monotonic*/, uint64_t* /*ns*/) { return false; }

bool _KorSeamAdvanceClock(uint64_t /*ns*/) { return false; }

bool _KorSeamCommandText(const char* command, char* text, size_t size) {
    int n = snprintf(text, size, "%s", command);
    return n >= 0 && (size_t)n < size;
}
