// NVM behind the scripted firmware: a flash chip, the firmware's shadow-RAM view and the NVM
// resource, served through the NVM commands the way the firmware answers them (flag 0x80
// reads the raw flash, return value 14 beyond the chip, module 0 otherwise the shadow RAM).
#pragma once

#include <cstdint>
#include <vector>

#include "test_parvox_aci_firmware.h"

namespace parvoxtest {

struct NvmCommandSeen {
    uint16_t opcode;
    uint16_t module;
    uint32_t offset;
    uint16_t length;
    uint8_t flags;  // byte 19
};

class AciNvm {
public:
    // Installs the NVM commands on `fw`; the shadow RAM has `srWords` words.
    void Install(AciFirmware& fw, uint32_t flashBytes, uint32_t srWords);

    std::vector<uint8_t> flash;
    std::vector<uint16_t> sr;
    std::vector<NvmCommandSeen> seen;  // reads and writes
    uint32_t resourceRequests = 0;
    uint32_t resourceReleases = 0;
    uint16_t checksumWord = 0xBABA;
    uint32_t failReadsAt = 0xFFFFFFFF;  // a flash read at this byte offset answers error 5

    void PutFlash16(uint32_t at, uint16_t value);
    void PutFlash32(uint32_t at, uint32_t value);
};

// The ACI fixture with the NVM installed and the shadow-RAM geometry register set.
class ParvoxAciNvmTest : public ParvoxAciTest {
protected:
    void SetUp() override;
    // Lays out the flash: shadow-RAM control word, the three bank pointers and sizes, an NVM
    // bank with its shadow-RAM copy and a netlist module.
    void LayOutBanks(uint16_t control = 0x0040);
    AciNvm nvm;
};

}  // namespace parvoxtest
