// The simulated chipset-hub LAN: the platform flash, its controller and the MAC registers of
// the class.
#include "model/vosk/vosk_chipset_flash.h"

#include "model/function.h"
#include "model/vosk/vosk_identity.h"
#include "model/vosk/vosk_registers.h"

namespace hostsim::vosk {

namespace {

// Register offsets count from the start of the controller window. The kSt bits sit in the low half
// of the status register, while kCtlGo applies to the high half after a shift by 16. kSsGo,
// kSsMenuShift and kSsDataCycle apply to the sequencing control after a shift by 8.
constexpr uint32_t kFlRegion = 0x00;
constexpr uint32_t kFlStatus = 0x04;
constexpr uint32_t kFlAddress = 0x08;
constexpr uint32_t kFlData = 0x10;
constexpr uint32_t kSwSequencing = 0x90;
constexpr uint32_t kSsDone = 0x04;
constexpr uint32_t kSsAccessError = 0x08;
constexpr uint32_t kSsGo = 0x0002;
constexpr uint32_t kSsMenuShift = 4;
constexpr uint32_t kSsDataCycle = 0x4000;
constexpr uint32_t kSsMenuJedecId = 5;
constexpr uint32_t kStDone = 0x0001;
constexpr uint32_t kStError = 0x0002;
constexpr uint32_t kStAccessError = 0x0004;
constexpr uint32_t kStBlockShift = 3;
constexpr uint32_t kStInProgress = 0x0020;
constexpr uint32_t kStDescriptorValid = 0x4000;
constexpr uint32_t kCtlGo = 0x0001;
constexpr uint32_t kRegStrap = 0x0000C;
constexpr uint32_t kStrapBankKbMinusOne = 1;  // bits 5..1: banks of 2 x 1024 words
constexpr uint32_t kEecdBankKnown = 0x00000300;
constexpr uint32_t kEecdBank1 = 0x00400000;
constexpr uint32_t kFwsmFirmwareValid = 0x00008000;
constexpr uint32_t kFwsmPhyResetAllowed = 0x00000040;
constexpr uint32_t kCtrlExtLpcd = 0x00000004;
constexpr uint32_t kStatusLanInitDone = 0x00000200;
constexpr uint32_t kStatusPhyResetAsserted = 0x00000400;
constexpr uint32_t kCtrlLanPhyPcOverride = 0x00010000;
constexpr uint32_t kCtrlLanPhyPcValue = 0x00020000;
constexpr uint32_t kSignatureWord = 0x13;
constexpr uint16_t kSignatureValid = 0x8000;
constexpr uint16_t kSignatureMask = 0xC000;
constexpr uint32_t kBlockBytes[] = {256, 4096, 8192, 65536};

// Sectors 2 and 3 give 8192 bytes, exactly two banks of 2048 words.
uint32_t lanBytes() { return (kChipsetLanLastSector - kChipsetLanFirstSector + 1) * 4096; }

// The factory image with a valid signature, its checksum-valid bit and a balanced checksum.
std::vector<uint16_t> signedImage(const GenerationInfo& g, std::vector<uint16_t> image) {
    // Pads a short image with erased words and cuts a long one to a bank, so the fixed word
    // indexes below exist.
    image.resize(kChipsetBankWords, 0xFFFF);
    image[kSignatureWord] = (uint16_t)((image[kSignatureWord] & ~kSignatureMask) | kSignatureValid);
    if (g.sharedMacType >= 24) {
        image[0x03] |= 0x0001;
    } else {
        image[0x19] |= 0x0040;
    }
    // Runs last because the signature and valid-bit words are part of the sum. Words 0 to 0x3F
    // must add up to 0xBABA modulo 65536: a sum of 0xC000 stores 0xFABA.
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 0x3F; ++i) {
        sum = (uint16_t)(sum + image[i]);
    }
    image[0x3F] = (uint16_t)(0xBABA - sum);
    return image;
}

}  // namespace

bool isChipsetHub(const GenerationInfo& g) { return isChipsetHubType(g.sharedMacType); }

// Keeps references to the function and the generation, so both must outlive this object. The
// lambda that makes the first flash content captures locals by reference and may only be called
// while the constructor runs.
ChipsetHub::ChipsetHub(Function& function, const GenerationInfo& generation, const std::string& folder,
                       const std::vector<uint16_t>& image)
    : function_(function),
      generation_(generation),
      newer_(generation.sharedMacType >= kChipsetNewerLayoutFirst) {
    const int64_t banks = function.fault("hub_banks");
    flash_ = std::make_unique<parvox::EepromStore>(folder + "/memory/platform_flash.bin", [&] {
        std::vector<uint16_t> words(kChipsetFlashBytes / 2, (uint16_t)(kChipsetPlatformFill * 0x101));
        const std::vector<uint16_t> bank = signedImage(generation, image);
        // Word index, not byte address: 8192 / 2 = 4096. Both banks start erased from there, and
        // the words on either side keep the platform fill.
        const uint32_t lan = lanBase() / 2;
        for (uint32_t i = 0; i < 2 * kChipsetBankWords; ++i) {
            words[lan + i] = 0xFFFF;
        }
        for (uint32_t i = 0; i < kChipsetBankWords; ++i) {
            words[lan + i] = bank[i];
            if (banks == 2) {
                words[lan + kChipsetBankWords + i] = bank[i];
            }
        }
        if (banks == 1) {
            // Leaves neither bank valid: bank 0 then has signature bits 00, and the erased bank 1
            // has 11.
            words[lan + kSignatureWord] &= (uint16_t)~kSignatureMask;
        }
        return words;
    });
}

ChipsetHub::~ChipsetHub() = default;

// Reads the knob afresh on each call, so a change takes effect at the next register access. Any
// nonzero value counts as set.
bool ChipsetHub::knob(const char* name) const { return function_.fault(name) != 0; }

// Callers pass bank 0 or 1 and a word below 2048 to stay in the LAN region. Word 0x13 of bank 1 is
// flash word 0x1000 + 0x800 + 0x13 = 0x1813.
uint16_t ChipsetHub::bankWord(uint32_t bank, uint32_t word) const {
    return flash_->word(lanBase() / 2 + bank * kChipsetBankWords + word);
}

// Looks at the flash each time, so programming or erasing a signature word changes the answer at
// once. An erased word gives 11 and does not match.
int ChipsetHub::validBank() const {
    for (uint32_t bank = 0; bank < 2; ++bank) {
        if ((bankWord(bank, kSignatureWord) & kSignatureMask) == kSignatureValid) {
            return (int)bank;
        }
    }
    return -1;
}

// Composes the value without changing status_. Knob values 1 to 4 become field values 0 to 3, and
// anything else selects 1 (4 KB), so an idle controller reads 0x4008 by default. Once the hang
// knob is cleared, a hung cycle reads as done with an error even before a write records that in
// status_.
uint32_t ChipsetHub::readStatus() const {
    const int64_t knobValue = function_.fault("hub_erase_block");
    const uint32_t block = knobValue >= 1 && knobValue <= 4 ? (uint32_t)knobValue - 1 : 1;
    uint32_t status = status_;
    if (hanging_) {
        status = knob("hub_cycle_hang") ? (status & ~kStDone) | kStInProgress : status | kStDone | kStError;
    }
    return status | (block << kStBlockShift) | (knob("hub_descriptor_invalid") ? 0 : kStDescriptorValid);
}

bool ChipsetHub::phyHidden() const { return knob("hub_phy_inaccessible") && !toggled_; }

uint32_t ChipsetHub::secondPhyAddress() const {
    constexpr uint32_t kFirstPlatformHubType = 22;
    constexpr uint32_t kHighPageAddress = 1;
    return generation_.sharedMacType >= kFirstPlatformHubType ? kHighPageAddress : 0xFF;
}

// The order matters. A hung cycle whose knob is gone is settled first, so this same write can
// clear its bits. Old status bits are cleared before the cycle starts, so one write can both
// acknowledge the last cycle and start the next without wiping the new result.
void ChipsetHub::writeStatusControl(uint32_t value) {
    if (hanging_ && !knob("hub_cycle_hang")) {
        hanging_ = false;
        status_ |= kStDone | kStError;
    }
    status_ &= ~(value & (kStDone | kStError | kStAccessError));
    control_ = value >> 16;
    if ((control_ & kCtlGo) != 0) {
        // Go never reads back as set; runCycle needs only the kind and count bits.
        control_ &= ~kCtlGo;
        runCycle();
    }
}

void ChipsetHub::runCycle() {
    ++cycles_;
    // A hung cycle is counted in cycles_ but returns before the cut and error knobs are consulted,
    // so it uses up none of their counts.
    if (knob("hub_cycle_hang")) {
        hanging_ = true;
        return;
    }
    // For a four-byte write the control is 0x305 with go, 0x304 here: kind 2, count 3 + 1 = 4.
    const uint32_t kind = (control_ >> 1) & 3;
    const uint32_t count = ((control_ >> 8) & 3) + 1;
    const bool programs = kind == 2 || kind == 3;
    // Where the cycle lands in the platform flash: the newer layout addresses the LAN region.
    const uint64_t linear = newer_ ? (uint64_t)lanBase() + address_ : address_;
    // An erase needs only its address inside the region; its byte count is ignored. The 64-bit sum
    // cannot wrap for addresses near 4 GB. In the newer layout, address 0x1FFE with four bytes
    // ends at 0x4002, past 0x4000, and is refused.
    const uint32_t span = kind == 3 ? 1 : count;
    const bool inside = linear >= lanBase() && linear + span <= (uint64_t)lanBase() + lanBytes();
    const int64_t cutAt = function_.fault("hub_cut_at");
    // The count restarts only when a cycle runs with the knob at 0 or below; reads do this too.
    // Setting the knob to 0 and back between two cycles goes unnoticed.
    if (cutAt <= 0) {
        cutArmed_ = false;
        programCycles_ = 0;
    } else {
        cutArmed_ = true;
    }
    // Asked once per program or erase cycle, because the model counts the calls. A cycle cut here
    // does not advance programCycles_.
    if (programs && powerCut_ && powerCut_()) {
        status_ |= kStDone | kStError;
        return;
    }
    if (programs && cutArmed_) {
        ++programCycles_;
        // With the knob at 3, two cycles work and the third and all later ones fail. Cycles
        // outside the region count too, as the range is checked further down.
        if ((int64_t)programCycles_ >= cutAt) {
            status_ |= kStDone | kStError;
            return;
        }
    }
    // Applies to reads as well. Cycles already ended by a power cut do not get here and leave the
    // count alone.
    if (function_.fault("hub_cycle_error") > 0 &&
        function_.host().consumeFault("hub_cycle_error", &function_.description().location)) {
        status_ |= kStDone | kStError;
        return;
    }
    if (!inside) {
        status_ |= kStDone | kStError | kStAccessError;
        return;
    }
    const uint32_t at = (uint32_t)linear;
    if (kind == 0) {
        // Bytes beyond the count read as 0. The lowest address goes to the lowest bits: 0x34 then
        // 0x12 gives 0x1234.
        data_ = 0;
        for (uint32_t i = 0; i < count; ++i) {
            data_ |= (uint32_t)flash_->byte(at + i) << (8 * i);
        }
    } else if (kind == 2) {
        for (uint32_t i = 0; i < count; ++i) {
            // The AND lets programming clear bits but never set them: 0xF0 programmed with 0x3C
            // becomes 0x30.
            flash_->setByte(at + i, (uint8_t)(flash_->byte(at + i) & (uint8_t)(data_ >> (8 * i))));
        }
    } else if (kind == 3) {
        // Takes the size from the same status field that software reads, so the two cannot
        // disagree. The address is then rounded down: 0x2345 with 4 KB blocks erases from 0x2000.
        const uint32_t block = kBlockBytes[(readStatus() >> kStBlockShift) & 3];
        const uint32_t start = at - (at % block);
        // The controller erases only inside the LAN region, whatever the block.
        for (uint32_t a = start; a < start + block; ++a) {
            // A 64 KB block starts at 0 and would cover the platform's sectors and run past the 32
            // KB flash. With this test it erases 0x2000 to 0x3FFF, which is both banks.
            if (a >= lanBase() && a < lanBase() + lanBytes()) {
                flash_->setByte(a, 0xFF);
            }
        }
    } else {
        status_ |= kStDone | kStError;
        return;
    }
    // Sets done without clearing earlier error bits, which stay until software writes 1 to them.
    status_ |= kStDone;
}

// Runs apart from runCycle, so the hang, cut and error knobs do not affect it, but it shares data_
// and the cycle count. Writing 0x405200 (go, menu entry 5, data cycle) loads 0x0F175A into the
// data register.
void ChipsetHub::writeSoftwareSequencing(uint32_t value) {
    ssStatus_ &= ~(value & (kSsDone | kSsAccessError));
    ssControl_ = (value >> 8) & ~kSsGo;
    if (((value >> 8) & kSsGo) == 0) {
        return;
    }
    ++cycles_;
    if (((ssControl_ >> kSsMenuShift) & 7) == kSsMenuJedecId && (ssControl_ & kSsDataCycle) != 0) {
        data_ = (uint32_t)kChipsetFlashJedec[0] | (uint32_t)kChipsetFlashJedec[1] << 8 |
                (uint32_t)kChipsetFlashJedec[2] << 16;
        ssStatus_ |= kSsDone;
    } else {
        ssStatus_ |= kSsAccessError;
    }
}

// Returning false leaves the register to the caller's stored value. The window is tested first,
// and its unknown offsets read as 0.
bool ChipsetHub::read(uint32_t offset, uint32_t* value, uint32_t stored) {
    const uint32_t window = newer_ ? kChipsetWindowNewer : kRegisterWindow;
    if (offset >= window && offset < window + kChipsetWindowBytes) {
        ++windowAccesses_;
        switch (offset - window) {
        case kFlRegion: {
            const int64_t region = function_.fault("hub_flregion");
            *value = region != 0 ? (uint32_t)region : kChipsetLanFirstSector | (kChipsetLanLastSector << 16);
            return true;
        }
        case kFlStatus: *value = readStatus() | (control_ << 16); return true;
        case kFlAddress: *value = address_; return true;
        case kFlData: *value = data_; return true;
        case kSwSequencing: *value = ssStatus_ | (ssControl_ << 8); return true;
        default: *value = 0; return true;
        }
    }
    switch (offset) {
    case kRegEecd:
        if (generation_.sharedMacType > 20) {
            return false;
        }
        *value = stored & ~(kEecdBankKnown | kEecdBank1);
        // With no valid bank the known bits stay clear as well. A valid bank 1 adds 0x00400300.
        if (!knob("hub_eecd_bank_unknown") && validBank() >= 0) {
            *value |= kEecdBankKnown | (validBank() == 1 ? kEecdBank1 : 0);
        }
        return true;
    case kRegStrap: *value = newer_ ? (stored & ~0x3Eu) | (kStrapBankKbMinusOne << 1) : stored; return true;
    case kRegCtrlExt: *value = (stored & ~kCtrlExtReload) | (toggled_ ? kCtrlExtLpcd : 0); return true;
    case kRegFwsm:
        *value = (stored & ~(kFwsmFirmwareValid | kFwsmPhyResetAllowed)) |
                 (knob("hub_fw_invalid") ? 0 : kFwsmFirmwareValid) |
                 (knob("phy_reset_blocked") ? 0 : kFwsmPhyResetAllowed);
        return true;
    default: break;
    }
    if (offset == kRegExtCnfCtrl && knob("hub_swflag_held")) {
        *value = stored | kExtCnfSoftwareFlag;
        return true;
    }
    return false;
}

// Returning true keeps the value out of the model's register file.
bool ChipsetHub::write(uint32_t offset, uint32_t value) {
    const uint32_t window = newer_ ? kChipsetWindowNewer : kRegisterWindow;
    if (offset >= window && offset < window + kChipsetWindowBytes) {
        ++windowAccesses_;
        switch (offset - window) {
        case kFlStatus: writeStatusControl(value); break;
        case kFlAddress: address_ = value; break;
        case kFlData: data_ = value; break;
        case kSwSequencing: writeSoftwareSequencing(value); break;
        default: break;  // FLREGION is read only
        }
        return true;
    }
    if (offset == kRegExtCnfCtrl && knob("hub_swflag_held")) {
        return true;  // the platform firmware's: nothing of ours sticks
    }
    // Only watches CTRL for a two-step sequence: 0x10000 followed by 0 counts as a power cycle.
    // overrideSeen_ keeps ordinary writes without the override bit from counting. toggled_ is
    // never cleared again, not even by reset().
    if (offset == kRegCtrl) {
        // LANPHYPC: the override with the value low powers the PHY off, its release on again.
        if ((value & kCtrlLanPhyPcOverride) != 0 && (value & kCtrlLanPhyPcValue) == 0) {
            overrideSeen_ = true;
        } else if ((value & kCtrlLanPhyPcOverride) == 0 && overrideSeen_) {
            overrideSeen_ = false;
            toggled_ = true;
        }
    }
    return false;  // the model's own register file keeps them
}

// A 0 clears its bit and a 1 leaves it as it is: with both bits set, writing 0x200 leaves 0x200.
void ChipsetHub::writeStatus(uint32_t value) { statusBits_ &= value | ~(kStatusLanInitDone | kStatusPhyResetAsserted); }

// Restores only the two STATUS bits; flash content, controller registers and counters carry over.
void ChipsetHub::reset() { statusBits_ = kStatusLanInitDone | kStatusPhyResetAsserted; }

void ChipsetHub::addToShow(nlohmann::json& state) {
    nlohmann::json banks = nlohmann::json::array();
    for (uint32_t bank = 0; bank < 2; ++bank) {
        char text[8];
        snprintf(text, sizeof(text), "%u%u", (bankWord(bank, kSignatureWord) >> 15) & 1,
                 (bankWord(bank, kSignatureWord) >> 14) & 1);
        // If both banks carry signature "10", only bank 0 is shown as valid, since validBank()
        // takes the first.
        banks.push_back({{"bank", bank}, {"signature", text}, {"valid", validBank() == (int)bank}});
    }
    state["chipset_flash"] = {{"layout", newer_ ? "newer" : "older"}, {"banks", banks}, {"valid_bank", validBank()}};
}

}  // namespace hostsim::vosk
