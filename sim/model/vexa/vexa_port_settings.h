// The port settings a simulated 100-gigabit adapter keeps in its NVM beside the port
// options: the PFA TLVs of transmit balancing (0x14B, bit 0x10 of its first word) and of the
// cage power override (0x153, one word per cage: bits 7:0 the maximum in half watts, bit 8
// the override flag), the board area that shadow-RAM word 0x0F points at in the NVM bank
// (its word 0x0D holds the board's power limit, half watts, in the high byte), the NVM
// feature-configuration records (read and written with 0x0704 / 0x0705; records 21 and 25
// are the S-IOV mode, 1 enabled, 2 disabled), the module cages of the link topology (node
// type 6) and the device capability 133 (the transmit scheduler's compatibility mode).
//
// Function knobs (values, read at each command):
//   module_cages              byte i = the part number of the cage at index i (0: none);
//                             unset, the board's own: QSFP boards two cages of part 19
//                             (1.5 W modules), SFP boards four of part 17 (1 W), others none
//   tx_sched_compat_absent    flag: the device capabilities leave out capability 133
//   nvm_config_write_fail_id  a feature id whose record writes the firmware refuses (5)
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/vexa/vexa_descriptor.h"
#include "model/vexa/vexa_flash_layout.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint16_t kTlvTxBalancing = 0x14B;
constexpr uint16_t kTlvCagePowerOverride = 0x153;
constexpr uint32_t kSrBoardPointer = 0x0F;
constexpr uint32_t kBoardPowerLimitWord = 0x0D;
constexpr uint16_t kCapabilityTxSchedCompatMode = 133;
constexpr uint8_t kNodeTypeModuleCage = 6;
constexpr uint32_t kMaxModuleCages = 8;
constexpr uint16_t kFeatureSiovFirst = 21;
constexpr uint16_t kFeatureSiovSecond = 25;

// Factory values.
constexpr uint16_t kFactoryTxBalancingWord = 0x0000;  // disabled
constexpr uint16_t kFactoryCagePowerWord = 0x000A;    // 5 W, no override
constexpr uint8_t kFactoryBoardPowerLimit = 30;       // 15 W
// The board area: 4 KB sector 0x40 of the flash, inside the first NVM bank.
constexpr uint16_t kFactoryBoardPointer = 0x8040;

// The two TLVs of the factory PFA.
struct FactoryTlv {
    uint16_t type;
    std::vector<uint16_t> words;
};
std::vector<FactoryTlv> portSettingTlvs();
// The board area of the first NVM bank.
ImagePiece boardAreaPiece();

// The cage at `index` of the function's link topology: rc 0 with handle and part number in
// the answer, or 2 (no such node).
uint16_t answerModuleCageNode(Function& function, uint8_t index, Descriptor& d);
// Whether the device capabilities carry capability 133.
bool reportsTxSchedCompatMode(Function& function);
// NVM configuration read (0x0704) and write (0x0705) of feature records.
uint16_t readFeatureConfig(Function& function, Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
uint16_t writeFeatureConfig(Function& function, Descriptor& d, const std::vector<uint8_t>& buffer);

class NvmEngine;
// What `hostsim show` tells of these settings.
nlohmann::json portSettingsReport(Function& function, NvmEngine& nvm);

}  // namespace hostsim::vexa
