// A 10-gigabit physical function's SR-IOV: switching its virtual functions on and off, and
// listing their locations (parvox_i_vf.h).
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "parvox_i_vf.h"
#include "shared/parvox_registers.h"

namespace {

// The SR-IOV capability's fields in extended configuration space.
constexpr uint32_t kSriovControl = 0x168;  // bit 0 VF enable, bit 3 VF memory space enable
constexpr uint16_t kSriovVfEnable = 0x1;
constexpr uint16_t kSriovVfMemory = 0x8;
constexpr uint32_t kSriovNumVfs = 0x170;
constexpr uint32_t kSriovOffsetStride = 0x174;  // first VF offset (low half), VF stride (high half)
constexpr uint32_t kMaxVfs = 64;
constexpr uint32_t kSriovWaitMs = 5;

// Physical-function registers the enable programs.
constexpr uint32_t kVtControl = PARVOX_MRQC;
constexpr uint32_t kVtControlBits = 0xA;  // bits 1 and 3
constexpr uint32_t kMirrorControl = 0xA600;
constexpr uint32_t kPoolMapBase = 0xA608;  // + 8i: the pool bit of receive address i + 1
constexpr uint32_t kIndirectSelect = 0x11088;
constexpr uint32_t kIndirectSelectRegister1 = 0x80000004;
constexpr uint32_t kIndirectData = 0x1108C;
constexpr uint32_t kIndirectDataBit = 0x4;
constexpr uint32_t kGeneralControl = 0x11000;
constexpr uint32_t kGeneralControlBits = 0x3;
constexpr uint32_t kIovControl = 0x11050;
constexpr uint32_t kIovControlBits = 0x4C4B402;
constexpr uint32_t kIovControlClear = 0x04C4B403;
constexpr uint32_t kPcieControlField = 0xC000;  // bits 15:14 of the interrupt configuration
constexpr uint32_t kPcieControlValue = 0x8000;  // 10b
constexpr uint32_t kReplicationControl = 0x51B0;
constexpr uint32_t kDmaControl = 0x4900;
constexpr uint32_t kDmaControlBit = 0x40;
constexpr uint32_t kTxSwitchControl = 0x8120;
constexpr uint32_t kTxSwitchValue = 0xA;
constexpr uint32_t kTxSwitchDisableBit = 0x2;

uint32_t _read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }
void _setBits(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    (void)_KorParvoxWrite(adapter, offset, _read(adapter, offset) | bits);
}
void _clearBits(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    (void)_KorParvoxWrite(adapter, offset, _read(adapter, offset) & ~bits);
}

// The adapter's address with `add` added to its last byte, as each virtual function gets it.
void _vfAddress(const uint8_t* base, uint32_t add, uint8_t* out) {
    memcpy(out, base, 6);
    out[5] = (uint8_t)(out[5] + add);
}

void _programVfs(KorAdapter* adapter, uint32_t count) {
    if ((_read(adapter, kVtControl) & kVtControlBits) == kVtControlBits) {
        return;
    }
    _setBits(adapter, kVtControl, kVtControlBits);
    uint8_t mac[6] = {};
    (void)KorReadAdapterMacAddress(adapter, mac);
    _setBits(adapter, kMirrorControl, 1);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t address[6] = {};
        _vfAddress(mac, i + 1, address);
        (void)KorSetReceiveAddress(adapter, address, i + 1);
        (void)_KorParvoxWrite(adapter, kPoolMapBase + 8 * i, 1u << (i % 32));
        (void)_KorParvoxWrite(adapter, kIndirectSelect, i << 16 | kIndirectSelectRegister1);
        _setBits(adapter, kIndirectData, kIndirectDataBit);
    }
    _setBits(adapter, kGeneralControl, kGeneralControlBits);
    _setBits(adapter, kIovControl, kIovControlBits);
    (void)_KorParvoxWrite(adapter, PARVOX_INTERRUPT_CONFIGURATION,
                          (_read(adapter, PARVOX_INTERRUPT_CONFIGURATION) & ~kPcieControlField) | kPcieControlValue);
    _setBits(adapter, kReplicationControl, 1);
    const uint32_t kept = _read(adapter, kDmaControl);
    (void)_KorParvoxWrite(adapter, kDmaControl, kept | kDmaControlBit);
    (void)_KorParvoxWrite(adapter, kTxSwitchControl, (_read(adapter, kTxSwitchControl) & 0xF) | kTxSwitchValue);
    (void)_KorParvoxWrite(adapter, kDmaControl, kept);
}

}  // namespace

KOR_STATUS _KorParvoxEnableVirtualDevices(KOR_ADAPTER_HANDLE handle, uint32_t count, bool enable) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const KOR_DEVICE_LOCATION location = adapter->Location;
    // The capability's control (low half of its dword) and NumVFs (low half of its dword) in
    // the extended configuration space.
    uint32_t control = 0;
    uint32_t numVfs = 0;
    if (_KorReadPciConfigDwordChecked(location, kSriovControl / 4, &control) != KOR_SUCCESS ||
        _KorReadPciConfigDwordChecked(location, kSriovNumVfs / 4, &numVfs) != KOR_SUCCESS) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (enable) {
        if ((numVfs & 0xF) == 0) {
            // A configuration space that takes no writes (a base driver's) switches nothing on:
            // the failure is answered and nothing is programmed or listed.
            const uint32_t vfs = count < kMaxVfs ? count : kMaxVfs;
            KOR_STATUS status =
                _KorWritePciConfigDwordChecked(location, kSriovNumVfs / 4, (numVfs & 0xFFFF0000u) | vfs);
            if (status == KOR_SUCCESS) {
                KorDelayMilliseconds(kSriovWaitMs);
                status = _KorWritePciConfigDwordChecked(location, kSriovControl / 4, control | kSriovVfMemory);
            }
            if (status == KOR_SUCCESS) {
                KorDelayMilliseconds(kSriovWaitMs);
                status = _KorWritePciConfigDwordChecked(location, kSriovControl / 4,
                                                        control | kSriovVfMemory | kSriovVfEnable);
            }
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        _programVfs(adapter, count);
        context->Vf.EnabledVfs = count;
        return KOR_SUCCESS;
    }
    _clearBits(adapter, kIovControl, kIovControlClear);
    _clearBits(adapter, PARVOX_INTERRUPT_CONFIGURATION, kPcieControlField);
    _clearBits(adapter, kReplicationControl, 1);
    _clearBits(adapter, kTxSwitchControl, kTxSwitchDisableBit);
    (void)_KorWritePciConfigDwordChecked(location, kSriovControl / 4,
                                         control & ~(uint32_t)(kSriovVfMemory | kSriovVfEnable));
    (void)_KorWritePciConfigDwordChecked(location, kSriovNumVfs / 4, numVfs & ~0xFu);
    _clearBits(adapter, kGeneralControl, kGeneralControlBits);
    context->Vf.EnabledVfs = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxScanVirtualDevices(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* locations, uint32_t* count) {
    const KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (locations == nullptr || count == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const KOR_DEVICE_LOCATION parent = adapter->Location;
    uint32_t offsetStride = 0;
    if (_KorReadPciConfigDwordChecked(parent, kSriovOffsetStride / 4, &offsetStride) != KOR_SUCCESS) {
        return KOR_INVALID_PCI_SLOT;
    }
    const uint32_t firstOffset = offsetStride & 0xFFFF;
    const uint32_t stride = offsetStride >> 16;
    // Every virtual function the enable switched on, and no entry when none is: an entry
    // written for none would land beyond a list sized by the count.
    const uint32_t enabled = context->Vf.EnabledVfs;
    const uint32_t entries = enabled < kMaxVfs ? enabled : kMaxVfs;
    for (uint32_t i = 0; i < entries; i++) {
        const uint32_t routing = (i * stride + firstOffset / 8) & 0x7F;
        KOR_DEVICE_LOCATION vf = parent;
        vf.DeviceFunction = (uint8_t)((parent.DeviceFunction & 0x80) | routing);
        vf.Signature = KOR_RECORD_SIGNATURE;
        vf.BaseDriverId = (uint32_t)parent.Bus | (uint32_t)parent.DeviceFunction << 8;
        vf.Native = (uint8_t)KOR_PARVOX_MODULE_ID;
        vf.ModuleIdHigh = 0;
        vf.VirtualFunction = 1;
        vf.Reserved1 = 0;
        locations[i] = vf;
    }
    *count = entries;
    return KOR_SUCCESS;
}
