// Names of the base drivers bound to PCI locations, their public ids, and their versions
// from the installed packages, the drivers themselves or the host's tools.
#include <cstring>

#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_status.h"

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr uint32_t KOR_NO_INTERFACE = 0xFFFFFFFF;
// Only the head of a package's XML file is searched for its version.
constexpr size_t KOR_VIB_XML_HEAD = 1000;
// Longest driver or package name taken from the host.
constexpr uint32_t KOR_DRIVER_NAME_MAX = 63;

struct KOR_BASE_DRIVER_ID {
    uint32_t Id;
    const char* Name;
    uint32_t InterfaceIndex;  // KOR_NO_INTERFACE for the older packages
};

constexpr KOR_BASE_DRIVER_ID g_KorBaseDriverIds[] = {
    {0, "voskn", 1},
    {1, "parvoxn", 2},
    {2, "parvoxn_ens", 4},
    {3, "selkn", 0},
    {4, "selkn_ens", 5},
    {5, "vexan", 3},
    {7, "net-vosk", KOR_NO_INTERFACE},
    {8, "net-parvox", KOR_NO_INTERFACE},
    {9, "net-selk", KOR_NO_INTERFACE},
    {10, "net-vexa", KOR_NO_INTERFACE},
};

const KOR_BASE_DRIVER_ID* _KorDriverById(uint32_t id) {
    for (const KOR_BASE_DRIVER_ID& d : g_KorBaseDriverIds) {
        if (d.Id == id) {
            return &d;
        }
    }
    return nullptr;
}

const char* _KorStatusText(KOR_STATUS status) {
    const char* text = KorGetStatusCodeDescription(status);
    return text != nullptr ? text : "";
}

// Copies `text` into `buffer` cut to size - 1 characters; 0xC86A0002 when it was cut.
KOR_STATUS _KorCopyBounded(char* buffer, uint32_t size, const char* text, size_t n) {
    KOR_STATUS status = KOR_SUCCESS;
    if (n + 1 > size) {
        n = size - 1;
        status = KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(buffer, text, n);
    buffer[n] = '\0';
    return status;
}

}  // namespace

KOR_STATUS _KorBaseDriverNameToId(const char* name, uint32_t* id) {
    if (name == nullptr || id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    for (const KOR_BASE_DRIVER_ID& d : g_KorBaseDriverIds) {
        if (strcmp(d.Name, name) == 0) {
            *id = d.Id;
            return KOR_SUCCESS;
        }
    }
    return KOR_BASE_DRIVER_NOT_FOUND;
}

KOR_STATUS _KorOsSpecFindBaseDriverName(KOR_DEVICE_LOCATION location, char* buffer, uint32_t size) {
    if (buffer == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecFindBaseDriverName: Destination buffer is NULL!\n");
        return KOR_INVALID_PARAMETER;
    }
    if (size == 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecFindBaseDriverName: Buffer size is 0!\n");
        return KOR_INVALID_PARAMETER;
    }
    char command[96];
    KorPrintStringFormattedSafe(command, sizeof(command), "esxcli network nic list | grep %04x:%02x:%02x.%x",
                                location.Segment, location.Bus, (unsigned)KorLocationDevice(location),
                                (unsigned)KorLocationFunction(location));
    char driver[256] = {};
    KOR_STATUS status = _KorScanResponseOfCommand(command, KOR_INTERFACE_NAME_NOT_FOUND, "%*s %*s %255s", driver);
    // A line without a usable driver column counts as no answer.
    if (status == KOR_SUCCESS && !_KorOsSpecIsSafeHostName(driver, KOR_DRIVER_NAME_MAX)) {
        status = KOR_INTERFACE_NAME_NOT_FOUND;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecFindBaseDriverName: esxcli command failed! Trying to read base "
                                       "driver name by using BaseDriverID from the KOR_DEVICE_LOCATION\n");
        const char* tableName = _KorOsSpecBaseDriverTableName(location.BaseDriverId);
        if (tableName == nullptr) {
            return status;
        }
        KorStringCopySafe(driver, sizeof(driver), tableName, strlen(tableName) + 1);
    }
    char name[sizeof(driver) + 8];
    KorPrintStringFormattedSafe(name, sizeof(name), location.Native != 0 ? "%s" : "net-%s", driver);
    const size_t n = strlen(name);
    if (n + 1 > size) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "_KorOsSpecFindBaseDriverName: Buffer is too small (%d < %d)!\n_KorOsSpecFindBaseDriverName: "
                      "Base driver name: '%s'\n",
                      (int)size, (int)(n + 1), name);
    }
    return _KorCopyBounded(buffer, size, name, n);
}

bool _KorIsBaseDriverAvailable(const KOR_DEVICE_LOCATION* location) {
    if (location == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorIsBaseDriverAvailable: PciDevice is NULL\n");
        return false;
    }
    char name[256];
    KOR_STATUS status = _KorOsSpecFindBaseDriverName(*location, name, sizeof(name));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorIsBaseDriverAvailable: Cannot find base driver name - %s\n",
                      _KorStatusText(status));
        return false;
    }
    return true;
}

KOR_STATUS _KorOsSpecGetBaseDriverVersionFromSysFs(const char* driverName, char* text, uint32_t length) {
    if (driverName == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Base driver name is NULL!\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (text == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Version is NULL!\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (length == 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: VersionLength is 0!\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    text[0] = '\0';
    if (driverName[0] == '\0') {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: BaseDriverName length is 0!\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsSafeHostName(driverName, KOR_DRIVER_NAME_MAX)) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Base driver name '%s' cannot be used in a command\n", __func__, driverName);
        return KOR_INVALID_PARAMETER;
    }
    char folder[1024];
    char command[1200];
    char path[4096] = {};
    KOR_STATUS status = KOR_BASE_DRIVER_NOT_FOUND;
    if (_KorOsSpecCommandHostPath("/var/db/esximg/vibs/", folder, sizeof(folder)) &&
        KorPrintStringFormattedSafe(command, sizeof(command), "ls %s%s*.xml 2>/dev/null", folder, driverName) <
            (int)sizeof(command)) {
        status = _KorScanResponseOfCommand(command, KOR_BASE_DRIVER_NOT_FOUND, "%4095s", path);
    }
    if (status != KOR_SUCCESS || path[0] == '\0') {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot find XML for %s driver vib\n", driverName);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    FILE* file = KorOpenFile(path, "r");
    if (file == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot open XML for %s driver vib\n", driverName);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    char head[KOR_VIB_XML_HEAD + 1] = {};
    const size_t got = fread(head, 1, KOR_VIB_XML_HEAD, file);
    KorCloseFile(file);
    head[got] = '\0';
    const char* start = strstr(head, "<version>");
    if (start == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Version tag inside the VIB XML of '%s' base driver not found\n", driverName);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    start += strlen("<version>");
    const char* end = strstr(start, "</version>");
    if (end == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Version end tag inside the VIB XML of '%s' base driver not found\n",
                      driverName);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    // The version is stored cut to the buffer, as the package text may be longer.
    _KorCopyBounded(text, length, start, (size_t)(end - start));
    return KOR_SUCCESS;
}

KOR_STATUS KorGetBaseDriverVersionById(uint32_t id, char* text, uint32_t length) {
    const KOR_BASE_DRIVER_ID* driver = _KorDriverById(id);
    if (driver == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Base driver ID is not correct\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorOsSpecGetBaseDriverVersionFromSysFs(driver->Name, text, length);
    if (status == KOR_SUCCESS) {
        return KOR_SUCCESS;
    }
    if (driver->InterfaceIndex == KOR_NO_INTERFACE || text == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorOsSpecInvokeBaseDriverInfoMethod(&_KorOsSpecGetBaseDriverInterfaces()[driver->InterfaceIndex], text,
                                                length);
}

KOR_STATUS KorGetNativeBaseDriverVersionByLocation(const KOR_DEVICE_LOCATION* location, char* text, uint32_t length) {
    if (location == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: DeviceLocation is NULL\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (text == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t firstWord = 0;
    memcpy(&firstWord, location, sizeof(firstWord));
    if (firstWord == 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: DeviceLocation is 0\n", __func__);
        return KOR_INVALID_PCI_SLOT;
    }
    const int bus = location->Bus;
    const int dev = (int)KorLocationDevice(*location);
    const int fn = (int)KorLocationFunction(*location);
    char name[256] = {};
    KOR_STATUS status = _KorOsSpecFindBaseDriverName(*location, name, sizeof(name));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Cannot find base driver name for %d/%d/%d\n", __func__, bus, dev, fn);
        return status;
    }
    KOR_BASE_DRIVER_INTERFACE* entry = _KorOsSpecFindBaseDriverInterface(name);
    if (entry == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Cannot find base driver interface for %d/%d/%d\n", __func__, bus, dev, fn);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    if (_KorOsSpecInvokeBaseDriverInfoMethod(entry, text, length) == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "KorGetBaseDriverVersionByLocation: Base driver version for adapter %d/%d/%d read by using MGMT "
                      "command: %s\n",
                      bus, dev, fn, text);
        return KOR_SUCCESS;
    }
    char interfaceName[KOR_INTERFACE_NAME_LENGTH] = {};
    status = _KorOsSpecFindInterfaceName(*location, interfaceName);
    if (status != KOR_SUCCESS) {
        return status;
    }
    char command[128];
    KorPrintStringFormattedSafe(command, sizeof(command), "esxcli software vib list | grep %s", name);
    char version[256] = {};
    status = _KorScanResponseOfCommand(command, KOR_BASE_DRIVER_NOT_FOUND, "%*s %255s", version);
    if (status != KOR_SUCCESS || version[0] == '\0') {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "KorGetBaseDriverVersionByLocation: Command '%s' failed for adapter %d/%d/%d/%d\n", command,
                      location->Segment, bus, dev, fn);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    _KorCopyBounded(text, length, version, strlen(version));
    KorDebugPrint(KOR_DEBUG_ERROR, "%s: Found base driver version by using esxcli command. Version = %s\n", __func__,
                  text);
    return KOR_SUCCESS;
}

KOR_STATUS KorGetLegacyBaseDriverVersionByLocation(const KOR_DEVICE_LOCATION* location, char* text, uint32_t length) {
    if (location == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: DeviceLocation is NULL\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (text == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    char name[256] = {};
    KOR_STATUS status = _KorOsSpecFindBaseDriverName(*location, name, sizeof(name));
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t id = 0;
    status = _KorBaseDriverNameToId(name, &id);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot convert base driver name (%s) to base driver ID: %s\n", name,
                      _KorStatusText(status));
        return status;
    }
    return KorGetBaseDriverVersionById(id, text, length);
}

KOR_STATUS KorGetBaseDriverVersionByLocation(const KOR_DEVICE_LOCATION* location, char* text, uint32_t length) {
    if (location == nullptr || text == nullptr || length == 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Invalid parameter: %p, %p, %d\n", (const void*)location, (void*)text,
                      (int)length);
        return KOR_INVALID_PARAMETER;
    }
    return location->Native != 0 ? KorGetNativeBaseDriverVersionByLocation(location, text, length)
                                 : KorGetLegacyBaseDriverVersionByLocation(location, text, length);
}

KOR_STATUS KorGetBaseDriverVersion(KorOsAdapter* adapter, char* text, uint32_t length) {
    if (text == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        KorDebugPrint(KOR_DEBUG_ERROR, "KorGetBaseDriverVersion: Adapter Handle is not valid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->OsContext == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "KorGetBaseDriverVersion: OS context is NULL\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorGetBaseDriverVersionByLocation(&adapter->Location, text, length);
}

KOR_STATUS _KorOsSpecGetBaseDriverVersionViaCommand(const char* driverName, char* text, uint32_t length) {
    if (driverName == nullptr || text == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsSafeHostName(driverName, KOR_DRIVER_NAME_MAX)) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Base driver name '%s' cannot be used in a command\n", __func__, driverName);
        return KOR_INVALID_PARAMETER;
    }
    char command[160];
    char version[31] = {};
    KorPrintStringFormattedSafe(command, sizeof(command), "esxcfg-module -i %s 2>/dev/null | grep Version", driverName);
    KOR_STATUS status =
        _KorScanResponseOfCommand(command, KOR_BASE_DRIVER_NOT_FOUND, "%*s %*[^0123456789]%30s", version);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Command '%s' failed for base driver %s\n", __func__, command, driverName);
        if (!_KorIsEsxcliCheckEnabled()) {
            return status;
        }
        KorPrintStringFormattedSafe(command, sizeof(command), "esxcli software vib list | grep %s", driverName);
        status = _KorScanResponseOfCommand(command, KOR_BASE_DRIVER_NOT_FOUND, "%*[^ ]%*[^0123456789]%30s", version);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if (version[0] == '\0') {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Version string is empty!\n", __func__);
        return KOR_IOCTL_FAILED;
    }
    status = _KorCopyBounded(text, length, version, strlen(version));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Version string is too long (%s)!\n", __func__, version);
    }
    return status;
}

KOR_STATUS KorGetBaseDriverCapabilities(KOR_DEVICE_LOCATION /*location*/, void* /*buffer*/, uint32_t /*size*/,
                                        uint32_t /*a*/, uint32_t /*b*/) {
    KorDebugPrint(KOR_DEBUG_ERROR, "%s: Function not implemented\n", __func__);
    return KOR_NOT_IMPLEMENTED;
}
