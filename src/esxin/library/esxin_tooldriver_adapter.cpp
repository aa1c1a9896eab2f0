// An adapter's OS side in tool-driver mode: exclusive use of the device, its memory
// resources, the kernel-mode context in DMA memory and the interrupt hooks.
#include <cstring>

#include "kor_os_host.h"
#include "esxin_os_status.h"
#include "esxin_tooldriver.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_pci.h"

namespace {

constexpr uint64_t KOR_ZT_DEVICE_IN_USE_QUERY = 1;
constexpr uint64_t KOR_ZT_DEVICE_MARK = 2;
constexpr uint64_t KOR_ZT_DEVICE_RESOURCES = 3;
constexpr uint64_t KOR_ZT_DEVICE_RELEASE = 4;
constexpr uint64_t KOR_ZT_INTERRUPT_HOOK = 1;
constexpr uint64_t KOR_ZT_INTERRUPT_UNHOOK = 3;

constexpr uint32_t KOR_ZT_RESOURCES = 40;
constexpr uint32_t KOR_ZT_RESOURCE_COUNT = 6;
constexpr uint32_t KOR_ZT_RESOURCE_SIZE = 12;
constexpr uint32_t KOR_ZT_KERNEL_DEVICE = 112;

// The 24-byte context the driver's interrupt handler marks, one per adapter, in DMA memory.
#pragma pack(push, 1)
struct KOR_KERNEL_MODE_CONTEXT {
    uint32_t Zero;
    uint8_t InterruptSeen;
    uint8_t Reserved[3];
    uint64_t RegisterBase;
    uint32_t InterruptLine;
    uint32_t MacType;
};
#pragma pack(pop)
static_assert(sizeof(KOR_KERNEL_MODE_CONTEXT) == 24, "the kernel-mode context is 24 bytes");
static_assert(offsetof(KOR_KERNEL_MODE_CONTEXT, InterruptSeen) == 4, "interrupt-seen byte at 4");

void* _KorAsPointer(uint64_t address) { return reinterpret_cast<void*>((uintptr_t)address); }

void _KorFreeKernelModeContext(KOR_OS_DEVICE_CONTEXT* context) {
    if (context->KernelModeContext != 0) {
        _KorFreeMemoryNonPagedPci(context->KernelDevice, _KorAsPointer(context->KernelModeContext));
        context->KernelModeContext = 0;
    }
}

}  // namespace

bool _KorOsSpecIsDeviceInUse(const KOR_DEVICE_LOCATION* location) {
    if (location == nullptr) {
        return false;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_DEVICE_IN_USE_QUERY, 24);
    KorZtPutLocation(&request, 16, *location);
    _KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request);
    return KorZtGet<uint8_t>(&request, 32) != 0;
}

bool _KorOsSpecSetDeviceInUse(KorOsAdapter* adapter, const KOR_DEVICE_LOCATION* location, bool inUse) {
    if (adapter == nullptr || location == nullptr) {
        return false;
    }
    if (adapter->OsContext != nullptr) {
        adapter->OsContext->InUse = inUse ? 1 : 0;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_DEVICE_MARK, 24);
    KorZtPutLocation(&request, 16, *location);
    KorZtPut<uint8_t>(&request, 33, inUse ? 1 : 0);
    _KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request);
    return KorZtGet<uint8_t>(&request, 32) != 0;
}

KOR_STATUS _KorRequestPciMemoryRegions(KOR_OS_DEVICE_CONTEXT* context, const KOR_DEVICE_LOCATION* location,
                                       KOR_DEVICE* device) {
    if (context == nullptr || location == nullptr || device == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "Request pci memory regions.\n");
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_DEVICE_RESOURCES, 104);
    KorZtPut<uint32_t>(&request, 16, 1);
    KorZtPutLocation(&request, 24, *location);
    _KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request);
    const KOR_STATUS status = KorZtGet<uint32_t>(&request, 16);
    uint32_t found = 0;
    KOR_DEVICE_BAR bars[KOR_ZT_RESOURCE_COUNT] = {};
    for (uint32_t i = 0; i < KOR_ZT_RESOURCE_COUNT; ++i) {
        const uint32_t at = KOR_ZT_RESOURCES + i * KOR_ZT_RESOURCE_SIZE;
        const uint32_t type = KorZtGet<uint32_t>(&request, at);
        const uint64_t address = KorZtGet<uint64_t>(&request, at + 4);
        KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "The Ioresource returned %08x'%08x, of type %d\n",
                      (unsigned)(address >> 32), (unsigned)address, (int)type);
        if (address != 0) {
            bars[found].Type = type;
            bars[found].Address = address;
            ++found;
        }
    }
    KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "The Status from the ioctl returned  %d\n", (int)status);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "Failed for request resource.\n");
        return status;
    }
    for (uint32_t i = 0; i < found; ++i) {
        device->Bars[i] = bars[i];
    }
    if (found != device->BarCount) {
        KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "The PCi BAR resource count and the system resource count do not match\n");
        device->BarCount = found;
    }
    const uint64_t kernelDevice = KorZtGet<uint64_t>(&request, KOR_ZT_KERNEL_DEVICE);
    if (kernelDevice == 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "Did not received pDev pointer to device in kernel.\n");
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    context->KernelDevice = kernelDevice;
    KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "_KorDeviceResourceIoctl: PDev = %p\n", _KorAsPointer(kernelDevice));
    return KOR_SUCCESS;
}

namespace {
// Resources, the kernel-mode context and (for exclusive use) the in-use mark; what it
// took is given back when a later step fails.
KOR_STATUS _KorZtSetUpDevice(KOR_OS_DEVICE_CONTEXT* context, const KOR_DEVICE_LOCATION* location, KOR_DEVICE* device,
                             KorOsAdapter* adapter, bool exclusive) {
    KOR_STATUS status = _KorRequestPciMemoryRegions(context, location, device);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint64_t physical = 0;
    void* kernelMode = _KorAllocateMemoryNonPagedPci(context->KernelDevice, sizeof(KOR_KERNEL_MODE_CONTEXT), 0,
                                                     &physical, __FILE__, __LINE__);
    if (kernelMode == nullptr) {
        KorDebugPrint(
            KOR_ZT_DEBUG_ERROR,
            "_KorOsSpecInitializeAdapterWithZtDriver: ERROR: Memory allocation for KernelModeContext failed.\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    context->KernelModeContext = (uint64_t)(uintptr_t)kernelMode;
    if (exclusive) {
        const bool granted = _KorOsSpecSetDeviceInUse(adapter, location, true);
        KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "_KorOsSpecInitializeAdapterWithZtDriver: Adapter Can be used: %s\n",
                      granted ? "YES" : "NO");
        if (!granted) {
            context->InUse = 0;
            _KorFreeKernelModeContext(context);
            return KOR_ADAPTER_IN_USE;
        }
    }
    return KOR_SUCCESS;
}
}  // namespace

KOR_STATUS _KorOsSpecInitializeAdapterWithZtDriver(KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                                   KorOsAdapter* adapter, uint32_t initFlags) {
    if (device == nullptr || adapter == nullptr || adapter->OsContext == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
    const bool exclusive = (initFlags & (KOR_INIT_TRANSMIT_RECEIVE | KOR_INIT_TAKE_FROM_BASE_DRIVER)) != 0;
    // The interface taken down for us, brought up again when the set-up fails later on.
    char stopped[KOR_INTERFACE_NAME_LENGTH] = {};
    if (exclusive) {
        if (_KorOsSpecIsDeviceInUse(&location)) {
            KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Adapter is already in use\n", __func__);
            return KOR_ADAPTER_IN_USE;
        }
        if ((initFlags & KOR_INIT_TAKE_FROM_BASE_DRIVER) != 0) {
            if (_KorIsBaseDriverAvailable(&location)) {
                char name[KOR_INTERFACE_NAME_LENGTH] = {};
                KOR_STATUS status = _KorOsSpecFindInterfaceName(location, name);
                if (status == KOR_SUCCESS) {
                    status = _KorOsSpecDownBaseDriver(name);
                }
                if (status != KOR_SUCCESS) {
                    return status;
                }
                KorStringCopySafe(stopped, sizeof(stopped), name, sizeof(name));
            } else {
                KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Base driver not found, skipping stopping\n", __func__);
            }
        }
    }
    KOR_STATUS status = _KorZtSetUpDevice(context, &location, device, adapter, exclusive);
    if (status != KOR_SUCCESS) {
        if (stopped[0] != '\0') {
            _KorOsSpecUpBaseDriver(stopped);
        }
        return status;
    }
    // The release gives the interface back only when this set-up took it: the flags it was
    // given may differ from the caller's (a virtual function never takes it).
    context->BaseDriverStopped = stopped[0] != '\0' ? 1 : 0;
    adapter->ConnectionKind = KOR_CONNECTION_TOOL_DRIVER;
    adapter->ConnectionMarker = KOR_MARKER_TOOL_DRIVER;
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecReleaseFunctionResources(KOR_OS_DEVICE_CONTEXT* context, const KOR_DEVICE_LOCATION& function) {
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_DEVICE_RELEASE, 104);
    KorZtPut<uint32_t>(&request, 16, KOR_DRIVER_CONNECTION_FAILED);
    KorZtPutLocation(&request, 24, function);
    KorZtPut<uint64_t>(&request, KOR_ZT_KERNEL_DEVICE, context->KernelDevice);
    _KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, &request);
    return KorZtGet<uint32_t>(&request, 16);
}

KOR_STATUS _KorOsSpecReleaseAdapterInZtMode(KorOsAdapter* adapter) {
    if (adapter == nullptr || adapter->OsContext == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
    KOR_STATUS result = KOR_SUCCESS;
    // A virtual function's resources are those of the kernel's function behind its record.
    const KOR_STATUS released = _KorOsSpecReleaseFunctionResources(
        context, context->VirtualFunction != 0 ? context->FunctionLocation : adapter->Location);
    if (released != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Cannot release memory regions, Status = %#x\n", __func__, released);
    }
    if (context->InUse != 0 && !_KorOsSpecSetDeviceInUse(adapter, &adapter->Location, false)) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Cannot mark device as not used\n", __func__);
    }
    if (context->BaseDriverStopped != 0) {
        context->BaseDriverStopped = 0;
        const KOR_STATUS started = _KorStartBaseDriver(adapter);
        if (started != KOR_SUCCESS) {
            KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Starting base driver failed! Status = %#x\n", __func__, started);
            result = started;
        }
    }
    _KorFreeKernelModeContext(context);
    return result;
}

// ---- Interrupts ---------------------------------------------------------------------------------
KOR_STATUS _KorOsSpecSetupInterruptInfo(KorOsAdapter* adapter) {
    if (_KorOsSpecIsDriverlessMode()) {
        return KOR_SUCCESS;
    }
    // A virtual function has no kernel-mode context of its own (its OS part is empty).
    if (adapter != nullptr && _KorOsIsVirtualFunctionLocation(adapter->Location)) {
        return KOR_SUCCESS;
    }
    if (adapter == nullptr || adapter->OsContext == nullptr || adapter->OsContext->KernelModeContext == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t dword15 = 0;
    KOR_STATUS status = _KorOsSpecReadPciConfigDword(&adapter->Location, 15, &dword15);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_KERNEL_MODE_CONTEXT kernelMode = {};
    kernelMode.RegisterBase = (uint64_t)adapter->RegisterBase;
    kernelMode.InterruptLine = dword15 & 0xFF;
    kernelMode.MacType = (uint32_t)adapter->MacType;
    if (KorUtoKMemcpy(_KorAsPointer(adapter->OsContext->KernelModeContext), &kernelMode, sizeof(kernelMode)) ==
        nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return KOR_SUCCESS;
}

namespace {
KOR_STATUS _KorZtInterruptRequest(KorOsAdapter* adapter, uint64_t function) {
    if (adapter == nullptr || adapter->OsContext == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, function, 16);
    KorZtPut<uint32_t>(&request, 16, 1);
    KorZtPut<uint64_t>(&request, 24, adapter->OsContext->KernelModeContext);
    _KorZtInvoke(KOR_ZT_CALLBACK_INTERRUPT, &request);
    return KorZtGet<uint32_t>(&request, 16);
}
}  // namespace

KOR_STATUS _KorOsSpecInitializeInterrupts(KorOsAdapter* adapter) {
    return _KorZtInterruptRequest(adapter, KOR_ZT_INTERRUPT_HOOK);
}

KOR_STATUS _KorOsSpecUninitializeInterrupts(KorOsAdapter* adapter) {
    return _KorZtInterruptRequest(adapter, KOR_ZT_INTERRUPT_UNHOOK);
}

bool _KorOsSpecHasInterruptOccurred(KorOsAdapter* adapter) {
    if (adapter == nullptr || adapter->OsContext == nullptr || adapter->OsContext->KernelModeContext == 0) {
        return false;
    }
    KOR_KERNEL_MODE_CONTEXT kernelMode = {};
    if (KorKtoUMemcpy(&kernelMode, _KorAsPointer(adapter->OsContext->KernelModeContext), sizeof(kernelMode)) ==
        nullptr) {
        return false;
    }
    return kernelMode.InterruptSeen != 0;
}
