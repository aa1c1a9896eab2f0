// PCI identity of the simulated 10-gigabit parts: which device ids belong to the family, the
// shared-code MAC type and register map each one has, and what every generation brings to
// the bus (register window, MSI-X and flash windows, configuration-space layout, the PHY on
// its MDIO bus and the module in its cage).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/host.h"

namespace hostsim::parvox {

enum class Generation { Tqa, Tqb, Tqd, Tqe, TqfX, TqfA, Tqk, Vqh };

// What one generation's physical functions have in common.
struct GenerationInfo {
    Generation generation;
    const char* name;         // "tqa", "tqb", "Tqd", "Tqe", "TQF_x", "TQF_a", "Tqk", "Vqh"
    uint32_t macType;         // shared-code MAC type of its physical functions
    uint32_t vfMacType;       // of its virtual functions (0: none)
    uint32_t adapterMacType;  // the adapter MAC type the family module derives from macType
    uint8_t registerMap;      // 1..5
    uint32_t registerWindow;  // BAR0 (registers) size
    uint8_t msixBar;          // memory BAR (counted from 0, BAR0 being the registers) of the MSI-X table
    uint32_t flashWindow;     // size of the flash window in memory BAR 1 (0: none)
    // Configuration-space layout: capability offsets, and the fields the family reads.
    uint8_t msixCapability;  // message control at + 2
    uint8_t pcieCapability;  // device status at + 0x0A, link status at + 0x12, device control 2 at + 0x28
    uint16_t serialNumber;   // device serial number extended capability
    uint16_t linkStatus;     // PCIe link status value: bits 0-3 speed, 4-9 width
    uint16_t msixTableSize;  // vectors - 1
    uint16_t totalVfs;       // SR-IOV TotalVFs (0: no SR-IOV capability)
    uint32_t eepromWords;    // size of the factory EEPROM in words
};

// The generation table, one row per generation in the order of Generation.
extern const std::array<GenerationInfo, 8> kGenerations;
const GenerationInfo& generationInfo(Generation generation);
// The generation whose physical or virtual functions have this shared-code MAC type.
const GenerationInfo* generationOfMacType(uint32_t macType);

// The MSI-X table window every generation has in its memory BAR `msixBar`.
constexpr uint32_t kMsixWindow = 0x4000;

// One device id of the family.
struct DeviceIdentity {
    uint16_t deviceId = 0;
    uint32_t macType = 0;  // shared-code MAC type
    uint8_t registerMap = 0;
    bool virtualFunction = false;
    const GenerationInfo* generation = nullptr;
};

// The device id's row of the family's table; nothing for an id the family does not know.
std::optional<DeviceIdentity> identifyDevice(uint16_t deviceId);
// Every device id of the table, in table order (physical and virtual functions).
const std::vector<DeviceIdentity>& deviceTable();

// The PHY a device id has on its MDIO bus by default (its identifier; 0: none).
uint32_t defaultPhyId(uint16_t deviceId);

// Shared-code register maps: 24 entries each, maps 1..5.
constexpr size_t kRegisterMapEntries = 24;
using RegisterMap = std::array<uint32_t, kRegisterMapEntries>;
const RegisterMap& registerMap(uint8_t map);

// Entries of a register map by role.
enum RegisterMapEntry : size_t {
    kMapEepromControl = 0,
    kMapFlashAccess = 1,
    kMapFlashRelated = 3,
    kMapFunctionStatus = 4,
    kMapSoftwareSemaphore = 5,
    kMapSwFwSync = 6,
    kMapFirmwareStatus = 7,
    kMapI2cClockIn = 16,
    kMapI2cClockOut = 17,
    kMapI2cDataIn = 18,
    kMapI2cDataOut = 19,
    kMapI2cDataOutputEnable = 20,
    kMapI2cBitBangEnable = 21,
    kMapI2cClockOutputEnable = 22,
    kMapI2cControl = 23,
};

// Checks a 10-gigabit function description as a host is made from it and fills what the
// device id decides: the MAC type (when the description leaves it 0) and the register
// window (when it leaves the frame's default). Throws HostError for another vendor, a device
// id the family does not know, a virtual function's id, or a MAC type or register window
// that does not match the device id.
void completeDescription(FunctionDescription& description);

}  // namespace hostsim::parvox
