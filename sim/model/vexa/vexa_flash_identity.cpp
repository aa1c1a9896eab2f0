// NVM identity changes of the simulated 100-gigabit flash.
#include "model/vexa/vexa_flash_identity.h"

#include <vector>

#include "host/host.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"

namespace hostsim::vexa {

namespace {

// Edits the NVM identity directly in a flash file, without going through the firmware commands.
// Each entry point opens the store, finds the valid shadow RAM and the NVM banks with locate,
// changes words in memory and writes them back. The two identity writers recompute the checksum
// before writing, while the spoiling call changes only the checksum word. Reads or writes that
// fail, or a flash with no valid shadow RAM, end in HostError.
constexpr uint16_t kValidMask = 0x00C0;
constexpr uint16_t kValidValue = 0x0040;

struct NvmPlaces {
    uint32_t shadowRam;   // the valid shadow-RAM bank
    uint32_t activeBank;  // NVM module banks
    uint32_t inactiveBank;
    uint32_t copyOffset;  // of the shadow-RAM copy inside an NVM bank
};

uint16_t word(const FlashStore& flash, uint32_t offset) {
    uint16_t v = 0;
    if (!flash.read(offset, &v, 2)) {
        throw HostError("flash read outside the chip");
    }
    return v;
}

NvmPlaces locate(const FlashStore& flash) {
    NvmPlaces p{};
    // Bank 0 wins when both banks are marked valid. An erased word 0xFFFF masks to 0xC0, not 0x40,
    // so an erased bank is passed over.
    if ((word(flash, 0) & kValidMask) == kValidValue) {
        p.shadowRam = 0;
    } else if ((word(flash, kShadowRamBank1) & kValidMask) == kValidValue) {
        p.shadowRam = kShadowRamBank1;
    } else {
        throw HostError("the flash holds no valid shadow RAM");
    }
    const uint16_t control = word(flash, p.shadowRam + 2 * kSrControl);
    const ModuleGeometry* nvm = factoryModule(kModuleNvm);
    const uint16_t pointer = word(flash, p.shadowRam + 2 * kModuleNvm);
    const uint16_t units = word(flash, p.shadowRam + 2 * (kModuleNvm + 1u));
    const uint32_t first = (pointer & 0x8000) ? (uint32_t)(pointer & 0x7FFF) * 4096 : (uint32_t)pointer * 2;
    // The second bank starts where the first ends: pointer 0x8020 and size word 0x200 give banks
    // at 0x20000 and 0x220000.
    const uint32_t second = first + (uint32_t)units * 4096;
    const bool secondActive = (control & nvm->bankBit) != 0;
    p.activeBank = secondActive ? second : first;
    p.inactiveBank = secondActive ? first : second;
    // CSS header length field at bytes 4 and 6: the header spans 2 x field + 8 words; the
    // copy follows on the next 64-byte boundary.
    const uint32_t field = ((uint32_t)word(flash, p.activeBank + 6) << 8 | word(flash, p.activeBank + 4)) & 0xFFFF;
    // A length field of 161 means 330 words or 660 bytes, which rounds up to a copy offset of 704.
    // The result must match nvmModuleWordsBeforeCopy, which places the copy in the factory image.
    p.copyOffset = ((field * 2 + 8) * 2 + 63) / 64 * 64;
    return p;
}

std::vector<uint16_t> readWords(const FlashStore& flash, uint32_t offset, uint32_t count) {
    std::vector<uint16_t> w(count);
    if (!flash.read(offset, w.data(), 2 * count)) {
        throw HostError("flash read outside the chip");
    }
    return w;
}

void setIdentity(std::vector<uint16_t>& sr, const NvmIdentity& identity) {
    sr[kSrNvmVersion] = identity.nvmVersion;
    sr[kSrEtrackLow] = (uint16_t)(identity.etrack & 0xFFFF);
    sr[kSrEtrackHigh] = (uint16_t)(identity.etrack >> 16);
    // The checksum covers the three words set above, so it has to come last.
    sr[kSrChecksum] = shadowRamChecksum(sr.data(), (uint32_t)sr.size());
}

void replaceWords(FlashStore& flash, uint32_t offset, const std::vector<uint16_t>& w) {
    if (!flash.replace(offset, w.data(), (uint32_t)(2 * w.size()))) {
        throw HostError("flash write outside the chip");
    }
}

}  // namespace

void writeRunningNvmIdentity(const std::string& flashPath, const NvmIdentity& identity) {
    FlashStore flash(flashPath, 16u << 20);
    const NvmPlaces p = locate(flash);
    std::vector<uint16_t> sr = readWords(flash, p.shadowRam, kShadowRamWords);
    setIdentity(sr, identity);
    replaceWords(flash, p.shadowRam, sr);
    // The active bank's copy receives the same words as the shadow RAM, so the two agree in every
    // word and not just in the identity.
    replaceWords(flash, p.activeBank + p.copyOffset, sr);
}

void writePendingNvmIdentity(const std::string& flashPath, const NvmIdentity& identity) {
    FlashStore flash(flashPath, 16u << 20);
    const NvmPlaces p = locate(flash);
    // The inactive bank gets the active bank's header and a copy with the new identity.
    std::vector<uint16_t> bank = readWords(flash, p.activeBank, p.copyOffset / 2 + kShadowRamWords);
    std::vector<uint16_t> sr(bank.begin() + p.copyOffset / 2, bank.end());
    setIdentity(sr, identity);
    // The copy is edited in its own vector because setIdentity and the checksum count words from
    // the start of the shadow RAM, not of the bank.
    std::copy(sr.begin(), sr.end(), bank.begin() + p.copyOffset / 2);
    replaceWords(flash, p.inactiveBank, bank);
}

void spoilShadowRamChecksum(const std::string& flashPath) {
    FlashStore flash(flashPath, 16u << 20);
    const NvmPlaces p = locate(flash);
    // Adding 1 always changes the stored value, and 0xFFFF wraps to 0. The copy in the NVM bank
    // keeps its checksum.
    std::vector<uint16_t> checksum = {(uint16_t)(word(flash, p.shadowRam + 2 * kSrChecksum) + 1)};
    replaceWords(flash, p.shadowRam + 2 * kSrChecksum, checksum);
}

}  // namespace hostsim::vexa
