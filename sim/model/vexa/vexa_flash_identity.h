// Changes the NVM identity (ETrack id and NVM version) a 100-gigabit adapter's flash holds, as
// a new NVM image written by some other means would: in the running banks (the valid shadow
// RAM and the active NVM bank's shadow-RAM copy), or in the inactive NVM bank only, as an
// update written but not yet activated leaves it. The firmware sees a change of the running
// banks after its next start (a power cycle or an EMP reset).
#pragma once

#include <cstdint>
#include <string>

namespace hostsim::vexa {

struct NvmIdentity {
    uint32_t etrack;
    uint16_t nvmVersion;  // major in bits 15:12, minor in bits 7:0
};

// `flashPath` is the function's memory/flash.bin. Throws HostError when the flash does not
// hold a valid layout.
void writeRunningNvmIdentity(const std::string& flashPath, const NvmIdentity& identity);
void writePendingNvmIdentity(const std::string& flashPath, const NvmIdentity& identity);
// Makes the valid shadow RAM's checksum word wrong (as a word changed without its checksum).
void spoilShadowRamChecksum(const std::string& flashPath);

}  // namespace hostsim::vexa
