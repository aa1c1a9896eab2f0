// The generic PHY NVM operations: a PHY read through its registers or by the adapter, a PHY
// image file written into the PHY's own NVM. A family's own PHY operations are in its folder
// (families/<family>/).
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// ---- Generic PHY NVM operations --------------------------------------------------------------
VEM_STATUS _VemGenInventoryPhyNvm(VEM_FUNCTION* function);  // slot 10
VEM_STATUS _VemGenUpdatePhyNvm(VEM_FUNCTION* function);     // slot 27
// Writes the utility (helper) firmware the PHY needs before its image; the result is also the
// PHY record's. 0; 2 when the PHY needs one and none is configured; 102 when it needs none;
// 6 when the write fails; 101 without a function or PHY record.
VEM_STATUS _VemWritePhyUtilityFw(VEM_FUNCTION* function);
bool _VemGenIsPhyNvmSupported(VEM_FUNCTION* function);                                                    // slot 55
uint32_t _VemGenCheckNumberOfPhys(VEM_FUNCTION* function);                                                // slot 20
uint32_t _VemGenCheckNumberOfPhysOne(VEM_FUNCTION* function);                                             // slot 20: 1
VEM_STATUS _VemGenReadPhyRegister(VEM_FUNCTION* function, uint32_t page, uint32_t reg, uint16_t* value);  // 22
VEM_STATUS _VemGenReadPhyNvmVersion(VEM_FUNCTION* function, VEM_PHY_VERSION* version);                    // 86
// "%u.%u.%u.%u.%u" of the five parts (slot 80); the buffer.
char* _VemGenFormatPhyNvmVersion(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size);

// The PHY version read through the registers of a type-0 PHY (device 30).
constexpr uint32_t VEM_GEN_PHY_VERSION_DEVICE = 30;
constexpr uint32_t VEM_GEN_PHY_VERSION_REGISTER_MAJOR = 0x20;
constexpr uint32_t VEM_GEN_PHY_VERSION_REGISTER_MINOR = 0xC885;
constexpr uint32_t VEM_GEN_PHY_VERSION_REGISTER_BUILD = 0xC88F;
// Wait before the PHY NVM is read back after a write (ms).
constexpr uint32_t VEM_GEN_PHY_VERIFY_DELAY_MS = 5000;
