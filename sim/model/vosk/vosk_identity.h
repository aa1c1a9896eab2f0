// PCI identity of the simulated gigabit parts: the generation table, keyed by device id, with
// what each generation brings to the bus (register window, I/O and MSI-X BARs), its register
// layout, its NVM behind the EEPROM pins or the EEPROM read register, and the PHY on its MDIO
// bus. One row per physical function's device id (a generation may have several); another
// gigabit device id keeps the plain model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "host/host.h"

namespace hostsim::vosk {

// clang-format off
enum class Generation { Gqc, Gqd, Gqe, Gqa, Gqf, Gqb, Gqh, Gqi, Gqk, Gql, Gqu, Gqm, Gqn, Gqs, Gqai, Gqaj,
                        Gqz, Gqhb2lan, Gqhs, Gqab, Gqac, Gqag };
// clang-format on

// How the NVM sits behind the MAC.
enum class NvmKind { Spi, Microwire };

struct GenerationInfo {
    Generation generation;
    const char* name;         // "gqc", "gqai"
    uint16_t deviceId;        // the physical function's device id
    uint32_t sharedMacType;   // the family's shared-code MAC type
    uint32_t adapterMacType;  // the adapter MAC type (what function.json's mac_type holds)
    bool oldLayout;           // the oldest register layout (multicast, receive-address and VLAN tables elsewhere)
    NvmKind nvm;
    uint32_t nvmWords;       // factory EEPROM size in words
    uint32_t addressBits;    // SPI: 8 or 16; Microwire: 6 or 8
    uint32_t pageBytes;      // SPI page (0 for Microwire)
    bool eerd;               // the EEPROM read register serves reads
    bool eerdEcho;           // the EEPROM read register echoes the address (checked by the software)
    uint32_t lanAreas;       // LAN sections (ports) with their own MAC words and checksum
    uint32_t rarCount;       // receive-address entries
    uint32_t phyId;          // identifier of the PHY on the MDIO bus (0: none)
    uint32_t phyAddress;     // its MDIO address
    bool msix;               // an MSI-X BAR of kMsixWindow bytes
    bool mailbox;            // the PF/VF mailbox
    bool semaphores;         // SWSM/FWSM and the firmware-restart registers
    bool csrWindow;          // the configuration-space register window
    bool sfpCage;            // I2CCMD reaches a module cage
    bool flashBehindEeprom;  // a flash part behind the EEPROM registers (EECD bits 15 and 16 set)
    bool swFwSync;           // the software/firmware resource register SW_FW_SYNC
    bool i2cParams;          // 0x102C is the I2C parameter register (bit-bang bus), not EEWR
    bool macPhyInterface;    // the MAC-PHY interface's registers behind 0x0034
    bool extcnfFlag;         // EXTCNF_CTRL 0x0F00 bit 0x20, the device-wide software flag
    uint32_t linkMode;       // CTRL_EXT bits 23..22 as the board is built: 0 copper, 1 KX, 2 SGMII, 3 SerDes
};

// The register window every generation has in BAR0, and the MSI-X BAR's size.
constexpr uint32_t kRegisterWindow = 0x20000;
constexpr uint32_t kMsixWindow = 0x4000;
// The I/O BAR's size (the model answers no port I/O: it never reaches the registers here).
constexpr uint32_t kIoWindow = 0x20;

// The chipset-hub LAN (shared MAC types 19 to 30) and the platform's latency limits its
// configuration space holds at 0xA8 and 0xAA (value in bits 9..0, scale 2^(5 x bits 12..10) ns).
constexpr bool isChipsetHubType(uint32_t sharedMacType) { return sharedMacType >= 19 && sharedMacType <= 30; }
// The first shared MAC type of the newer layout (its flash controller inside BAR0).
constexpr uint32_t kChipsetNewerLayoutFirst = 25;
constexpr uint16_t kChipsetLtrSnoop = 0x100A;    // 10 x 2^20 ns
constexpr uint16_t kChipsetLtrNoSnoop = 0x1005;  // 5 x 2^20 ns

extern const std::array<GenerationInfo, 27> kGenerations;
// The generation of a physical function's device id; nothing for an id not built.
const GenerationInfo* generationOf(uint16_t deviceId);

// Checks a gigabit function description and fills what its generation gives: the adapter
// MAC type (a contradicting one is refused) and the register window.
void completeDescription(FunctionDescription& description);
// The generation's configuration-space fields over the frame's layout.
void adjustConfigSpace(const FunctionDescription& description, std::vector<uint8_t>& config);

}  // namespace hostsim::vosk
