// Host checks and driver state. Until the management-interface connections are built,
// the host has no tool driver and no base driver answers.
#include <cstring>
#include <sys/utsname.h>

#include "kor_os_host.h"

bool KorIsTargetOperatingSystem(uint32_t* osId) {
    if (osId != nullptr) {
        *osId = 18;
    }
    utsname u{};
    return uname(&u) == 0 && strcmp(u.sysname, "VMkernel") == 0;
}

bool KorIsZtDriverFilePresent() { return false; }
bool KorIsZtDriverLoaded() { return false; }
bool _KorOsSpecIsZtDriverConnected() { return false; }
bool _KorIsZtDriverVersionCorrect() { return false; }

KOR_STATUS KorGetDriverVersion(char* text) {
    if (text != nullptr) {
        text[0] = '\0';
    }
    return 0xC86A8019;  // ZT driver is not loaded.
}

KOR_STATUS KorGetBaseDriverVersionById(uint32_t id, char* text, uint32_t length) {
    if (text == nullptr || length == 0 || id > 10 || id == 6) {
        return KOR_INVALID_PARAMETER;
    }
    text[0] = '\0';
    return 0xC86A2050;  // Base driver not found.
}
