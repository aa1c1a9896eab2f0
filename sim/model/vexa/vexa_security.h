// The security state of a simulated 100-gigabit adapter: minimum security revisions (kept in
// the shadow RAM's PFA or in fuses), the fuses with the end-of-manufacturing fuse, and the
// root-of-trust key revocation records. Fuses and revocations are one-way; the state lives
// in security.json in the function's folder and changes only through the commands below:
//   0x0C93 security revision (read, set the minimum, raise the minimum to the current)
//   0xDD00 program fuses, 0xDD01 read fuses (address 0x1001: end-of-manufacturing state)
//   0x000E OEM root-of-trust revocation structure (3476 bytes)
//   0x000F root-of-trust revocation record (38 bytes): 2 read, 6 revoke, 7 apply the OEM one
// Knob (function, read when the state is first made): srev_in_fuses = 1 keeps the minimum
// security revisions of the NVM and the Option ROM in fuses instead of the NVM.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

class NvmEngine;

constexpr uint32_t kFuseEomAddress = 0x1001;
constexpr uint32_t kOemRevocationSize = 3476;
constexpr uint32_t kRevocationRecordSize = 38;
constexpr uint32_t kMaxFuseBytes = 64;  // 512 bits

struct SrevInfo {
    uint32_t current = 0;
    uint32_t minimum = 0;
    bool inNvm = true;
};

class SecurityState {
public:
    SecurityState(Function& function, NvmEngine& nvm);

    // 0x0C93, 0xDD00, 0xDD01, 0x000E, 0x000F; false when the opcode is not one of them.
    bool handles(uint16_t opcode) const;
    uint16_t command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool& event);

    // Module by pointer word (0x42, 0x44, 0x46).
    SrevInfo srev(uint16_t module);
    bool eomDone() const { return eom_; }
    const std::vector<uint8_t>& revocationRecord() const { return record_; }

private:
    void load();
    void save() const;
    uint16_t manageSrev(Descriptor& d);

    Function& function_;
    NvmEngine& nvm_;
    std::string path_;
    bool eom_ = false;
    std::map<uint32_t, std::vector<uint8_t>> fuses_;
    std::map<uint16_t, uint32_t> fuseMinSrev_;  // module -> minimum kept in fuses
    bool srevInFuses_ = false;
    std::vector<uint8_t> record_;
    std::vector<uint8_t> oemStructure_;
};

}  // namespace hostsim::vexa
