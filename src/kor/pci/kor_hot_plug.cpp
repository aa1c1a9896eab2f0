// Hot-plug slots. The PCI Express capability lies in the first 256 bytes of a function, so its
// registers are read and written through the ordinary configuration access.
#include "kor_hot_plug.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "kor_pci_bridge.h"
#include "kor_pci_config_store.h"

namespace {

constexpr uint32_t KOR_HOT_PLUG_CLASS = 0x400000;
constexpr uint32_t KOR_HOT_PLUG_CHAIN_LIMIT = 32;
constexpr uint32_t KOR_LED_BLINK_MS = 10000;
constexpr uint32_t KOR_HOT_PLUG_SETTLE_MS = 500;
constexpr uint32_t KOR_POWER_OFF_WAIT_MS = 200;
constexpr uint32_t KOR_POWER_ON_WAIT_MS = 1000;

uint32_t _KorReg32(const uint8_t* set, uint32_t at) {
    uint32_t v = 0;
    memcpy(&v, set + at, 4);
    return v;
}
uint16_t _KorReg16(const uint8_t* set, uint32_t at) {
    uint16_t v = 0;
    memcpy(&v, set + at, 2);
    return v;
}

KOR_STATUS _KorReadRegisterSet(KOR_DEVICE_LOCATION location, uint32_t capability, uint8_t* set) {
    for (uint32_t i = 0; i < KOR_PCIE_REGISTER_SET_SIZE; i += 4) {
        uint32_t dword = 0;
        const KOR_STATUS status = KorReadPciConfig32(location, (capability + i) / 4, &dword);
        if (status != KOR_SUCCESS) {
            return status;
        }
        memcpy(set + i, &dword, 4);
    }
    return KOR_SUCCESS;
}

// Writes the slot control word back (slot status in the same dword is written as 0, so that its
// write-one-to-clear bits stay).
KOR_STATUS _KorWriteSlotControl(KOR_DEVICE_LOCATION location, uint32_t capability, uint16_t control) {
    return KorWritePciConfig32(location, (capability + KOR_PCIE_SLOT_CONTROL) / 4, control);
}

KOR_STATUS _KorExpressCapability(KOR_DEVICE_LOCATION location, uint32_t* offset) {
    return _KorFindPciCapability(location, KOR_PCI_CAP_PCI_EXPRESS, offset);
}

KOR_DEVICE_LOCATION _KorLocationOf(uint8_t bus, uint8_t deviceFunction, const KOR_DEVICE_LOCATION& like) {
    KOR_DEVICE_LOCATION l = like;
    l.Bus = bus;
    l.DeviceFunction = deviceFunction;
    return l;
}

}  // namespace

KOR_STATUS KorGetPciExpCapRegSetOfVBridge(KOR_DEVICE_LOCATION location, bool skipAdapterCheck, uint8_t* registers,
                                          uint32_t* bridgeWord, uint32_t* capabilityOffset) {
    KorDebugPrint(KOR_HOT_PLUG_CLASS, " FUNC: KorGetPciExpCapRegSetOfVBridge \n");
    if (registers == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    if (!skipAdapterCheck) {
        const KOR_STATUS status = _KorExpressCapability(location, &offset);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_HOT_PLUG_CLASS, "Adapter at %d.%d.%d not PCI Express Capable\n", location.Bus,
                          KorLocationDevice(location), KorLocationFunction(location));
            return status;
        }
    }
    uint8_t bus = 0;
    uint8_t deviceFunction = 0;
    KOR_STATUS status = KorFindVirtualBridgeAssociatedWithTheSlot(location, &bus, &deviceFunction);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_HOT_PLUG_CLASS, "Could not find Virtual Bridge associated with slot\n");
        return status;
    }
    if (bridgeWord != nullptr) {
        *bridgeWord = (uint32_t)bus | (uint32_t)deviceFunction << 8;
    }
    const KOR_DEVICE_LOCATION bridge = _KorLocationOf(bus, deviceFunction, location);
    status = _KorExpressCapability(bridge, &offset);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (capabilityOffset != nullptr) {
        *capabilityOffset = offset;
    }
    return _KorReadRegisterSet(bridge, offset, registers);
}

bool KorIsCardPresent(const KOR_DEVICE_LOCATION* location) {
    KorDebugPrint(KOR_HOT_PLUG_CLASS, " FUNC: KorIsCardPresent \n");
    if (location == nullptr) {
        return false;
    }
    uint8_t set[KOR_PCIE_REGISTER_SET_SIZE] = {};
    if (KorGetPciExpCapRegSetOfVBridge(*location, true, set, nullptr, nullptr) != KOR_SUCCESS) {
        return false;
    }
    return (_KorReg16(set, KOR_PCIE_SLOT_STATUS) & KOR_SLOT_STATUS_PRESENCE) != 0;
}

KOR_STATUS KorFlashSlotLeds(KOR_DEVICE_LOCATION location) {
    KorDebugPrint(KOR_HOT_PLUG_CLASS, " FUNC: KorFlashSlotLeds \n");
    uint8_t set[KOR_PCIE_REGISTER_SET_SIZE] = {};
    uint32_t word = 0;
    uint32_t offset = 0;
    KOR_STATUS status = KorGetPciExpCapRegSetOfVBridge(location, true, set, &word, &offset);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((_KorReg32(set, KOR_PCIE_SLOT_CAPABILITIES) & KOR_SLOT_CAP_POWER_INDICATOR) == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_DEVICE_LOCATION bridge = _KorLocationOf((uint8_t)word, (uint8_t)(word >> 8), location);
    uint16_t control = _KorReg16(set, KOR_PCIE_SLOT_CONTROL);
    control = (uint16_t)((control & ~KOR_SLOT_CONTROL_INDICATOR_MASK) | KOR_SLOT_CONTROL_INDICATOR_BLINK);
    status = _KorWriteSlotControl(bridge, offset, control);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(KOR_LED_BLINK_MS);
    control = (uint16_t)((control & ~KOR_SLOT_CONTROL_INDICATOR_MASK) | KOR_SLOT_CONTROL_INDICATOR_OFF);
    return _KorWriteSlotControl(bridge, offset, control);
}

KOR_STATUS KorInitHotPlug(KOR_DEVICE_LOCATION bridge) {
    KorDebugPrint(KOR_HOT_PLUG_CLASS, " FUNC: KorInitHotPlug \n");
    uint32_t offset = 0;
    KOR_STATUS status = _KorExpressCapability(bridge, &offset);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t set[KOR_PCIE_REGISTER_SET_SIZE] = {};
    status = _KorReadRegisterSet(bridge, offset, set);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint16_t control = (uint16_t)(_KorReg16(set, KOR_PCIE_SLOT_CONTROL) & ~KOR_SLOT_CONTROL_HOT_PLUG_INTERRUPT);
    _KorWriteSlotControl(bridge, offset, control);
    KorDelayMilliseconds(KOR_HOT_PLUG_SETTLE_MS);
    return status;
}

KOR_STATUS _KorFindHotplugBridge(KOR_DEVICE_LOCATION location, KOR_DEVICE_LOCATION* bridge, uint8_t* registers,
                                 uint32_t* capabilityOffset, bool store) {
    if (bridge == nullptr || registers == nullptr || capabilityOffset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION current = location;
    for (uint32_t hop = 0; hop < KOR_HOT_PLUG_CHAIN_LIMIT; hop++) {
        KOR_DEVICE_LOCATION above = {};
        KOR_STATUS status = _KorFindUpstreamBridge(current, &above);
        if (status == KOR_SUCCESS && store) {
            status = _KorRestoreListAppend(current);
            if (status == KOR_SUCCESS) {
                status = _KorStoreConfigSpace(current);
            }
        }
        if (status != KOR_SUCCESS) {
            _KorRestoreListClear();
            return status;
        }
        uint32_t offset = 0;
        if (_KorExpressCapability(above, &offset) == KOR_SUCCESS &&
            _KorReadRegisterSet(above, offset, registers) == KOR_SUCCESS &&
            (_KorReg32(registers, KOR_PCIE_SLOT_CAPABILITIES) & KOR_SLOT_CAP_HOT_PLUG_CAPABLE) != 0) {
            *bridge = above;
            *capabilityOffset = offset;
            return KOR_SUCCESS;
        }
        current = above;  // not hot-plug capable: on up the chain
    }
    // A chain this deep (or one that loops) holds no hot-plug slot the tool could use.
    _KorRestoreListClear();
    return KOR_INVALID_PCI_SLOT;
}

namespace {

// The slot the last successful power-off switched, and the location it was switched for. With
// the slot's power the functions below it are gone, bridges on the card among them, so the
// search up the chain from that location cannot reach the slot again until it is powered on.
struct KOR_SWITCHED_SLOT {
    bool Valid;
    KOR_DEVICE_LOCATION Location;
    KOR_DEVICE_LOCATION Bridge;
    uint32_t CapabilityOffset;
};
KOR_SWITCHED_SLOT gSwitchedSlot = {};

bool _KorSameFunction(const KOR_DEVICE_LOCATION& a, const KOR_DEVICE_LOCATION& b) {
    return a.Segment == b.Segment && a.Bus == b.Bus && a.DeviceFunction == b.DeviceFunction;
}

}  // namespace

KOR_STATUS KorPowerOffSlot(KOR_DEVICE_LOCATION location, bool store) {
    KorDebugPrint(KOR_HOT_PLUG_CLASS, " FUNC: KorPowerOffSlot \n");
    KOR_DEVICE_LOCATION bridge = {};
    uint8_t set[KOR_PCIE_REGISTER_SET_SIZE] = {};
    uint32_t offset = 0;
    KOR_STATUS status = _KorFindHotplugBridge(location, &bridge, set, &offset, store);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDebugPrint(KOR_HOT_PLUG_CLASS, "we need to turn off Hotplug interrupt, since the card is Hotplug capable\n");
    KorInitHotPlug(bridge);
    KorDebugPrint(KOR_HOT_PLUG_CLASS, "Found Virtual bridge\n");
    if ((_KorReg32(set, KOR_PCIE_SLOT_CAPABILITIES) & KOR_SLOT_CAP_POWER_CONTROLLER) == 0) {
        KorDebugPrint(KOR_HOT_PLUG_CLASS, "The slot does not have Power controller present, cannot switch off power\n");
        return KOR_NOT_IMPLEMENTED;
    }
    status = _KorReadRegisterSet(bridge, offset, set);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t control = _KorReg16(set, KOR_PCIE_SLOT_CONTROL);
    KorDebugPrint(KOR_HOT_PLUG_CLASS,
                  (control & KOR_SLOT_CONTROL_POWER_OFF) != 0 ? "power is already off\n" : "power is on!!!!!\n");
    control |= KOR_SLOT_CONTROL_POWER_OFF;
    _KorWriteSlotControl(bridge, offset, control);
    KorDebugPrint(KOR_HOT_PLUG_CLASS, "Wrote 1 to turn off power\n");
    KorDelayMilliseconds(KOR_POWER_OFF_WAIT_MS);
    status = _KorReadRegisterSet(bridge, offset, set);
    if (status != KOR_SUCCESS || (_KorReg16(set, KOR_PCIE_SLOT_CONTROL) & KOR_SLOT_CONTROL_POWER_OFF) == 0) {
        KorDebugPrint(KOR_HOT_PLUG_CLASS, "power is still on!!!!!\n");
        return KOR_NOT_IMPLEMENTED;
    }
    gSwitchedSlot = {true, location, bridge, offset};
    return KOR_SUCCESS;
}

KOR_STATUS KorPowerOnSlot(KOR_DEVICE_LOCATION location, bool restore) {
    KorDebugPrint(KOR_HOT_PLUG_CLASS, " FUNC: KorPowerOnSlot \n");
    KOR_DEVICE_LOCATION bridge = {};
    uint8_t set[KOR_PCIE_REGISTER_SET_SIZE] = {};
    uint32_t offset = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (gSwitchedSlot.Valid && _KorSameFunction(gSwitchedSlot.Location, location)) {
        // The slot switched off for this location: the chain up to it may have gone with its
        // power, and a failed search would empty the restore list.
        bridge = gSwitchedSlot.Bridge;
        offset = gSwitchedSlot.CapabilityOffset;
        status = _KorReadRegisterSet(bridge, offset, set);
    } else {
        status = _KorFindHotplugBridge(location, &bridge, set, &offset, false);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint16_t control = (uint16_t)(_KorReg16(set, KOR_PCIE_SLOT_CONTROL) & ~KOR_SLOT_CONTROL_POWER_OFF);
    _KorWriteSlotControl(bridge, offset, control);
    KorDelayMilliseconds(KOR_POWER_ON_WAIT_MS);
    KorDebugPrint(KOR_HOT_PLUG_CLASS, "Wrote 0 to turn on power\n");
    status = _KorReadRegisterSet(bridge, offset, set);
    if (status != KOR_SUCCESS || (_KorReg16(set, KOR_PCIE_SLOT_CONTROL) & KOR_SLOT_CONTROL_POWER_OFF) != 0) {
        KorDebugPrint(KOR_HOT_PLUG_CLASS, "power is still off!!!!!\n");
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(KOR_HOT_PLUG_CLASS, "power is back and on\n");
    gSwitchedSlot = {};
    return restore ? _KorRestoreListRestore() : KOR_SUCCESS;
}

bool KorIsHotplugCapable(KOR_DEVICE_LOCATION location, KOR_DEVICE_LOCATION* found) {
    KorDebugPrint(KOR_HOT_PLUG_CLASS, " FUNC: KorIsHotplugCapable \n");
    KOR_DEVICE_LOCATION current = location;
    for (uint32_t hop = 0; hop < KOR_HOT_PLUG_CHAIN_LIMIT; hop++) {
        KOR_DEVICE_LOCATION above = {};
        if (_KorFindUpstreamBridge(current, &above) != KOR_SUCCESS) {
            return false;
        }
        if (found != nullptr) {
            *found = current;
        }
        uint8_t set[KOR_PCIE_REGISTER_SET_SIZE] = {};
        if (KorGetPciExpCapRegSetOfVBridge(current, true, set, nullptr, nullptr) == KOR_SUCCESS &&
            (_KorReg32(set, KOR_PCIE_SLOT_CAPABILITIES) & KOR_SLOT_CAP_HOT_PLUG_CAPABLE) != 0) {
            return true;
        }
        if (above.Bus == 0) {
            return false;
        }
        current = above;
    }
    return false;
}
