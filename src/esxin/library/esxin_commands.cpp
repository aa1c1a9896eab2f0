// Host commands run through the shell: silently for their exit status, or with their
// output scanned. Host paths inside command texts go through the host root, and names from
// outside that go into a command are checked first.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "seam/shell_commands.h"
#include "seam/host_paths.h"

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr char KOR_SHELL_TCSH[] = "/bin/tcsh";
constexpr char KOR_SHELL_SH[] = "/bin/sh";

bool _KorIsSafePathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
           c == '-' || c == '.' || c == '+';
}

}  // namespace

bool _KorOsSpecIsSafeHostName(const char* name, uint32_t maxLength) {
    if (name == nullptr || name[0] == '\0' || name[0] == '-') {
        return false;
    }
    uint32_t n = 0;
    for (const char* p = name; *p != '\0'; ++p, ++n) {
        const char c = *p;
        if (n >= maxLength || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '_' || c == '-' || c == '.')) {
            return false;
        }
    }
    return true;
}

bool _KorOsSpecCommandHostPath(const char* absolutePath, char* out, size_t outSize) {
    if (!KorSeamHostPath(absolutePath, out, outSize)) {
        return false;
    }
    // The host root comes from outside; only plain path characters may reach the shell.
    for (const char* p = out; *p != '\0'; ++p) {
        if (!_KorIsSafePathCharacter(*p)) {
            KorDebugPrint(KOR_DEBUG_ERROR, "%s: host path '%s' holds characters a command cannot carry\n", __func__,
                          out);
            return false;
        }
    }
    return true;
}

const char* _KorGetCurrentShell() {
    FILE* pipe = KorSeamOpenCommand("echo $0");
    if (pipe == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorGetCurrentShell: Cannot open file pointer by popen, errno: %#x\n", errno);
    } else {
        char word[64] = {};
        const int n = fscanf(pipe, "%63s", word);
        KorSeamCloseCommand(pipe);
        if (n == 1) {
            if (strcmp(word, "-tcsh") == 0) {
                return KOR_SHELL_TCSH;
            }
            if (strcmp(word, "sh") == 0) {
                return KOR_SHELL_SH;
            }
            KorDebugPrint(KOR_DEBUG_ERROR, "_KorGetCurrentShell: ERROR - unknown shell: %s\n", word);
        } else {
            KorDebugPrint(KOR_DEBUG_ERROR, "_KorGetCurrentShell: ERROR - could not get shell response\n");
        }
    }
    KorDebugPrint(KOR_DEBUG_ERROR,
                  "_KorGetCurrentShell: ERROR, cannot determine current shell - returning default - %s\n",
                  KOR_SHELL_SH);
    return KOR_SHELL_SH;
}

KOR_STATUS _KorSilentCommand(const char* command, KOR_STATUS failureStatus) {
    if (command == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorSilentCommand: ERROR Command is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    const char* suffix = strcmp(_KorGetCurrentShell(), KOR_SHELL_TCSH) == 0 ? " > & /dev/null" : " > /dev/null 2>&1";
    const size_t size = strlen(command) + strlen(suffix) + 1;
    char* text = (char*)KOR_ALLOCATE(size);
    if (text == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorSilentCommand: ERROR Command is NULL\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KorPrintStringFormattedSafe(text, size, "%s%s", command, suffix);
    const int result = KorSeamRunCommand(text);
    const int savedErrno = errno;
    KOR_STATUS status = KOR_SUCCESS;
    if (result != 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorSilentCommand: Cannot execute command %s - errno %d\n", text, savedErrno);
        status = failureStatus;
    }
    KOR_FREE(text);
    // Callers look at errno to tell a missing interface from other failures.
    errno = savedErrno;
    return status;
}

KOR_STATUS _KorScanResponseOfCommand(const char* command, KOR_STATUS failureStatus, const char* format, ...) {
    if (command == nullptr || format == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorScanResponseOfCommand: Command or Format is NULL!\n");
        return KOR_INVALID_PARAMETER;
    }
    FILE* pipe = KorSeamOpenCommand(command);
    if (pipe == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorScanResponseOfCommand: Command '%s' execution failed! Errno: %d\n", command,
                      errno);
        return failureStatus;
    }
    va_list args;
    va_start(args, format);
    const int converted = vfscanf(pipe, format, args);
    va_end(args);
    const int savedErrno = errno;
    KorSeamCloseCommand(pipe);
    if (converted == EOF) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorScanResponseOfCommand: Scanning for command '%s' failed! Errno: %d\n",
                      command, savedErrno);
        return failureStatus;
    }
    return KOR_SUCCESS;
}

bool _KorIsEsxcliCheckEnabled() {
    char buffer[20] = {};
    const char* value = KorGetEnvironmentVariable("ZT_CHECK_ESXCLI", buffer, sizeof(buffer));
    return value != nullptr && strcmp(value, "TRUE") == 0;
}

namespace {

// Reads the whole output of a command (at most size - 1 bytes) into `buffer`. False when the
// pipe cannot be opened (status 0xC86A2014 then) or the command printed nothing.
bool _KorReadCommandOutput(const char* command, char* buffer, size_t size, bool* opened) {
    buffer[0] = '\0';
    FILE* pipe = KorSeamOpenCommand(command);
    *opened = pipe != nullptr;
    if (pipe == nullptr) {
        return false;
    }
    size_t held = 0;
    while (held + 1 < size && fgets(buffer + held, (int)(size - held), pipe) != nullptr) {
        held += strlen(buffer + held);
    }
    KorSeamCloseCommand(pipe);
    return held > 0;
}

}  // namespace

KOR_STATUS KorGetCertificateVersion(uint32_t* generation) {
    if (generation == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    constexpr size_t size = 4096;
    char* text = (char*)KOR_ALLOCATE(size);
    if (text == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Failed to allocate memory for certificate version\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    char reader[1024];
    char command[1200];
    bool opened = false;
    bool read = false;
    if (_KorOsSpecCommandHostPath("/usr/lib/vmware/uefi/bin/parseSB", reader, sizeof(reader)) &&
        KorPrintStringFormattedSafe(command, sizeof(command), "%s -u db 2>/dev/null | grep UEFI", reader) <
            (int)sizeof(command)) {
        read = _KorReadCommandOutput(command, text, size, &opened);
    }
    if (!opened) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Failed to run command to check certificate version\n");
        KOR_FREE(text);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (!read) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Failed to read certificate version\n");
        KOR_FREE(text);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KorDebugPrint(KOR_DEBUG_ERROR, "UEFI certificate version string: %s\n", text);
    if (strstr(text, "UEFI CA 2023") != nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "UEFI certificate version is 2023 CA\n");
        *generation = 1;
    } else if (strstr(text, "UEFI CA 2011") != nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "UEFI certificate version is 2011 CA\n");
        *generation = 0;
    } else {
        KorDebugPrint(KOR_DEBUG_ERROR, "WARNING: Unknown UEFI certificate version in db variable\n");
        *generation = 2;
    }
    KOR_FREE(text);
    return KOR_SUCCESS;
}

KOR_STATUS KorIsSecureBootEnabled(bool* enabled) {
    if (enabled == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    constexpr size_t size = 128;
    char* line = (char*)KOR_ALLOCATE(size);
    if (line == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Failed to allocate memory for secure boot status\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    FILE* pipe = KorSeamOpenCommand("esxcli system settings encryption get | grep \"Secure Boot\"");
    if (pipe == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Failed to run command to check secure boot status\n");
        status = KOR_RESOURCE_UNAVAILABLE;
    } else {
        const bool gotLine = fgets(line, (int)size, pipe) != nullptr;
        KorSeamCloseCommand(pipe);
        if (!gotLine) {
            KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Failed to read secure boot status\n");
            status = KOR_RESOURCE_UNAVAILABLE;
        } else if (strstr(line, "false") != nullptr) {
            *enabled = false;
            KorDebugPrint(KOR_DEBUG_ERROR, "Secure Boot is %s\n", "disabled");
        } else if (strstr(line, "true") != nullptr) {
            *enabled = true;
            KorDebugPrint(KOR_DEBUG_ERROR, "Secure Boot is %s\n", "enabled");
        } else {
            KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Unable to parse secure boot status\n");
            status = KOR_RESOURCE_UNAVAILABLE;
        }
    }
    KOR_FREE(line);
    return status;
}

void KorClearScreen() { KorSeamRunCommand("clear"); }

void KorRebootSystem() { KorSeamRunCommand("reboot"); }
