// Network interface names of PCI locations (from the host's NIC list, else from the host
// configuration file) and bringing interfaces up and down.
#include <cerrno>
#include <cstring>

#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_status.h"
#include "seam/host_paths.h"

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr uint32_t KOR_INTERFACE_NAME_MAX = KOR_INTERFACE_NAME_LENGTH - 1;

const char* _KorStatusText(KOR_STATUS status) {
    const char* text = KorGetStatusCodeDescription(status);
    return text != nullptr ? text : "";
}

}  // namespace

KOR_STATUS _KorOsSpecFindInterfaceNameInEsxConf(KOR_DEVICE_LOCATION location, char* name) {
    if (name == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    name[0] = '\0';
    char pattern[32];
    KorPrintStringFormattedSafe(pattern, sizeof(pattern), "%02d:%02d.%01d", location.Bus,
                                (int)KorLocationDevice(location), (int)KorLocationFunction(location));
    char path[4096];
    FILE* file = KorSeamHostPath("/etc/vmware/esx.conf", path, sizeof(path)) ? KorOpenFile(path, "r") : nullptr;
    if (file == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Could not open /etc/vmware/esx.conf file for reading");
        return KOR_INTERFACE_NAME_NOT_FOUND;
    }
    KOR_STATUS status = KOR_INTERFACE_NAME_NOT_FOUND;
    char line[128];
    while (fgets(line, sizeof(line), file) != nullptr) {
        const char* at = strstr(line, pattern);
        if (at == nullptr) {
            continue;
        }
        // The first line with the location decides.
        const char* vmnic = strstr(at + strlen(pattern), "vmnic");
        if (vmnic != nullptr) {
            char found[KOR_INTERFACE_NAME_LENGTH] = {};
            uint32_t n = 0;
            while (n < KOR_INTERFACE_NAME_MAX && vmnic[n] != '\0' && vmnic[n] != '"' && vmnic[n] != '\n') {
                found[n] = vmnic[n];
                ++n;
            }
            if (_KorOsSpecIsSafeHostName(found, KOR_INTERFACE_NAME_MAX)) {
                memcpy(name, found, n + 1);
                KorDebugPrint(KOR_DEBUG_ERROR, "Base Driver interface name for %s found: %s\n", pattern, name);
                status = KOR_SUCCESS;
            }
        }
        break;
    }
    KorCloseFile(file);
    return status;
}

KOR_STATUS _KorOsSpecFindInterfaceName(KOR_DEVICE_LOCATION location, char* name) {
    if (name == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecFindInterfaceName: InterfaceName is NULL!\n");
        return KOR_INVALID_PARAMETER;
    }
    char command[96];
    KorPrintStringFormattedSafe(command, sizeof(command), "esxcli network nic list | grep %04x:%02x:%02x.%x",
                                location.Segment, location.Bus, (unsigned)KorLocationDevice(location),
                                (unsigned)KorLocationFunction(location));
    char word[256] = {};
    KOR_STATUS status = _KorScanResponseOfCommand(command, KOR_INTERFACE_NAME_NOT_FOUND, "%255s", word);
    // The first word is taken only when it can be an interface name.
    if (status == KOR_SUCCESS && !_KorOsSpecIsSafeHostName(word, KOR_INTERFACE_NAME_MAX)) {
        status = KOR_INTERFACE_NAME_NOT_FOUND;
    }
    if (status == KOR_SUCCESS) {
        memcpy(name, word, strlen(word) + 1);
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_DEBUG_ERROR, "Cannot read interface name by using esxcli command: '%s', trying to use SysFS\n",
                  _KorStatusText(status));
    return _KorOsSpecFindInterfaceNameInEsxConf(location, name);
}

KOR_STATUS KorGetDeviceConnectionName(const KOR_DEVICE_LOCATION* location, char* buffer, uint32_t* length) {
    if (location == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    char name[KOR_INTERFACE_NAME_LENGTH] = {};
    KOR_STATUS status = _KorOsSpecFindInterfaceName(*location, name);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "KorGetDeviceConnectionName: Cannot read interface name - %s\n",
                      _KorStatusText(status));
        return status;
    }
    const uint32_t n = (uint32_t)strlen(name);
    // The name and its terminator must fit; a shorter buffer gets the name cut and the
    // length it needs.
    if (*length <= n) {
        if (buffer != nullptr && *length > 0) {
            KorStringCopySafe(buffer, *length, name, *length - 1);
        }
        *length = n;
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorStringCopySafe(buffer, *length, name, n + 1);
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorSwitchInterface(const char* interfaceName, bool up) {
    const char* function = up ? "_KorOsSpecUpBaseDriver" : "_KorOsSpecDownBaseDriver";
    if (interfaceName == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsSafeHostName(interfaceName, 255)) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Error, interface name '%s' cannot be used in a command\n", function,
                      interfaceName);
        return KOR_INVALID_PARAMETER;
    }
    const char* format = up ? "esxcli network nic up -n %s" : "esxcli network nic down -n %s";
    const size_t size = strlen(format) + strlen(interfaceName) + 1;
    char* command = (char*)KOR_ALLOCATE(size);
    if (command == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "%s: Error, cannot allocate memory for command buffer. Received base driver name: %s\n", function,
                      interfaceName);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KorPrintStringFormattedSafe(command, size, up ? "esxcli network nic up -n %s" : "esxcli network nic down -n %s",
                                interfaceName);
    KOR_STATUS status = _KorSilentCommand(command, up ? KOR_BASE_DRIVER_CANNOT_LOAD : KOR_BASE_DRIVER_CANNOT_UNLOAD);
    const int errorNumber = errno;
    if (status != KOR_SUCCESS) {
        if (errorNumber == ENOENT) {
            KorDebugPrint(KOR_DEBUG_ERROR,
                          "%s: up driver FAILED (Command %s), but errno is ENOENT - no such file or directory. Driver "
                          "does not exist\n",
                          function, command);
            status = KOR_SUCCESS;
        } else {
            KorDebugPrint(KOR_DEBUG_ERROR,
                          "%s: Error while command execution (status returned: %#x,errno: %d), command: %s\n", function,
                          status, errorNumber, command);
        }
    }
    KOR_FREE(command);
    return status;
}

KOR_STATUS _KorSwitchAdapterInterface(KorOsAdapter* adapter, bool up) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    char name[24] = {};
    KOR_STATUS status = _KorOsSpecFindInterfaceName(adapter->Location, name);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorStartBaseDriver: Cannot find interface name!\n");
        return status;
    }
    return up ? _KorOsSpecUpBaseDriver(name) : _KorOsSpecDownBaseDriver(name);
}

}  // namespace

KOR_STATUS _KorOsSpecUpBaseDriver(const char* interfaceName) { return _KorSwitchInterface(interfaceName, true); }
KOR_STATUS _KorOsSpecDownBaseDriver(const char* interfaceName) { return _KorSwitchInterface(interfaceName, false); }
KOR_STATUS _KorStartBaseDriver(KorOsAdapter* adapter) { return _KorSwitchAdapterInterface(adapter, true); }
KOR_STATUS _KorStopBaseDriver(KorOsAdapter* adapter) { return _KorSwitchAdapterInterface(adapter, false); }

bool _KorIsBaseDriverStopped(KorOsAdapter* adapter) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorIsBaseDriverStopped: ERROR - adapter handle is not correct\n");
        return false;
    }
    char name[KOR_INTERFACE_NAME_LENGTH] = {};
    KOR_STATUS status = _KorOsSpecFindInterfaceName(adapter->Location, name);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorIsBaseDriverStopped: Cannot find interface name, status = %s!\n",
                      _KorStatusText(status));
        return false;
    }
    char command[64];
    KorPrintStringFormattedSafe(command, sizeof(command), "esxcli network nic list | grep %s", name);
    char link[64] = {};
    status = _KorScanResponseOfCommand(command, KOR_INVALID_PARAMETER, "%*s %*s %*s %*s %63s", link);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorIsBaseDriverStopped: Cannot perform command, KorStatus = %s\n",
                      _KorStatusText(KOR_INVALID_PARAMETER));
        return false;
    }
    return strcmp(link, "Up") != 0;
}
