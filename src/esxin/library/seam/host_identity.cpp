/*
 * Answers from the simulated host's settings while one is active, and otherwise from uname and
 * getuid; each call asks again, so nothing is cached here.
 */
#include "seam/host_identity.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "seam/host_select.h"

bool KorSeamSystemName(char* name, size_t size) {
    if (name == nullptr || size == 0) {
        return false;
    }
    std::string simulated;
    uint32_t uid = 0;
    if (_KorSeamSimulatedIdentity(&simulated, &uid)) {
        snprintf(name, size, "%s", simulated.c_str());
        return true;
    }
    utsname u{};
    if (uname(&u) != 0) {
        // Leaves a terminated empty string, so that the buffer is readable even after a failure.
        name[0] = '\0';
        return false;
    }
    snprintf(name, size, "%s", u.sysname);
    return true;
}

uint32_t KorSeamRealUserId() {
    std::string name;
    uint32_t uid = 0;
    if (_KorSeamSimulatedIdentity(&name, &uid)) {
        return uid;
    }
    return (uint32_t)getuid();
}
