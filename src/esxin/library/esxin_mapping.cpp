// Memory mapping and the register accessors that route every access by the adapter's
// connection (base driver or tool driver), and the fixed answers of this platform to the
// access layer's questions about port I/O, mappings, memory BARs, power states and ACPI.
#include "esxin_os_status.h"
#include "esxin_tooldriver.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "seam/device_memory.h"

namespace {

constexpr uint64_t KOR_ZT_MAP = 25;
constexpr uint64_t KOR_ZT_UNMAP = 26;
constexpr uint64_t KOR_ZT_TRANSLATE = 37;
// Register requests of callback 19: reads 13-15 and writes 19-21 for 8, 16 and 32 bits.
constexpr uint64_t KOR_ZT_REGISTER_READ8 = 13;
constexpr uint64_t KOR_ZT_REGISTER_WRITE8 = 19;

void* _KorAsPointer(uint64_t address) { return reinterpret_cast<void*>((uintptr_t)address); }

// Which path one register access of `adapter` takes; logs why there is none.
enum class KorRegisterPath { None, BaseDriver, ToolDriver };

KorRegisterPath _KorRegisterPathChecked(const KorOsAdapter* adapter, const char* caller) {
    if (adapter == nullptr) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: KorAdapter is NULL!\n", caller);
        return KorRegisterPath::None;
    }
    if (adapter->ConnectionKind == KOR_CONNECTION_BASE_DRIVER) {
        if (adapter->ConnectionMarker > 0) {
            return KorRegisterPath::BaseDriver;
        }
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Base Driver is not connected!\n", caller);
        return KorRegisterPath::None;
    }
    if (adapter->ConnectionKind != KOR_CONNECTION_TOOL_DRIVER) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Read/Write register is not possible without drivers in the system!\n",
                      caller);
        return KorRegisterPath::None;
    }
    if (!_KorOsSpecIsZtDriverConnected() || adapter->OsContext == nullptr) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: ZT Driver is not connected!\n", caller);
        return KorRegisterPath::None;
    }
    return KorRegisterPath::ToolDriver;
}

// A connected base driver's path, tested in line (every register request asks); any other
// answer takes the whole check above with its debug line for each refusal.
inline bool _KorIsBaseDriverPath(const KorOsAdapter* adapter) {
    return adapter != nullptr && adapter->ConnectionKind == KOR_CONNECTION_BASE_DRIVER && adapter->ConnectionMarker > 0;
}

// Tool-driver register read of 1, 2 or 4 bytes (width) at a mapped address.
uint32_t _KorZtReadRegister(const KorOsAdapter* adapter, uintptr_t address, uint32_t width) {
    KOR_ZT_DRIVER_REQUEST request;
    const uint64_t step = width == 1 ? 0 : width == 2 ? 1 : 2;
    KorZtRequestInitData(&request, KOR_ZT_REGISTER_READ8 + step, 24);
    KorZtPut<uint64_t>(&request, 24, (uint64_t)address);
    KorZtPut<uint64_t>(&request, 32, adapter->OsContext->KernelDevice);
    if (_KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request) != KOR_SUCCESS) {
        return 0;
    }
    return width == 1   ? KorZtGet<uint8_t>(&request, 16)
           : width == 2 ? KorZtGet<uint16_t>(&request, 16)
                        : KorZtGet<uint32_t>(&request, 16);
}

bool _KorZtWriteRegister(const KorOsAdapter* adapter, uintptr_t address, uint32_t value, uint32_t width) {
    KOR_ZT_DRIVER_REQUEST request;
    const uint64_t step = width == 1 ? 0 : width == 2 ? 1 : 2;
    KorZtRequestInitData(&request, KOR_ZT_REGISTER_WRITE8 + step, 32);
    KorZtPut<uint64_t>(&request, 24, (uint64_t)address);
    if (width == 1) {
        KorZtPut<uint8_t>(&request, 32, (uint8_t)value);
    } else if (width == 2) {
        KorZtPut<uint16_t>(&request, 32, (uint16_t)value);
    } else {
        KorZtPut<uint32_t>(&request, 32, value);
    }
    KorZtPut<uint64_t>(&request, 40, adapter->OsContext->KernelDevice);
    return _KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request) == KOR_SUCCESS && KorZtGet<uint8_t>(&request, 16) != 0;
}

bool _KorWriteRegisterViaBaseDriverEx(KorOsAdapter* adapter, uintptr_t address, uint32_t value, uint32_t width);

// The register access of an adapter without a connected base driver: the tool driver's, or
// none, with the debug line of the check.
[[gnu::noinline]] uint32_t _KorReadRegisterOther(KorOsAdapter* adapter, uintptr_t address, uint32_t width,
                                                 const char* caller) {
    switch (_KorRegisterPathChecked(adapter, caller)) {
    case KorRegisterPath::BaseDriver: return _KorOsSpecReadRegisterViaBaseDriver(adapter, address, width);
    case KorRegisterPath::ToolDriver: return _KorZtReadRegister(adapter, address, width);
    case KorRegisterPath::None: break;
    }
    return 0;
}

[[gnu::noinline]] bool _KorWriteRegisterOther(KorOsAdapter* adapter, uintptr_t address, uint32_t value, uint32_t width,
                                              const char* caller) {
    switch (_KorRegisterPathChecked(adapter, caller)) {
    case KorRegisterPath::BaseDriver: return _KorWriteRegisterViaBaseDriverEx(adapter, address, value, width);
    case KorRegisterPath::ToolDriver: return _KorZtWriteRegister(adapter, address, value, width);
    case KorRegisterPath::None: break;
    }
    return false;
}

inline uint32_t _KorReadRegisterEx(KorOsAdapter* adapter, uintptr_t address, uint32_t width, const char* caller) {
    if (_KorIsBaseDriverPath(adapter)) {
        return _KorOsSpecReadRegisterViaBaseDriver(adapter, address, width);
    }
    return _KorReadRegisterOther(adapter, address, width, caller);
}

// Narrow writes through a base driver: the base driver writes whole dwords, so the
// register is read first and only the low bits are replaced.
bool _KorWriteRegisterViaBaseDriverEx(KorOsAdapter* adapter, uintptr_t address, uint32_t value, uint32_t width) {
    if (width == 4) {
        return _KorOsSpecWriteRegisterViaBaseDriver(adapter, address, value, 4);
    }
    const uint32_t mask = width == 1 ? 0xFFu : 0xFFFFu;
    const uint32_t current = _KorOsSpecReadRegisterViaBaseDriver(adapter, address, width);
    return _KorOsSpecWriteRegisterViaBaseDriver(adapter, address, (current & ~mask) | (value & mask), width);
}

inline bool _KorWriteRegisterEx(KorOsAdapter* adapter, uintptr_t address, uint32_t value, uint32_t width,
                                const char* caller) {
    if (_KorIsBaseDriverPath(adapter)) {
        return width == 4 ? _KorOsSpecWriteRegisterViaBaseDriver(adapter, address, value, 4)
                          : _KorWriteRegisterViaBaseDriverEx(adapter, address, value, width);
    }
    return _KorWriteRegisterOther(adapter, address, value, width, caller);
}

}  // namespace

// ---- Mapping -----------------------------------------------------------------------------------
KOR_STATUS KorMmapAddress(void** virtualAddress, uint64_t physicalAddress, uint32_t* length) {
    if (virtualAddress == nullptr || physicalAddress == 0 || length == nullptr) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorMmapAddress: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_MAPPING, "KorMmapAddress: ZT driver call\n");
        KOR_ZT_DRIVER_REQUEST request;
        KorZtRequestInit(&request, KOR_ZT_MAP, 40);
        KorZtPut<uint32_t>(&request, 16, 1);
        KorZtPut<uint64_t>(&request, 32, physicalAddress);
        KorZtPut<uint32_t>(&request, 40, *length);
        _KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request);
        const KOR_STATUS status = KorZtGet<uint32_t>(&request, 16);
        const uint32_t requested = *length;
        if (status == KOR_SUCCESS) {
            *virtualAddress = _KorAsPointer(KorZtGet<uint64_t>(&request, 24));
            *length = KorZtGet<uint32_t>(&request, 40);
        }
        KorDebugPrint(KOR_ZT_DEBUG_MAPPING,
                      "Mapped VirtualAddress = %p, PhysAddr = %08X, Req Len: %u, Actual Len: %u\n",
                      status == KOR_SUCCESS ? *virtualAddress : nullptr, (unsigned)physicalAddress, requested,
                      status == KOR_SUCCESS ? *length : 0u);
        return status;
    }
    if (_KorOsSpecIsInitialized()) {
        KorDebugPrint(KOR_ZT_DEBUG_MAPPING, "KorMmapAddress: casting pointer\n");
        *virtualAddress = _KorAsPointer(physicalAddress);
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorMmapAddress: ERROR, not connected\n");
    return KOR_ZT_NOT_CONNECTED;
}

KOR_STATUS KorUnmapAddress(void* virtualAddress, uint64_t physicalAddress, uint32_t length) {
    if (_KorOsSpecIsZtDriverConnected()) {
        KOR_ZT_DRIVER_REQUEST request;
        KorZtRequestInit(&request, KOR_ZT_UNMAP, 40);
        KorZtPut<uint32_t>(&request, 16, 1);
        KorZtPut<uint64_t>(&request, 24, (uint64_t)(uintptr_t)virtualAddress);
        KorZtPut<uint64_t>(&request, 32, physicalAddress);
        KorZtPut<uint32_t>(&request, 40, length);
        _KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request);
        return KorZtGet<uint32_t>(&request, 16);
    }
    return _KorOsSpecIsInitialized() ? KOR_SUCCESS : KOR_ZT_NOT_LOADED;
}

uint64_t KorGetPhysicalMemoryAddress(void* address) {
    if (_KorOsSpecIsInitialized()) {
        return (uint64_t)(uintptr_t)address;
    }
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "KorGetPhysicalMemoryAddress: Mapping userspace is disabled, but ZT driver is not connected!\n");
        return 0;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_TRANSLATE, 24);
    KorZtPut<uint64_t>(&request, 24, (uint64_t)(uintptr_t)address);
    _KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request);
    return KorZtGet<uint64_t>(&request, 16);
}

// ---- Register routing ----------------------------------------------------------------------------
uint8_t KorReadRegister8Ex(KorOsAdapter* adapter, uintptr_t address) {
    return (uint8_t)_KorReadRegisterEx(adapter, address, 1, __func__);
}
uint16_t KorReadRegister16Ex(KorOsAdapter* adapter, uintptr_t address) {
    return (uint16_t)_KorReadRegisterEx(adapter, address, 2, __func__);
}
uint32_t KorReadRegister32Ex(KorOsAdapter* adapter, uintptr_t address) {
    return _KorReadRegisterEx(adapter, address, 4, __func__);
}
bool KorWriteRegister8Ex(KorOsAdapter* adapter, uintptr_t address, uint8_t value) {
    return _KorWriteRegisterEx(adapter, address, value, 1, __func__);
}
bool KorWriteRegister16Ex(KorOsAdapter* adapter, uintptr_t address, uint16_t value) {
    return _KorWriteRegisterEx(adapter, address, value, 2, __func__);
}
bool KorWriteRegister32Ex(KorOsAdapter* adapter, uintptr_t address, uint32_t value) {
    return _KorWriteRegisterEx(adapter, address, value, 4, __func__);
}

namespace {
constexpr char KOR_LINK_ONLY[] = "%s: Function should not be used - it exist only to resolve linking errors!\n";
}  // namespace

uint8_t KorReadRegister8(KorOsAdapter* /*adapter*/, uintptr_t /*address*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_LINK_ONLY, __func__);
    return 0;
}
uint16_t KorReadRegister16(KorOsAdapter* /*adapter*/, uintptr_t /*address*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_LINK_ONLY, __func__);
    return 0;
}
uint32_t KorReadRegister32(KorOsAdapter* /*adapter*/, uintptr_t /*address*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_LINK_ONLY, __func__);
    return 0;
}
bool KorWriteRegister8(KorOsAdapter* /*adapter*/, uintptr_t /*address*/, uint8_t /*value*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_LINK_ONLY, __func__);
    return false;
}
bool KorWriteRegister16(KorOsAdapter* /*adapter*/, uintptr_t /*address*/, uint16_t /*value*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_LINK_ONLY, __func__);
    return false;
}
bool KorWriteRegister32(KorOsAdapter* /*adapter*/, uintptr_t /*address*/, uint32_t /*value*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_LINK_ONLY, __func__);
    return false;
}

// ---- Fixed answers of this platform --------------------------------------------------------------
namespace {
constexpr char KOR_NO_PORT_IO[] = "%s: Function is not supported in the OS\n";
}  // namespace

uint8_t KorReadPort8(uint16_t /*port*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_NO_PORT_IO, __func__);
    return 0;
}
uint16_t KorReadPort16(uint16_t /*port*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_NO_PORT_IO, __func__);
    return 0;
}
uint32_t KorReadPort32(uint16_t /*port*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_NO_PORT_IO, __func__);
    return 0;
}
void KorWritePort8(uint16_t /*port*/, uint8_t /*value*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_NO_PORT_IO, __func__);
}
void KorWritePort16(uint16_t /*port*/, uint16_t /*value*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_NO_PORT_IO, __func__);
}
void KorWritePort32(uint16_t /*port*/, uint32_t /*value*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, KOR_NO_PORT_IO, __func__);
}

bool KorIsPortIoSupported() { return false; }
KOR_STATUS KorRequestPortIoAccess() { return KOR_SUCCESS; }
bool KorIsUserSpaceMappingEnabled() { return false; }
// Only a host that tells (the seam) answers; otherwise the question is not supported here.
KOR_STATUS _KorIsMemoryBarExclusive(const KOR_DEVICE* device, bool* exclusive) {
    bool held = false;
    if (device == nullptr || exclusive == nullptr ||
        !KorSeamIsMemoryBarHeldElsewhere(device->Location.Segment, device->Location.Bus,
                                         (uint8_t)KorLocationDevice(device->Location),
                                         (uint8_t)KorLocationFunction(device->Location), &held)) {
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    *exclusive = held;
    return KOR_SUCCESS;
}
KOR_STATUS _KorOsSpecSetRuntimeD3(KorOsAdapter* /*adapter*/, bool /*enable*/) {
    return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
}
KOR_STATUS _KorOsSpecPowerStateHook(KorOsAdapter* /*adapter*/, uint32_t /*state*/) {
    return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
}
void _KorOsSpecHandleExclusiveMemoryBar() {}
void _KorOsSpecRefreshDeviceResources(KorOsAdapter* /*adapter*/) {}
uint64_t _KorOsSpecFindRsdp() { return 0; }
uint32_t KorGetMaximumDmaAllocationSize() { return KOR_MAX_DMA_ALLOCATION; }
