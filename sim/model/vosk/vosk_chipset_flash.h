// The chipset-hub LAN's side of a simulated gigabit function (shared MAC types 19 to 30): the
// platform's serial flash, which holds more than the LAN region (the regions before and after
// it belong to the platform), and the flash controller in front of it. The older layout
// (types 19 to 24) has its controller in a memory BAR of its own, which the simulated host
// places right after BAR0 (offsets kRegisterWindow + x of the function); the newer layout (25 to 30) has it at
// BAR0 + 0xE000 and addresses the LAN region from 0. The LAN region holds two banks of the
// 2048-word image; word 0x13 bits 15..14 = 10 mark the valid one.
//
// Controller (window offsets): 0x00 FLREGION (first 4 KB sector in 12..0, last in 28..16),
// 0x04 status (bit 0 done, 1 cycle error, 2 access error: write 1 to clear; bits 4..3 erase
// block size; bit 5 cycle in progress; bit 14 descriptor valid) with the control in the high
// half (bit 0 go, bits 2..1 cycle 0 read, 2 write, 3 erase; bits 9..8 byte count - 1), 0x08 the
// linear address, 0x10 the data, least significant byte first. A cycle runs when go is
// written and is done at once. Programming only clears bits; an erase sets its block to 0xFF.
// A cycle outside the LAN region ends with the access error and changes nothing. Software
// sequencing at 0x90: the status in the low byte (bit 0 cycle in progress, bit 2 done, bit 3
// access error; write 1 to clear), the control in bits 31..8 (bit 1 go, bits 6..4 the opcode
// menu entry, bits 13..8 the data byte count - 1, bit 14 a data cycle); menu entry 5 reads the
// part's JEDEC id into the data register (maker code first), any other entry ends with the
// access error.
//
// Besides it, the MAC registers of the class: EECD bits 9..8 and 22 on types 19 and 20 (the
// valid bank as the device finds it), register 0x0C bits 5..1 on 25 to 30 (bank size in
// 1024-word units, minus one), EXTCNF_CTRL's flag when the platform firmware holds it, and
// FWSM bits 15 (firmware valid) and 6 (PHY reset allowed), and STATUS bits 9 (LAN
// initialisation done) and 10 (PHY reset asserted): set by a device reset, cleared by a STATUS
// write with the bit clear.
//
// Knobs (function):
//   hub_descriptor_invalid    flag: status bit 14 reads clear
//   hub_cycle_error           counted: the next N cycles end with the cycle error, nothing done
//   power_loss_after (the model's) counts each program or erase cycle as an NVM write step: the
//                             cut cycle changes nothing and the device goes dark until its
//                             power cycle
//   hub_cut_at                the N-th program or erase cycle from when the model first sees
//                             the knob, and every one after it, does nothing and ends with the
//                             cycle error (the power is gone); 0 gives the power back
//   hub_erase_block           the erase block size: 1 256 B, 2 4 KB, 3 8 KB, 4 64 KB (0: 4 KB)
//   hub_flregion              what FLREGION reads (0: the LAN region above); the controller
//                             still keeps its cycles to the real region
//   hub_banks                 when the flash is first made: 0 bank 0 valid, 1 both invalid,
//                             2 both valid
//   hub_swflag_held           flag: the platform firmware holds EXTCNF_CTRL bit 5
//   hub_eecd_bank_unknown     flag (types 19, 20): EECD bits 9..8 read clear
//   hub_fw_invalid            flag: FWSM bit 15 (firmware valid) reads clear
//   hub_cycle_hang            flag: a cycle started while it is set stays in progress and
//                             never shows done; clearing it ends that cycle with the error
//   hub_phy_inaccessible      flag: the PHY answers no MDIO access until software power-cycles
//                             it through LANPHYPC (CTRL bit 16 set with bit 17 clear, then
//                             cleared); after the toggle CTRL_EXT bit 2 reads set
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/parvox/parvox_eeprom_store.h"
#include "nlohmann/json.hpp"

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

struct GenerationInfo;

constexpr uint32_t kChipsetFlashBytes = 0x8000;  // 8 sectors of 4 KB
constexpr uint32_t kChipsetLanFirstSector = 2;   // the LAN region: sectors 2 and 3
constexpr uint32_t kChipsetLanLastSector = 3;
constexpr uint32_t kChipsetBankWords = 2048;
constexpr uint32_t kChipsetWindowNewer = 0xE000;  // BAR0 offset of the newer layout's controller
constexpr uint32_t kChipsetWindowBytes = 0x100;   // the older layout's BAR1
constexpr uint8_t kChipsetPlatformFill = 0x5A;    // what the platform's regions hold
// The platform flash's identification bytes (maker, type, capacity): a placeholder of this
// simulator, no real part's.
constexpr uint8_t kChipsetFlashJedec[3] = {0x5A, 0x17, 0x0F};

bool isChipsetHub(const GenerationInfo& generation);

class ChipsetHub {
public:
    ChipsetHub(Function& function, const GenerationInfo& generation, const std::string& folder,
               const std::vector<uint16_t>& image);
    ~ChipsetHub();

    // MAC and controller registers of the class (true: answered here); `stored` is what the
    // model's plain register file holds at the offset.
    bool read(uint32_t offset, uint32_t* value, uint32_t stored);
    bool write(uint32_t offset, uint32_t value);
    void addToShow(nlohmann::json& state);

    parvox::EepromStore& flash() { return *flash_; }
    bool newerLayout() const { return newer_; }
    // Byte address of the LAN region in the platform flash.
    uint32_t lanBase() const { return kChipsetLanFirstSector * 4096; }
    // The bank whose signature is valid (bank 0 first), or -1.
    int validBank() const;
    uint16_t bankWord(uint32_t bank, uint32_t word) const;
    uint64_t cycles() const { return cycles_; }
    // STATUS bits 9 and 10 as the device shows them, a STATUS write, the device reset.
    uint32_t statusBits() const { return statusBits_; }
    void writeStatus(uint32_t value);
    void reset();
    // Reads and writes of the controller's registers so far.
    uint64_t windowAccesses() const { return windowAccesses_; }
    // The PHY does not answer (hub_phy_inaccessible before a LANPHYPC toggle).
    bool phyHidden() const;
    // The second MDIO address of the PHY (0xFF: none). The platform-hub PHYs of types 22 to 30
    // answer their registers below page 768 at address 2 and those from 768 up at address 1;
    // both reach the one PHY.
    uint32_t secondPhyAddress() const;
    bool lanPhyPcToggled() const { return toggled_; }
    // Asked before each program or erase cycle: true when the power is cut at it, and the
    // cycle then changes nothing (the model counts these among its NVM write steps).
    void setPowerCut(std::function<bool()> cut) { powerCut_ = std::move(cut); }

private:
    bool knob(const char* name) const;
    uint32_t readStatus() const;
    void writeStatusControl(uint32_t value);
    void runCycle();
    void writeSoftwareSequencing(uint32_t value);

    Function& function_;
    const GenerationInfo& generation_;
    bool newer_;
    std::unique_ptr<parvox::EepromStore> flash_;
    uint32_t status_ = 0;  // bits 0..2
    uint32_t control_ = 0;
    uint32_t address_ = 0;
    uint32_t data_ = 0;
    uint32_t ssStatus_ = 0;
    uint32_t ssControl_ = 0;
    uint64_t cycles_ = 0;  // cycles run
    uint64_t windowAccesses_ = 0;
    uint64_t programCycles_ = 0;  // program and erase cycles since the cut knob was seen
    bool cutArmed_ = false;
    uint32_t statusBits_ = 0;    // STATUS bits 9 and 10
    bool hanging_ = false;       // a cycle started under hub_cycle_hang
    bool overrideSeen_ = false;  // CTRL's LANPHYPC override set, waiting for its release
    bool toggled_ = false;
    std::function<bool()> powerCut_;
};

}  // namespace hostsim::vosk
