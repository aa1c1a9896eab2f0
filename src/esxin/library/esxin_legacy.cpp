// Adapters of older driver packages: the character device the host makes for each network
// interface (/dev/char/vmkdriver/<interface>), with a private register request and the
// EEPROM request that carries the NVM-access record.
#include <fcntl.h>

#include <cerrno>
#include <cstddef>

#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "seam/char_device.h"

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr uint32_t KOR_DEBUG_TRACE = 0x10000;
constexpr char KOR_LEGACY_DEVICE_FOLDER[] = "/dev/char/vmkdriver";

constexpr unsigned long KOR_LEGACY_IOCTL_REGISTER = 0x89F8;
constexpr unsigned long KOR_LEGACY_IOCTL_NVM = 0x8946;
constexpr uint32_t KOR_LEGACY_REGISTER_READ = 9;
constexpr uint32_t KOR_LEGACY_REGISTER_WRITE = 10;
// Longest interface name a device node can carry.
constexpr uint32_t KOR_LEGACY_NAME_MAX = KOR_INTERFACE_NAME_LENGTH - 1;

struct KOR_LEGACY_REGISTER_REQUEST {
    uint32_t Command;
    uint32_t Offset;  // from the start of the register BAR
    uint32_t Value;
};
static_assert(sizeof(KOR_LEGACY_REGISTER_REQUEST) == 12, "register request is 12 bytes");

// The argument block of both requests: the interface name stays zero (the device node
// already names the interface), then the request's address.
struct KOR_LEGACY_IOCTL_BLOCK {
    char InterfaceName[16];
    void* Request;
    uint8_t Zero[16];
};
static_assert(sizeof(KOR_LEGACY_IOCTL_BLOCK) == 40, "ioctl argument block is 40 bytes");
static_assert(offsetof(KOR_LEGACY_IOCTL_BLOCK, Request) == 16, "request pointer at 16");

int _KorLegacyIoctl(int descriptor, unsigned long request, void* payload) {
    KOR_LEGACY_IOCTL_BLOCK block = {};
    block.Request = payload;
    return KorSeamCharDeviceIoctl(descriptor, request, &block);
}

// The checks shared by the register read and write; false (with its line) when the adapter
// cannot take a request on this path.
bool _KorLegacyUsable(const KorOsAdapter* adapter) {
    if (adapter == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "The adapter handle is NULL\n");
        return false;
    }
    const int bus = adapter->Location.Bus;
    const int device = (int)KorLocationDevice(adapter->Location);
    const int function = (int)KorLocationFunction(adapter->Location);
    if (adapter->Location.Native != 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "The given adapter (%d/%d/%d) is connected to the native base driver!\n", bus,
                      device, function);
        return false;
    }
    if (adapter->ConnectionMarker <= 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "The given adapter (%d/%d/%d) is not connected to the base driver\n", bus,
                      device, function);
        return false;
    }
    return true;
}

}  // namespace

KOR_STATUS _KorOsSpecConnectToLegacyBaseDriver(KorOsAdapter* adapter) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Adapter handle is not valid: %p\n", (void*)adapter);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    char name[KOR_INTERFACE_NAME_LENGTH] = {};
    KOR_STATUS status = _KorOsSpecFindInterfaceName(adapter->Location, name);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot find interface name\n");
        return status;
    }
    // The name comes from the host's tools; it must not lead out of the device folder.
    if (!_KorOsSpecIsSafeHostName(name, KOR_LEGACY_NAME_MAX) || name[0] == '.') {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot find interface name\n");
        return KOR_INTERFACE_NAME_NOT_FOUND;
    }
    char path[64];
    KorPrintStringFormattedSafe(path, sizeof(path), "%s/%s", KOR_LEGACY_DEVICE_FOLDER, name);
    const int descriptor = KorSeamCharDeviceOpen(path, O_RDWR);
    if (descriptor <= 0) {
        if (descriptor == 0) {
            KorSeamCharDeviceClose(descriptor);
        }
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot open driver at the path: '%s'\n", path);
        return KOR_BASE_DRIVER_NOT_CONNECTED;
    }
    adapter->ConnectionMarker = descriptor;
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecDisconnectFromLegacyBaseDriver(KorOsAdapter* adapter) {
    if (adapter == nullptr || adapter->ConnectionMarker <= 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Base driver not connected - skipping disconnecting...\n");
        return KOR_SUCCESS;
    }
    if (KorSeamCharDeviceClose(adapter->ConnectionMarker) != 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Cannot close base driver descriptor. Errno = %d\n", errno);
        return KOR_BASE_DRIVER_NOT_CONNECTED;
    }
    adapter->ConnectionMarker = KOR_MARKER_NONE;
    return KOR_SUCCESS;
}

bool _KorOsSpecAccessRegisterViaLegacyBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t command,
                                                 uint32_t* value, uint32_t width) {
    if (adapter == nullptr || value == nullptr) {
        return false;
    }
    // A narrow access whose dword would run past the end of the mapped flash window goes to
    // the window's last dword; the value is not shifted on this path.
    uintptr_t target = address;
    const uintptr_t window = adapter->FlashWindowAddress;
    const uintptr_t size = adapter->FlashWindowSize;
    if (width >= 1 && width <= 3 && window != 0 && size >= 4 && address > window && address - window < size &&
        address - window + 4 > size) {
        target = window + size - 4;
    }
    KOR_LEGACY_REGISTER_REQUEST request = {};
    request.Command = command;
    request.Offset = (uint32_t)(target - adapter->RegisterBase);
    if (command == KOR_LEGACY_REGISTER_WRITE) {
        request.Value = *value;
    }
    if (_KorLegacyIoctl(adapter->ConnectionMarker, KOR_LEGACY_IOCTL_REGISTER, &request) < 0) {
        KorDebugPrintWithLocation(KOR_DEBUG_ERROR, __FILE__, __LINE__, "Ioctl failed, errno = %d\n", errno);
        return false;
    }
    if (command == KOR_LEGACY_REGISTER_READ) {
        *value = request.Value;
    }
    return true;
}

uint32_t _KorOsSpecReadRegisterViaLegacyBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t width) {
    if (!_KorLegacyUsable(adapter)) {
        return 0;
    }
    uint32_t value = 0;
    if (!_KorOsSpecAccessRegisterViaLegacyBaseDriver(adapter, address, KOR_LEGACY_REGISTER_READ, &value, width)) {
        return 0;
    }
    KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_TRACE, "%s: Read 0x%X from %p address\n", __func__, value, (void*)address);
    return value;
}

bool _KorOsSpecWriteRegisterViaLegacyBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t value,
                                                uint32_t width) {
    if (!_KorLegacyUsable(adapter)) {
        return false;
    }
    return _KorOsSpecAccessRegisterViaLegacyBaseDriver(adapter, address, KOR_LEGACY_REGISTER_WRITE, &value, width);
}

int _KorOsSpecLegacyNvmIoctl(int descriptor, KOR_NVM_ACCESS_RECORD* record) {
    if (record == nullptr || descriptor <= 0) {
        errno = EBADF;
        return -1;
    }
    return _KorLegacyIoctl(descriptor, KOR_LEGACY_IOCTL_NVM, record) < 0 ? -1 : 0;
}
