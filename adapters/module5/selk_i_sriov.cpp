// SR-IOV of a 40-gigabit physical function as the host sees it, and a VF opened as an adapter of
// its own (selk_i_vf.h).
//
// The PF switches its VFs on and off in its SR-IOV capability and lists them as PCI functions at
// the routing ids the capability's first-VF offset and stride give. A VF function opened as an
// adapter is driven the way the PF drives its VFs: the VF record of the PF's VF operations
// (admin-queue rings, its VSI below the PF's VEB with its MAC filter, its queue pair), made on the
// PF adapter that is open for it; its own slots move frames on that queue pair through the PF.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_txrx.h"
#include "selk_i_vf.h"

namespace {

// The SR-IOV extended capability and its fields (offsets within it).
constexpr uint32_t kExtendedCapabilities = 0x100;
constexpr uint32_t kConfigSpaceBytes = 4096;
constexpr uint32_t kCapabilityLimit = 64;  // extended capabilities walked at most
constexpr uint32_t kSriovCapabilityId = 0x0010;
constexpr uint32_t kSriovControl = 0x08;
constexpr uint32_t kSriovControlVfEnable = 0x0001;
constexpr uint32_t kSriovControlVfMemory = 0x0008;
constexpr uint32_t kSriovCounts = 0x0C;  // InitialVFs, TotalVFs in the high half
constexpr uint32_t kSriovNumVfs = 0x10;
constexpr uint32_t kSriovNumVfsMask = 0xFFFF;
constexpr uint32_t kSriovOffsetStride = 0x14;  // first VF offset, VF stride in the high half
constexpr uint32_t kSriovEnableWaitMs = 100;

uint32_t _KorSelkConfig(const KOR_DEVICE_LOCATION& location, uint32_t offset) {
    uint32_t value = 0;
    return _KorReadPciConfigDwordChecked(location, offset / 4, &value) == KOR_SUCCESS ? value : 0;
}

bool _KorSelkWriteConfig(const KOR_DEVICE_LOCATION& location, uint32_t offset, uint32_t value) {
    return _KorWritePciConfigDwordChecked(location, offset / 4, value) == KOR_SUCCESS;
}

// The SR-IOV capability's place in the function's extended configuration space (false: none).
bool _KorSelkFindSriov(const KOR_DEVICE_LOCATION& location, uint32_t* at) {
    uint32_t offset = kExtendedCapabilities;
    for (uint32_t i = 0; i < kCapabilityLimit && offset >= kExtendedCapabilities && offset < kConfigSpaceBytes; ++i) {
        const uint32_t header = _KorSelkConfig(location, offset);
        if (header == 0 || header == 0xFFFFFFFF) {
            return false;
        }
        if ((header & 0xFFFF) == kSriovCapabilityId) {
            *at = offset;
            return true;
        }
        offset = (header >> 20) & 0xFFC;
    }
    return false;
}

// The PCI routing id (bus, device, function) of a location, whose device/function byte holds the
// device in its low 5 bits and the function above them.
uint32_t _KorSelkRoutingId(const KOR_DEVICE_LOCATION& location) {
    return (uint32_t)location.Bus << 8 | KorLocationDevice(location) << 3 | KorLocationFunction(location);
}

void _KorSelkSetRoutingId(KOR_DEVICE_LOCATION* location, uint32_t rid) {
    location->Bus = (uint8_t)(rid >> 8);
    location->DeviceFunction = (uint8_t)((rid >> 3 & 0x1F) | (rid & 7) << 5);
}

// The routing id of VF n of the PF at `pf` whose capability is at `at`.
uint32_t _KorSelkVfRoutingId(const KOR_DEVICE_LOCATION& pf, uint32_t at, uint32_t n) {
    const uint32_t offsetStride = _KorSelkConfig(pf, at + kSriovOffsetStride);
    return (_KorSelkRoutingId(pf) + (offsetStride & 0xFFFF) + n * (offsetStride >> 16)) & 0xFFFF;
}

// The VFs the PF has switched on (0 while VF Enable is clear).
uint32_t _KorSelkEnabledVfs(const KOR_DEVICE_LOCATION& pf, uint32_t at) {
    if ((_KorSelkConfig(pf, at + kSriovControl) & kSriovControlVfEnable) == 0) {
        return 0;
    }
    return _KorSelkConfig(pf, at + kSriovNumVfs) & kSriovNumVfsMask;
}

}  // namespace

// ---- The physical function's side ---------------------------------------------------------------

uint32_t _KorSelkGetNumOfSupportedVfs(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    uint32_t at = 0;
    if (!_KorSelkResolve(handle, &adapter, &context) || !_KorSelkFindSriov(adapter->Location, &at)) {
        return 0;
    }
    const uint32_t total = _KorSelkConfig(adapter->Location, at + kSriovCounts) >> 16;
    // A VF number beyond the PF's mailbox slots could not be served.
    return total < KOR_SELK_MAX_VFS ? total : KOR_SELK_MAX_VFS;
}

KOR_STATUS _KorSelkEnableVirtualDevices(KOR_ADAPTER_HANDLE handle, uint32_t count, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t at = 0;
    const KOR_DEVICE_LOCATION& pf = adapter->Location;
    if (!_KorSelkFindSriov(pf, &at)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkEnableVirtualDevices: no SR-IOV capability\n");
        return KOR_NOT_IMPLEMENTED;
    }
    const uint32_t control = _KorSelkConfig(pf, at + kSriovControl);
    const uint32_t numVfs = _KorSelkConfig(pf, at + kSriovNumVfs);
    if (!enable) {
        const bool off = _KorSelkWriteConfig(pf, at + kSriovControl,
                                             control & ~(kSriovControlVfEnable | kSriovControlVfMemory)) &&
                         _KorSelkWriteConfig(pf, at + kSriovNumVfs, numVfs & ~kSriovNumVfsMask);
        return off ? KOR_SUCCESS : KOR_PCI_CONFIG_UNAVAILABLE;
    }
    if (count == 0 || count > _KorSelkGetNumOfSupportedVfs(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    if ((control & kSriovControlVfEnable) != 0 && (numVfs & kSriovNumVfsMask) == count) {
        return KOR_SUCCESS;  // already so
    }
    // NumVFs is written only while VF Enable is clear.
    const bool on = _KorSelkWriteConfig(pf, at + kSriovControl, control & ~kSriovControlVfEnable) &&
                    _KorSelkWriteConfig(pf, at + kSriovNumVfs, (numVfs & ~kSriovNumVfsMask) | count) &&
                    _KorSelkWriteConfig(pf, at + kSriovControl,
                                        control | kSriovControlVfEnable | kSriovControlVfMemory);
    if (!on) {
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    KorDelayMilliseconds(kSriovEnableWaitMs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkScanVirtualDevices(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* locations, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (locations == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t at = 0;
    const KOR_DEVICE_LOCATION pf = adapter->Location;
    const uint32_t enabled = _KorSelkFindSriov(pf, &at) ? _KorSelkEnabledVfs(pf, at) : 0;
    const uint32_t listed = enabled < *count ? enabled : *count;
    // Each VF is a PCI function of its own: the PF's location with the VF's routing id.
    for (uint32_t i = 0; i < listed; ++i) {
        const uint32_t rid = _KorSelkVfRoutingId(pf, at, i);
        KOR_DEVICE_LOCATION vf = pf;
        _KorSelkSetRoutingId(&vf, rid);
        // The host's own record of the function when it lists it (its driver interface may
        // differ from the PF's); else the plain form, reached through configuration space.
        KOR_DEVICE_LOCATION scanned = {};
        if (_KorLookupScannedLocation(&vf, &scanned) == KOR_SUCCESS) {
            vf = scanned;
        } else {
            vf.Native = 0;
        }
        locations[i] = vf;
    }
    *count = listed;
    return KOR_SUCCESS;
}

void _KorSelkInstallSriovOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetNumOfSupportedVfs = _KorSelkGetNumOfSupportedVfs;
    ops.EnableVirtualDevices = _KorSelkEnableVirtualDevices;
    ops.ScanVirtualDevices = _KorSelkScanVirtualDevices;
}

// ---- A VF opened as an adapter --------------------------------------------------------------------

namespace {

struct VfAdapter {
    KorAdapter* Adapter;
    KOR_SELK_ADAPTER_INTERFACE* Context;
    KOR_SELK_VF* Vf;
};

bool _KorSelkVfOf(KOR_ADAPTER_HANDLE handle, VfAdapter* out) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context) || context->VfObject == nullptr ||
        context->VfObject->ModuleData == nullptr || !KorIsAdapterHandleValid(context->VfParent)) {
        return false;
    }
    *out = {adapter, context, static_cast<KOR_SELK_VF*>(context->VfObject->ModuleData)};
    return true;
}

// Whether `queue` (a PF queue number) is one of the VF's.
bool _KorSelkVfOwnsQueue(const VfAdapter& vf, uint32_t queue) {
    const KOR_SELK_VF_HW* hw = vf.Vf->Hw;
    return hw->QueueCount != 0 && queue >= hw->FirstQueue && queue < hw->FirstQueue + hw->QueueCount;
}

// Sets the VF's queue up on the PF (ring, context, enable) and leaves the PF's own current
// queue as it was.
KOR_STATUS _KorSelkVfReadyQueue(const VfAdapter& vf, uint32_t queue, bool transmit) {
    KOR_SELK_ADAPTER_INTERFACE* pf = _KorSelkGetContext(vf.Context->VfParent);
    if (pf == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t& current = transmit ? pf->CurrentTxQueue : pf->CurrentRxQueue;
    const uint32_t kept = current;
    const KOR_STATUS status = _KorSelkSelectQueue(vf.Context->VfParent, queue, transmit);
    current = kept;
    return status;
}

KOR_STATUS _KorSelkVfStart(KOR_ADAPTER_HANDLE handle) {
    VfAdapter vf = {};
    if (!_KorSelkVfOf(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorSelkVfReadyQueue(vf, vf.Context->CurrentTxQueue, true);
    if (status == KOR_SUCCESS) {
        status = _KorSelkVfReadyQueue(vf, vf.Context->CurrentRxQueue, false);
    }
    vf.Vf->Hw->Hw.adapter_stopped = status != KOR_SUCCESS;
    return status;
}

// A stop disables the VF's queues (their rings stay with the PF until the VF is released); the
// next start sets them up from their heads again.
KOR_STATUS _KorSelkVfStop(KOR_ADAPTER_HANDLE handle) {
    VfAdapter vf = {};
    if (!_KorSelkVfOf(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_SELK_VF_HW* hw = vf.Vf->Hw;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t q = hw->FirstQueue; q < hw->FirstQueue + hw->QueueCount; ++q) {
        for (const uint32_t transmit : {1u, 0u}) {
            const KOR_STATUS disabled = _KorSelkDisableQueue(vf.Context->VfParent, q, transmit);
            status = status == KOR_SUCCESS ? disabled : status;
        }
    }
    vf.Vf->Hw->Hw.adapter_stopped = true;
    return status;
}

KOR_STATUS _KorSelkVfReset(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS stopped = _KorSelkVfStop(handle);
    return stopped == KOR_SUCCESS ? _KorSelkVfStart(handle) : stopped;
}

KOR_STATUS _KorSelkVfRelease(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    VfAdapter vf = {};
    if (_KorSelkVfOf(handle, &vf)) {
        const uint32_t first = vf.Vf->Hw->FirstQueue;
        const uint32_t count = vf.Vf->Hw->QueueCount;
        KorAdapter* pf = _KorGetAdapterFromHandle(context->VfParent);
        // Releasing the VF disables its queues; the PF's rings of them go back after that.
        status = _KorVfReleaseAdapter(context->VfObject);
        for (uint32_t q = first; q < first + count; ++q) {
            const KOR_STATUS tx = _KorSelkFreeTransmitResourcesPerQueue(pf, q);
            const KOR_STATUS rx = _KorSelkFreeReceiveQueue(pf, q);
            status = status != KOR_SUCCESS ? status : tx != KOR_SUCCESS ? tx : rx;
        }
    }
    context->VfObject = nullptr;
    _KorSelkFreeContext(adapter);
    return status;
}

KOR_STATUS _KorSelkVfReadMac(KOR_ADAPTER_HANDLE handle, uint8_t* mac) {
    VfAdapter vf = {};
    if (!_KorSelkVfOf(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    memcpy(mac, vf.Vf->Mac, sizeof(vf.Vf->Mac));
    return KOR_SUCCESS;
}

KOR_ADAPTER_HANDLE _KorSelkVfParent(KOR_ADAPTER_HANDLE handle) {
    VfAdapter vf = {};
    return _KorSelkVfOf(handle, &vf) ? vf.Context->VfParent : nullptr;
}

// The VF's queue for a call on it, or false for a queue that is not the VF's.
bool _KorSelkVfQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, KOR_ADAPTER_HANDLE* pf) {
    VfAdapter vf = {};
    if (!_KorSelkVfOf(handle, &vf) || !_KorSelkVfOwnsQueue(vf, queue)) {
        return false;
    }
    *pf = vf.Context->VfParent;
    return true;
}

KOR_STATUS _KorSelkVfSelect(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool transmit) {
    VfAdapter vf = {};
    if (!_KorSelkVfOf(handle, &vf)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorSelkVfOwnsQueue(vf, queue)) {
        return KOR_INVALID_PARAMETER;
    }
    (transmit ? vf.Context->CurrentTxQueue : vf.Context->CurrentRxQueue) = queue;
    return _KorSelkVfReadyQueue(vf, queue, transmit);
}

void _KorSelkInstallVfAdapterOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReleaseAdapter = _KorSelkVfRelease;
    ops.StartAdapter = _KorSelkVfStart;
    ops.StopAdapter = _KorSelkVfStop;
    ops.ResetAdapter = _KorSelkVfReset;
    ops.GetModuleId = _KorSelkGetModuleId;
    ops.ReadAdapterMacAddress = _KorSelkVfReadMac;
    // The VF's link is the port's.
    ops.GetLinkState = [](KOR_ADAPTER_HANDLE h, uint32_t* state) { return KorGetLinkState(_KorSelkVfParent(h), state); };
    ops.GetLinkSettings = [](KOR_ADAPTER_HANDLE h, KOR_LINK_SETTINGS* settings) {
        return KorGetLinkSettings(_KorSelkVfParent(h), settings);
    };
    ops.HasLinkChanged = [](KOR_ADAPTER_HANDLE h) { return KorHasLinkChanged(_KorSelkVfParent(h)); };
    // The queues run whenever they are set up, and their descriptors are the PF's.
    ops.SetTransmitUnit = [](KOR_ADAPTER_HANDLE h, uint8_t) {
        return _KorSelkVfParent(h) != nullptr ? KOR_SUCCESS : KOR_INVALID_ADAPTER_HANDLE;
    };
    ops.SetReceiveUnit = ops.SetTransmitUnit;
    ops.SetTxDescriptorType = [](KOR_ADAPTER_HANDLE h, uint32_t) {
        return _KorSelkVfParent(h) != nullptr ? KOR_SUCCESS : KOR_INVALID_ADAPTER_HANDLE;
    };
    ops.SetRxDescriptorType = ops.SetTxDescriptorType;
    ops.GetCurrentTxQueue = [](KOR_ADAPTER_HANDLE h) {
        KOR_SELK_ADAPTER_INTERFACE* c = _KorSelkGetContext(h);
        return c != nullptr ? c->CurrentTxQueue : 0;
    };
    ops.GetCurrentRxQueue = [](KOR_ADAPTER_HANDLE h) {
        KOR_SELK_ADAPTER_INTERFACE* c = _KorSelkGetContext(h);
        return c != nullptr ? c->CurrentRxQueue : 0;
    };
    ops.SetCurrentTxQueue = [](KOR_ADAPTER_HANDLE h, uint32_t q) { return _KorSelkVfSelect(h, q, true); };
    ops.SetCurrentRxQueue = [](KOR_ADAPTER_HANDLE h, uint32_t q) { return _KorSelkVfSelect(h, q, false); };
    // Queue numbers are the PF's: a queue count of the PF lets them index the engine's counters.
    ops.GetTransmitQueueCount = [](KOR_ADAPTER_HANDLE h) { return KorGetTransmitQueueCount(_KorSelkVfParent(h)); };
    ops.GetReceiveQueueCount = [](KOR_ADAPTER_HANDLE h) { return KorGetReceiveQueueCount(_KorSelkVfParent(h)); };
    ops.TransmitDataOnQueue = [](KOR_ADAPTER_HANDLE h, uint32_t q, void* data, uint32_t size, uint32_t* sent) {
        KOR_ADAPTER_HANDLE pf = nullptr;
        return _KorSelkVfQueue(h, q, &pf) ? KorTransmitDataOnQueue(pf, q, data, size, sent) : KOR_INVALID_PARAMETER;
    };
    ops.TransmitDataAndConfirmOnQueue = [](KOR_ADAPTER_HANDLE h, uint32_t q, void* data, uint32_t size, uint32_t wait,
                                           uint32_t* sent) {
        KOR_ADAPTER_HANDLE pf = nullptr;
        return _KorSelkVfQueue(h, q, &pf) ? KorTransmitDataAndConfirmOnQueue(pf, q, data, size, wait, sent)
                                          : KOR_INVALID_PARAMETER;
    };
    ops.ReceiveDataOnQueue = [](KOR_ADAPTER_HANDLE h, uint32_t q, void* buffer, uint32_t* size, uint32_t* status) {
        KOR_ADAPTER_HANDLE pf = nullptr;
        return _KorSelkVfQueue(h, q, &pf) ? KorReceiveDataOnQueue(pf, q, buffer, size, status) : KOR_INVALID_PARAMETER;
    };
    ops.GetTransmitResourceCountOnQueue = [](KOR_ADAPTER_HANDLE h, uint32_t q, uint32_t* count) {
        KOR_ADAPTER_HANDLE pf = nullptr;
        return _KorSelkVfQueue(h, q, &pf) ? KorGetTransmitResourceCountOnQueue(pf, q, count) : KOR_INVALID_PARAMETER;
    };
    ops.GetReceiveResourceCountOnQueue = [](KOR_ADAPTER_HANDLE h, uint32_t q, uint32_t* count) {
        KOR_ADAPTER_HANDLE pf = nullptr;
        return _KorSelkVfQueue(h, q, &pf) ? KorGetReceiveResourceCountOnQueue(pf, q, count) : KOR_INVALID_PARAMETER;
    };
}

// The open PF adapter whose SR-IOV capability places a VF at `location`, and that VF's number.
KorAdapter* _KorSelkFindVfParent(const KorAdapter* vfAdapter, uint32_t* number) {
    const uint32_t rid = _KorSelkRoutingId(vfAdapter->Location);
    for (uint32_t index = 0; index < KOR_MAX_ADAPTERS; ++index) {
        KorAdapter* candidate = _KorGetOpenAdapter(index);
        const KOR_SELK_ADAPTER_INTERFACE* context = candidate != nullptr ? _KorSelkGetContext(candidate) : nullptr;
        if (candidate == vfAdapter || context == nullptr || context->VirtualFunction != 0 ||
            candidate->Location.Segment != vfAdapter->Location.Segment) {
            continue;
        }
        uint32_t at = 0;
        if (!_KorSelkFindSriov(candidate->Location, &at)) {
            continue;
        }
        const uint32_t enabled = _KorSelkEnabledVfs(candidate->Location, at);
        for (uint32_t n = 0; n < enabled; ++n) {
            if (_KorSelkVfRoutingId(candidate->Location, at, n) == rid) {
                *number = n;
                return candidate;
            }
        }
    }
    return nullptr;
}

}  // namespace

KOR_STATUS _KorSelkInitializeVfAdapter(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    uint32_t n = 0;
    KorAdapter* pf = _KorSelkFindVfParent(adapter, &n);
    if (pf == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "_KorSelkInitializeVfAdapter: the physical function of this virtual function is not open\n");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    KOR_VF_OBJECT* object = nullptr;
    const KOR_STATUS status = _KorVfInitializeAdapter(pf, n, &object, KOR_SELK_VIRTUAL_ADAPTER_FLAGS);
    if (status != KOR_SUCCESS) {
        _KorFreeVfObject(object);
        return status;
    }
    const auto* record = static_cast<const KOR_SELK_VF*>(object->ModuleData);
    context->VirtualFunction = 1;
    context->VfObject = object;
    context->VfParent = pf;
    context->CurrentTxQueue = record->Hw->FirstQueue;
    context->CurrentRxQueue = record->Hw->FirstQueue;
    context->Hw.mac_type = SELK_MAC_VF;
    _KorSelkInstallVfAdapterOperations(adapter->Operations);
    return KOR_SUCCESS;
}
