// gqn's SR-IOV as its physical function drives it: switching its virtual functions on and off
// in the SR-IOV capability (with the receive addresses and pool enables they use), and listing
// them as virtual-function locations (tremix_i_vf.h).
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "tremix_i_vf.h"

namespace {

constexpr uint32_t kConfigSpaceBytes = 4096;
// The SR-IOV capability in extended configuration space and the fields the enable uses.
constexpr uint32_t kSriovCapability = 0x160;
constexpr uint32_t kSriovCapabilityId = 0x0010;
constexpr uint32_t kSriovControl = 0x168;
constexpr uint32_t kSriovControlMemory = 0x18;  // VF memory space enable and ARI
constexpr uint32_t kSriovControlVfEnable = 0x1;
constexpr uint32_t kSriovNumVfs = 0x170;
constexpr uint32_t kSriovNumVfsField = 0xF;
constexpr uint32_t kSriovOffsetStride = 0x174;
constexpr uint32_t kSriovWaitMs = 5;
// The physical function's BAR whose address range the virtual functions' BARs take over.
constexpr uint32_t kPfBar0 = 0x10;
constexpr uint32_t kPfMovedBar = 0x14;

// Physical-function registers the enable programs.
constexpr uint32_t kVtControl = 0x5818;
constexpr uint32_t kVtControlKept = 0x7;
constexpr uint32_t kVtControlOn = 0x3;
constexpr uint32_t kReceiveAddressHigh = 0x5404;  // + 8 i
constexpr uint32_t kPoolSelectFirst = 18;         // the high register's first pool bit
constexpr uint32_t kVfAddresses = 8;
constexpr uint32_t kReplicationControl = 0x5B00;
constexpr uint32_t kExtendedControlVfBit = 1u << 14;


uint32_t _dword(const uint8_t* space, uint32_t offset) {
    uint32_t value = 0;
    memcpy(&value, space + offset, sizeof(value));
    return value;
}

void _setBits(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    (void)_KorTremixWrite(adapter, offset, _KorTremixReadOr(adapter, offset, 0) | bits);
}

// A device whose configuration space the base driver owns takes no writes of ours: the
// capability and the BARs are the platform's and its driver's there.
bool _configOwnedByBaseDriver(const KorAdapter* adapter) {
    return KorIsDriverlessMode() || _KorTremixBaseDriverRegisters(adapter, adapter->InitFlags);
}

// The SR-IOV capability's writes of an enable whose VF count differs. A dword 0x14 that is the
// upper half of a 64-bit BAR 0 is no BAR of its own: then the virtual functions keep the BARs
// the platform gave them and BAR 0 stays where it is.
KOR_STATUS _switchOn(KorAdapter* adapter, const uint8_t* space, uint32_t count) {
    const KOR_DEVICE_LOCATION location = adapter->Location;
    const bool movable = (_dword(space, kPfBar0) & KOR_TREMIX_BAR_TYPE_MASK) != KOR_TREMIX_BAR_TYPE_64;
    KOR_STATUS status = KOR_SUCCESS;
    auto write = [&](uint32_t offset, uint32_t value) {
        if (status == KOR_SUCCESS) {
            status = _KorWritePciConfigDwordChecked(location, offset / 4, value);
        }
    };
    if (movable) {
        const uint32_t moved = _dword(space, kPfMovedBar);
        uint32_t stride = _dword(space, KOR_TREMIX_SRIOV_SYSTEM_PAGE_SIZE) * KOR_TREMIX_SRIOV_PAGE_BYTES;
        stride = stride > KOR_TREMIX_VF_WINDOW_SIZE ? stride : KOR_TREMIX_VF_WINDOW_SIZE;
        write(KOR_TREMIX_SRIOV_VF_BAR0, moved);
        write(KOR_TREMIX_SRIOV_VF_BAR3, stride * count + moved);
        write(kPfMovedBar, 0);
    }
    // The count replaces the one there (ORed into it, 2 and 1 would make 3).
    write(kSriovNumVfs, (_dword(space, kSriovNumVfs) & ~kSriovNumVfsField) | (count & kSriovNumVfsField));
    write(kSriovControl, _dword(space, kSriovControl) | kSriovControlMemory);
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kSriovWaitMs);
    }
    write(kSriovControl, _dword(space, kSriovControl) | kSriovControlMemory | kSriovControlVfEnable);
    return status;
}

// The receive addresses of the virtual functions: entry i (0..15) the adapter's address with
// byte 2 raised by i mod 8, each with its pool's bit.
void _programAddresses(KorAdapter* adapter) {
    (void)_KorTremixWrite(adapter, kVtControl, (_KorTremixReadOr(adapter, kVtControl, 0) & kVtControlKept) | kVtControlOn);
    uint8_t mac[6] = {};
    (void)KorReadAdapterMacAddress(adapter, mac);
    for (uint32_t i = 0; i < 2 * kVfAddresses; ++i) {
        uint8_t address[6] = {};
        memcpy(address, mac, sizeof(address));
        address[2] = (uint8_t)(address[2] + i % kVfAddresses);
        (void)KorSetReceiveAddress(adapter, address, i);
        _setBits(adapter, kReceiveAddressHigh + 8 * i, 1u << (kPoolSelectFirst + i % kVfAddresses));
    }
    _setBits(adapter, kReplicationControl, 1);
    _setBits(adapter, GEMLO_CTRL_EXT, kExtendedControlVfBit);
}

}  // namespace

KOR_STATUS _KorTremixEnableVirtualDevices(KOR_ADAPTER_HANDLE handle, uint32_t count, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint8_t* space = static_cast<uint8_t*>(KOR_ALLOCATE(kConfigSpaceBytes));
    if (space == nullptr || _KorReadPciConfigDwords(adapter->Location, reinterpret_cast<uint32_t*>(space),
                                                    kConfigSpaceBytes / 4) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorTremixEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x\n",
                      0u);
        KOR_FREE(space);
        return KOR_SUCCESS;
    }
    const uint32_t header = _dword(space, kSriovCapability);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "_KorTremixEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x\n",
                  header);
    if ((header & 0xFFFF) != kSriovCapabilityId) {
        KOR_FREE(space);
        return KOR_SUCCESS;
    }
    KOR_STATUS status = KOR_SUCCESS;
    const bool changes = enable ? (_dword(space, kSriovNumVfs) & kSriovNumVfsField) != (count & kSriovNumVfsField)
                                : true;
    if (changes && _configOwnedByBaseDriver(adapter)) {
        // Moving BARs and switching functions under a live driver would pull its registers away.
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "_KorTremixEnableVirtualDevices: the base driver owns the device; its SR-IOV settings stay\n");
        status = KOR_PCI_CONFIG_UNAVAILABLE;
    } else if (enable) {
        if (changes) {
            status = _switchOn(adapter, space, count);
        }
        if (status == KOR_SUCCESS) {
            _programAddresses(adapter);
        }
    } else {
        const KOR_DEVICE_LOCATION location = adapter->Location;
        (void)_KorWritePciConfigDwordChecked(location, kSriovControl / 4,
                                             _dword(space, kSriovControl) & ~kSriovControlVfEnable);
        (void)_KorWritePciConfigDwordChecked(location, kSriovNumVfs / 4,
                                             _dword(space, kSriovNumVfs) & ~kSriovNumVfsField);
        if ((_dword(space, kPfBar0) & KOR_TREMIX_BAR_TYPE_MASK) != KOR_TREMIX_BAR_TYPE_64) {
            (void)_KorWritePciConfigDwordChecked(location, kPfMovedBar / 4, _dword(space, KOR_TREMIX_SRIOV_VF_BAR0));
        }
    }
    KOR_FREE(space);
    return status;
}

KOR_STATUS _KorTremixScanVirtualDevices(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* locations, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    const KOR_DEVICE_LOCATION parent = adapter->Location;
    uint32_t numVfs = 0;
    (void)_KorReadPciConfigDwordChecked(parent, kSriovNumVfs / 4, &numVfs);
    const uint32_t n = numVfs & kSriovNumVfsField;
    *count = n;
    if (locations == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (n == 0) {
        return KOR_SUCCESS;
    }
    uint32_t offsetStride = 0;
    (void)_KorReadPciConfigDwordChecked(parent, kSriovOffsetStride / 4, &offsetStride);
    const uint32_t parentWord = (uint32_t)parent.Bus | (uint32_t)parent.DeviceFunction << 8 |
                                (uint32_t)parent.Reserved0 << 16 | (uint32_t)parent.Segment << 24;
    for (uint32_t i = 0; i < n; ++i) {
        KOR_DEVICE_LOCATION vf = {};
        vf.Bus = parent.Bus;
        vf.DeviceFunction = (uint8_t)((((offsetStride >> 3) + i * (offsetStride >> 16)) & 0x7F) |
                                      ((parent.DeviceFunction >> 5) & 1) << 7);
        vf.Reserved0 = 0;
        vf.Segment = parent.Segment;
        vf.Signature = KOR_RECORD_SIGNATURE;
        vf.BaseDriverId = parentWord;
        vf.Native = 0;
        vf.ModuleIdHigh = 0;
        vf.VirtualFunction = 1;
        locations[i] = vf;
    }
    return KOR_SUCCESS;
}

void _KorTremixInstallSriovOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    if (adapter->MacType == KOR_MAC_TYPE_GEMLO_GQN) {
        ops.EnableVirtualDevices = _KorTremixEnableVirtualDevices;
        ops.ScanVirtualDevices = _KorTremixScanVirtualDevices;
    }
}
