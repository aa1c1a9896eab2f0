// Hot-plug slots: the PCI Express capability registers of the bridge above an adapter, card
// presence, the power indicator, power off and on with the configuration spaces stored before
// and restored after, and the search for the hot-plug capable bridge up the chain.
#pragma once

#include <cstdint>

#include "kor_adapter_records.h"
#include "kor_types.h"

// The first 28 bytes of a PCI Express capability.
constexpr uint32_t KOR_PCIE_REGISTER_SET_SIZE = 28;
constexpr uint32_t KOR_PCIE_SLOT_CAPABILITIES = 20;
constexpr uint32_t KOR_PCIE_SLOT_CONTROL = 24;
constexpr uint32_t KOR_PCIE_SLOT_STATUS = 26;
constexpr uint32_t KOR_SLOT_CAP_POWER_CONTROLLER = 0x02;
constexpr uint32_t KOR_SLOT_CAP_POWER_INDICATOR = 0x10;
constexpr uint32_t KOR_SLOT_CAP_HOT_PLUG_CAPABLE = 0x40;
constexpr uint16_t KOR_SLOT_CONTROL_HOT_PLUG_INTERRUPT = 0x0020;
constexpr uint16_t KOR_SLOT_CONTROL_INDICATOR_MASK = 0x0300;
constexpr uint16_t KOR_SLOT_CONTROL_INDICATOR_BLINK = 0x0200;
constexpr uint16_t KOR_SLOT_CONTROL_INDICATOR_OFF = 0x0300;
constexpr uint16_t KOR_SLOT_CONTROL_POWER_OFF = 0x0400;
constexpr uint16_t KOR_SLOT_STATUS_PRESENCE = 0x0040;

// The register set of the slot's bridge (`skipAdapterCheck`: the adapter itself need not have the
// capability), the bridge's location word (bus | device/function << 8) and capability offset.
KOR_STATUS KorGetPciExpCapRegSetOfVBridge(KOR_DEVICE_LOCATION location, bool skipAdapterCheck, uint8_t* registers,
                                          uint32_t* bridgeWord, uint32_t* capabilityOffset);
bool KorIsCardPresent(const KOR_DEVICE_LOCATION* location);
// Blinks the slot's power indicator for 10 s, then turns it off; 0xC86A0003 without one.
KOR_STATUS KorFlashSlotLeds(KOR_DEVICE_LOCATION location);
// Turns the hot-plug interrupt of the bridge off.
KOR_STATUS KorInitHotPlug(KOR_DEVICE_LOCATION bridge);
// Walks up the bridges from the location to the first hot-plug capable one (storing the
// configuration space of each location passed and listing it for the restore, when asked). The
// walk ends after 32 bridges, and a restore list that is full stops it before storing more.
KOR_STATUS _KorFindHotplugBridge(KOR_DEVICE_LOCATION location, KOR_DEVICE_LOCATION* bridge, uint8_t* registers,
                                 uint32_t* capabilityOffset, bool store);
KOR_STATUS KorPowerOffSlot(KOR_DEVICE_LOCATION location, bool store);
KOR_STATUS KorPowerOnSlot(KOR_DEVICE_LOCATION location, bool restore);
// True when a bridge above the location has a hot-plug capable slot; `found` gets the location
// whose slot it is.
bool KorIsHotplugCapable(KOR_DEVICE_LOCATION location, KOR_DEVICE_LOCATION* found);
