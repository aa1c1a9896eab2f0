// The NVM admin commands of the simulated 40-gigabit firmware.
#include "model/selk/selk_nvm_engine.h"

#include <algorithm>
#include <cstring>

#include "model/flash_store.h"
#include "model/flash_write_fault.h"
#include "model/function.h"
#include "model/selk/selk_firmware.h"

namespace hostsim::selk {

namespace {

constexpr uint64_t kNsPerMs = 1000000ull;
// Command offsets are 24 bits wide. A larger one is refused with kRcInvalid before any flash is
// touched.
constexpr uint32_t kNvmMaxOffset = 0xFFFFFF;
// eraseArea() takes a length of 0 in the same way as this value: both erase the whole area.
constexpr uint16_t kEraseWholeArea = 0xFFFF;
constexpr uint8_t kConfigFirst = 0x01;
constexpr uint8_t kConfigImmediate = 0x02;
// A feature record is a 16-bit id and a 16-bit value. An immediate record spends four bytes on the
// id, and in both forms the value sits in the last two bytes.
constexpr uint32_t kFeatureRecordBytes = 4;
constexpr uint32_t kImmediateRecordBytes = 6;
constexpr uint8_t kProgressDone = 100;
constexpr uint8_t kUpdateStart = 1;
constexpr int64_t kLockedDown = 2;
// Pointer and size words that follow the layout (what a rearrangement sets).
constexpr uint16_t kLayoutWords[] = {0x03, 0x04, 0x05, 0x09, 0x0B, 0x0C, 0x0E, 0x0F, 0x3D, 0x40,
                                     0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x4D, 0x4F, 0x50,
                                     0x51, 0x52, 0x53, 0x54, 0x56, 0x57, 0x70, 0x71, 0x72};
// The two basic banks end here; a flat module that starts below holds them.
constexpr uint32_t kBasicBanksEnd = kShadowRamBank1 + kShadowRamBytes;

// Built byte by byte in little-endian order, so p may point at an odd address inside a buffer.
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return (uint32_t)get16(p) | (uint32_t)get16(p + 2) << 16; }

}  // namespace

NvmEngine::NvmEngine(Function& function, Firmware& firmware, FirmwareRam& ram, FlashStore& flash)
    : function_(function),
      firmware_(firmware),
      ram_(ram),
      flash_(flash) {}

// A word number past the view reads as an erased word, so callers that test for 0xFFFF need no
// range check of their own.
uint16_t NvmEngine::viewWord(uint32_t word) const {
    return word < kShadowRamWords ? ram_.state().shadowRam[word] : 0xFFFF;
}

// Read from the view on every call, not cached: the answer changes as soon as a rearrangement or a
// new flat image changes the control word.
bool NvmEngine::flat() const {
    return firmware_.identity().macType == 0x50003 && (viewWord(kWordControl) & kControlFlat) != 0;
}

// Describes the device as it stands now, with the layout and versions of the running view. Slots
// must therefore be fetched again after anything that changes those words. An erased structure
// version counts as 0.
FactorySpec NvmEngine::deviceSpec() const {
    FactorySpec s;
    const FunctionDescription& d = function_.description();
    s.deviceId = d.deviceId;
    s.macType = firmware_.identity().macType;
    s.revision = d.revision;
    s.flashSize = flash_.size();
    s.flat = flat();
    s.structureVersion = viewWord(kWordStructureVersion) == 0xFFFF ? 0 : viewWord(kWordStructureVersion);
    s.mapVersion = viewWord(kWordMapVersion);
    return s;
}

std::vector<ModuleSlot> NvmEngine::slots() const { return moduleSlots(deviceSpec()); }

// The result points into the caller's vector, which must outlive it. Slots that have a size word
// and are not written in place do not match, so an update that names such a pointer word is
// refused. Their areas are addressed by eraseArea() instead.
const ModuleSlot* NvmEngine::slotFor(const std::vector<ModuleSlot>& slots, uint8_t pointer) const {
    for (const ModuleSlot& s : slots) {
        if (s.pointerWord == pointer && s.sizeWord == 0) {
            return &s;
        }
        if (s.pointerWord == pointer && s.fpaWord == s.pointerWord) {
            return &s;  // written in place (flat layout)
        }
    }
    return nullptr;
}

// Turns a pointer word and a size word, counted in sectors, into a byte range of the flash. The
// outputs may already be written when the answer is false, so use them only after true.
bool NvmEngine::areaOf(uint16_t pointerWord, uint16_t sizeWord, uint32_t* offset, uint32_t* size) const {
    if (!pointerToBytes(viewWord(pointerWord), offset)) {
        return false;
    }
    *size = (uint32_t)viewWord(sizeWord) * kFlashSector;
    // The offset is compared with the flash size first, so that the subtraction in the last test
    // cannot wrap below zero.
    return viewWord(sizeWord) != 0xFFFF && *size != 0 && *offset < flash_.size() && *size <= flash_.size() - *offset;
}

uint32_t NvmEngine::moduleSize(const ModuleSlot& slot) const {
    return slot.sizeWord == 0 ? slot.size : (uint32_t)viewWord(slot.sizeWord) * kFlashSector;
}

// Succeeds only when exactly one bank carries the valid mark. Two valid banks are as undecided as
// none, which is why settleInterruptedCommit() has to run before this after a power cut. On false,
// *offset keeps the caller's value.
bool NvmEngine::validBank(uint32_t* offset) const {
    uint16_t w0 = 0xFFFF, w1 = 0xFFFF;
    flash_.read(kShadowRamBank0, &w0, 2);
    flash_.read(kShadowRamBank1, &w1, 2);
    const bool v0 = (w0 & kBankValidMask) == kBankValid;
    const bool v1 = (w1 & kBankValidMask) == kBankValid;
    if (v0 == v1) {
        return false;
    }
    *offset = v0 ? kShadowRamBank0 : kShadowRamBank1;
    return true;
}

// The knob counts only when its value changes. Between changes tfwRunning belongs to
// finishModule(), which sets it from the image just written, and a knob left standing does not
// override that.
bool NvmEngine::transitionFirmwareRunning() {
    FirmwareRamState& s = ram_.state();
    const int64_t knob = function_.fault("tfw_running");
    if (knob != s.tfwKnobSeen) {
        s.tfwKnobSeen = knob;
        s.tfwRunning = knob != 0 ? 1 : 0;
    }
    return s.tfwRunning != 0;
}

uint32_t NvmEngine::flashSteps() const { return ram_.state().flashSteps; }

// The journal is a ring, and this returns it oldest first. Were it 8 entries long with 10 erases
// seen, i would run from 2 to 9 and read slots 2 to 7, then 0 and 1.
std::vector<EraseMark> NvmEngine::eraseJournal() const {
    const FirmwareRamState& s = ram_.state();
    std::vector<EraseMark> out;
    const uint32_t n = std::min(s.erasesSeen, kEraseJournalSize);
    for (uint32_t i = s.erasesSeen - n; i < s.erasesSeen; ++i) {
        out.push_back(s.erases[i % kEraseJournalSize]);
    }
    return out;
}

// Counts one flash step and says whether it may complete. With the knob at 3, two steps pass and
// the third loses power. Later steps answer false without being counted until powerCycle() clears
// powerLost. The step count is not cleared there, so the same knob value does not cut power a
// second time.
bool NvmEngine::powerStep() {
    FirmwareRamState& s = ram_.state();
    if (s.powerLost != 0) {
        return false;
    }
    ++s.flashSteps;
    const int64_t n = function_.fault("power_loss_after");
    if (n != s.powerKnobSeen) {
        s.powerKnobSeen = n;  // a new value starts a new count
        s.powerSteps = 0;
    }
    if (n <= 0 || ++s.powerSteps != (uint64_t)n) {
        return true;
    }
    s.powerLost = 1;
    return false;
}

// Asked only after powerStep() has let the step through, so a step that loses power does not reach
// this check.
bool NvmEngine::stepFails() {
    FirmwareRamState& s = ram_.state();
    return flashWriteFailsNow(function_, s.failKnobSeen, s.failSteps);
}

bool NvmEngine::stepErase(uint32_t offset, uint32_t length) {
    FirmwareRamState& s = ram_.state();
    // Must be read before powerStep(), which may clear the power in this very call. It separates
    // the step during which power goes, which leaves a half-done erase, from later steps, which
    // leave the flash alone.
    const bool powered = s.powerLost == 0;
    const bool completes = powerStep();
    if (powered) {
        // Recorded after powerStep() so that the mark carries this step's own number. An erase
        // that is cut or fails is in the journal too.
        s.erases[s.erasesSeen % kEraseJournalSize] = {s.flashSteps, offset, length};
        ++s.erasesSeen;
    }
    if (!completes) {
        if (powered) {
            flash_.erase(offset, length / 2);  // cut half way
        }
        return false;
    }
    if (stepFails()) {
        flash_.erase(offset, length / 2);  // the erase fails half way, the firmware goes on
        return false;
    }
    return flash_.erase(offset, length);
}

// Follows the same order as stepErase(). A cut write keeps half its bytes, rounded down to whole
// words: 4094 bytes give 2047, then 2046. A 2-byte write gives 0, so the bank marks that commit()
// writes are either there or not, never half written.
bool NvmEngine::stepProgram(uint32_t offset, const void* data, uint32_t length) {
    const bool powered = ram_.state().powerLost == 0;
    if (!powerStep()) {
        if (powered) {
            flash_.program(offset, data, (length / 2) & ~1u);  // a torn write, whole words
        }
        return false;
    }
    if (stepFails()) {
        flash_.program(offset, data, (length / 2) & ~1u);  // the program fails half way
        return false;
    }
    return flash_.program(offset, data, length);
}

// The offset is a flash address and also the index into the staged banks. A piece that starts
// 0x100 bytes before kBasicBanksEnd and is 0x1000 long puts 0x100 bytes in firmware RAM and
// programs the other 0xF00.
bool NvmEngine::programFlatModule(uint32_t offset, const uint8_t* data, uint32_t length) {
    FirmwareRamState& s = ram_.state();
    // Checked here because bytes that only go to the staged banks do not pass through powerStep(),
    // which would otherwise refuse them.
    if (s.powerLost != 0) {
        return false;
    }
    const uint32_t held = offset < kBasicBanksEnd ? std::min(length, kBasicBanksEnd - offset) : 0;
    memcpy(reinterpret_cast<uint8_t*>(s.stagedBanks) + offset, data, held);
    return held == length || stepProgram(offset + held, data + held, length - held);
}

bool NvmEngine::powerLost() const { return ram_.state().powerLost != 0; }

// Decides between two valid banks after a power cut. The committing field holds the target offset
// plus one, so 0 can mean that no commit was under way; in that case bank 0 is kept. With one
// valid bank or none, the flash is not changed.
void NvmEngine::settleInterruptedCommit() {
    FirmwareRamState& s = ram_.state();
    uint16_t w0 = 0xFFFF, w1 = 0xFFFF;
    flash_.read(kShadowRamBank0, &w0, 2);
    flash_.read(kShadowRamBank1, &w1, 2);
    if ((w0 & kBankValidMask) == kBankValid && (w1 & kBankValidMask) == kBankValid) {
        // Both valid: the commit was cut before it retired the old bank; the new one holds.
        const uint32_t keep = s.committing != 0 ? s.committing - 1 : kShadowRamBank0;
        const uint32_t retire = keep == kShadowRamBank0 ? kShadowRamBank1 : kShadowRamBank0;
        uint16_t w = keep == kShadowRamBank0 ? w1 : w0;
        // Clearing the mark only turns ones into zeros, which flash takes without an erase. The
        // write goes straight to the flash store, so it counts as no step and cannot be cut by the
        // power knob.
        w = (uint16_t)(w & ~kBankValidMask);
        flash_.program(retire, &w, 2);
    }
    s.committing = 0;
}

// The order matters. The interrupted commit is settled first, because validBank() finds nothing
// while both banks are valid, and boot() comes last, because it works on the view loaded here.
void NvmEngine::powerCycle() {
    FirmwareRamState& s = ram_.state();
    s.powerLost = 0;
    settleInterruptedCommit();
    cancelStaging();
    s.empRestartAtNs = 0;
    s.updatesOpen = 0;
    // Filled with the erased value first, so that a chip without a usable bank starts with an
    // empty view and not with the words from before the power went.
    std::fill(std::begin(s.shadowRam), std::end(s.shadowRam), 0xFFFF);
    std::fill(std::begin(s.stagedBanks), std::end(s.stagedBanks), 0xFFFF);
    uint32_t bank = 0;
    if (validBank(&bank)) {
        flash_.read(bank, s.shadowRam, kShadowRamBytes);  // what the view held uncommitted is gone
    }
    boot();
}

// Fails exactly the n-th call for a knob value of n: with 3, calls one and two pass, the third
// fails, and later ones pass until the value changes. Each knob needs its own seen and count pair.
bool NvmEngine::failNow(const char* knob, int64_t& seen, uint32_t& count) {
    const int64_t n = function_.fault(knob);
    if (n != seen) {
        seen = n;  // a new value starts a new count
        count = 0;
    }
    return n > 0 && ++count == (uint64_t)n;
}

// Writes the view to the bank not in use: erase it, program every word but the first, then program
// the first word, which holds the valid mark. Only after that is the old bank retired. Until the
// mark is written the old bank is the valid one, so a cut at any earlier step loses just the new
// contents.
bool NvmEngine::commit() {
    FirmwareRamState& s = ram_.state();
    uint32_t old = kShadowRamBank1;
    const bool hadBank = validBank(&old);
    // Knob commit_same_bank: the commit rewrites the valid bank in place, the banks never switch.
    const bool sameBank = hadBank && function_.fault("commit_same_bank") != 0;
    // The XOR turns one bank's offset into the other's, which relies on kShadowRamBank0 being 0.
    // Without a single valid bank the commit starts over at bank 0.
    const uint32_t target = !hadBank ? kShadowRamBank0 : sameBank ? old : (old ^ kShadowRamBank1);
    uint16_t* view = s.shadowRam;
    view[kWordControl] = (uint16_t)((view[kWordControl] & ~kBankValidMask) | kBankValid);
    // Set before the first flash step, so that a power cut at any later step leaves a record of
    // which bank was being written.
    s.committing = target + 1;
    // A failed step ends the commit: before the mark the old bank alone is valid; a failed
    // retirement leaves both valid, which the next power-up settles for the new one.
    if (!stepErase(target, kShadowRamBytes) || !stepProgram(target + 2, view + 1, kShadowRamBytes - 2) ||
        !stepProgram(target, view, 2)) {  // the bank becomes valid
        // After a power loss the record stays for settleInterruptedCommit(). After a plain failure
        // it is cleared, which tells finishModule() that the old bank still counts.
        if (s.powerLost == 0) {
            s.committing = 0;
        }
        return false;
    }
    const uint16_t retired = (uint16_t)(view[kWordControl] & ~kBankValidMask);
    // On failure the new bank is already valid, so committing stays set even with power on.
    // Callers must not undo their change to the view in that case.
    if (hadBank && !sameBank && !stepProgram(old, &retired, 2)) {  // the old one is retired
        return false;
    }
    s.committing = 0;
    return true;
}

// The first test keeps an unset knob from reaching the host. The location limits the use to this
// function's own knob.
bool NvmEngine::consumeKnob(const char* knob) {
    const PciLocation location = function_.description().location;
    return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
}

// The knob fails the commit before the checksum is computed, so neither the view nor the flash
// changes.
uint16_t NvmEngine::checksumCommit() {
    if (consumeKnob("checksum_commit_fail")) {
        return kRcIoError;
    }
    return commitWithChecksum() ? kRcOk : kRcIoError;
}

// Seals the view after words were changed in place. A failed commit does not roll the view back; a
// caller that needs the old words has to restore them, as finishModule() does with its pointers.
bool NvmEngine::commitWithChecksum() {
    uint16_t* view = ram_.state().shadowRam;
    view[kWordChecksum] = shadowRamChecksum(view, kShadowRamWords);
    return commit();
}

// Pointer 0 means that no module is being staged. Pieces already on the flash stay there; only the
// record of them goes.
void NvmEngine::cancelStaging() {
    ram_.state().stagingPointer = 0;
    ram_.state().stagingEnd = 0;
}

// Unlike powerCycle(), this settles no interrupted commit and leaves the open update count alone.
// Uncommitted view changes are dropped when one bank is valid; otherwise the view stays as it is
// and boot() judges the flash.
void NvmEngine::empReset() {
    cancelStaging();
    uint32_t bank = 0;
    if (validBank(&bank)) {
        flash_.read(bank, ram_.state().shadowRam, kShadowRamBytes);
    }
    boot();
}

uint32_t NvmEngine::subsystemIdsOfView() const {
    const uint16_t* view = ram_.state().shadowRam;
    const uint32_t p = view[kWordAutoGenPointers];
    if (p + kAutoGenSubsystemIds + 1 >= kShadowRamWords) {
        return 0;
    }
    const uint32_t vendorAt = (uint32_t)view[p + kAutoGenSubsystemVendorIds] + view[p + kAutoGenSubsystemVendorIds + 1];
    const uint32_t idsAt = (uint32_t)view[p + kAutoGenSubsystemIds] + view[p + kAutoGenSubsystemIds + 1];
    const uint32_t idAt = idsAt + 2 * pfOf(function_);
    // The lower bound also keeps the read of the attribute word at idsAt - 1 inside the view.
    if (vendorAt >= kShadowRamWords || idAt >= kShadowRamWords || vendorAt < 3 || idsAt < 3) {
        return 0;
    }
    // The blocks' attribute words: the PF's pair must lie inside the subsystem id block.
    const uint16_t attribute = view[idsAt - 1];
    // The low three bits must be 0 and the bits from 5 up give the number of PFs covered. An
    // attribute of 0x0080 gives 4, so PFs 0 to 3 pass and PF 4 gets 0.
    if ((attribute & 7) != 0 || 2 * pfOf(function_) >= (uint32_t)(attribute >> 5) * 2) {
        return 0;
    }
    const uint16_t vendor = view[vendorAt];
    const uint16_t id = view[idAt];
    return vendor == 0xFFFF || id == 0xFFFF ? 0 : (uint32_t)id << 16 | vendor;
}

// Takes a snapshot of what the firmware runs with. Later writes to the view do not show in these
// running fields until the next boot.
void NvmEngine::boot() {
    FirmwareRamState& s = ram_.state();
    s.bootMode = bootCheck();
    s.runningSubsystem = subsystemIdsOfView();
    // The QSFP link mode the firmware runs with until the next boot.
    s.runningQsfpMode = 0;
    uint32_t first = 0, pairs = 0;
    if (configArea(false, &first, &pairs)) {
        for (uint32_t i = 0; i < pairs; ++i) {
            if (s.shadowRam[first + 2 * i] == kQsfpFeatureId) {
                // The first matching record wins. The added flag keeps a stored mode of 0 distinct
                // from having no record at all.
                s.runningQsfpMode = kQsfpModeTaken | s.shadowRam[first + 2 * i + 1];
                break;
            }
        }
    }
    uint32_t offset = 0, size = 0;
    bool flatModule = false;
    // In every other case the version fields keep their earlier values, so a damaged or flat image
    // does not change them here.
    if (s.bootMode == kBootNormal && empImage(s.shadowRam, &offset, &size, &flatModule) && !flatModule) {
        uint8_t v[8] = {};
        flash_.read(offset + kEmpFirmwareVersion, v, sizeof(v));
        const uint32_t stored = get32(v);  // halves swapped: minor in the high half
        // Swaps the halves: a stored 0x00090006 becomes 0x00060009, major first.
        s.runningFirmware = stored << 16 | stored >> 16;
        // The first API word fills the high half and the low byte of the second goes to bits 15:8,
        // so 1 and 7 give 0x00010700.
        s.runningApi = (uint32_t)get16(v + 4) << 16 | (uint32_t)(get16(v + 6) & 0xFF) << 8;
    }
}

// Takes the words as an argument because bootCheck() asks about the bank on the flash while boot()
// and the damage knob ask about the view.
bool NvmEngine::empImage(const uint16_t* words, uint32_t* offset, uint32_t* size, bool* flatModule) const {
    *flatModule = firmware_.identity().macType == 0x50003 && (words[kWordControl] & kControlFlat) != 0;
    const uint16_t pointerWord = *flatModule ? 0x42 : 0x0B;
    if (!pointerToBytes(words[pointerWord], offset)) {
        return false;
    }
    *size = *flatModule ? (uint32_t)words[0x43] * kFlashSector
                        : (firmware_.identity().macType == 0x50003 ? 0x138000u : 0x122000u);
    // The minimum size leaves room for the signed header, whose offset is worked out from the
    // size. The flash bounds are tested in an order that keeps the subtraction from wrapping.
    return (!*flatModule || words[0x43] != 0xFFFF) && *size >= kSignedHeaderSize && *offset < flash_.size() &&
           *size <= flash_.size() - *offset;
}

// Judges the flash itself, not the view: first a single valid bank, then its checksum, then the
// firmware module's range, its header and last its integrity word. The first test that fails gives
// the verdict, so a bad shadow RAM hides a bad module.
uint32_t NvmEngine::bootCheck() const {
    uint32_t bank = 0;
    if (!validBank(&bank)) {
        uint16_t w0 = 0, w1 = 0;
        flash_.read(kShadowRamBank0, &w0, 2);
        flash_.read(kShadowRamBank1, &w1, 2);
        // A chip never written (no bank, no manufacturing data) has no firmware at all.
        const uint32_t manufacturing = manufacturingOffset(deviceSpec());
        const bool blank =
            w0 == 0xFFFF && w1 == 0xFFFF && flash_.erased(manufacturing, kManufacturingSectors * kFlashSector);
        // A missing bank on a chip that does hold manufacturing data is damage, not blankness, and
        // gives the recovery verdict.
        return blank ? kBootNormal : kBootNoShadowRam;
    }
    std::vector<uint16_t> words(kShadowRamWords);
    flash_.read(bank, words.data(), kShadowRamBytes);
    if (shadowRamChecksum(words) != words[kWordChecksum]) {
        return kBootNoShadowRam;
    }
    uint32_t offset = 0, size = 0;
    bool flatModule = false;
    if (!empImage(words.data(), &offset, &size, &flatModule)) {
        return kBootEmpNotWhole;
    }
    // The module is read a piece at a time, as the firmware's loader streams it: the check
    // holds no copy of the whole image.
    std::vector<uint8_t> header(kSignedHeaderSize);
    flash_.read(offset + empHeaderOffset(size, flatModule), header.data(), kSignedHeaderSize);
    // An integrity word of 0 is an image made before the simulator wrote one (a host kept from
    // then); the header's size and device id still count.
    const uint32_t integrity = get32(header.data() + kHeaderIntegrity);
    // The header must agree with the size the layout gives and with this device's id, so a sound
    // image built for another device is still not whole here.
    if (get32(header.data() + kHeaderModuleSize) != size ||
        get16(header.data() + kHeaderDeviceId) != function_.description().deviceId) {
        return kBootEmpNotWhole;
    }
    if (integrity == 0) {
        return kBootNormal;
    }
    constexpr uint32_t kPiece = 64 * 1024;
    std::vector<uint8_t> piece(kPiece);
    const EmpIntegritySpan span = empIntegritySpan(size, flatModule);
    uint32_t hash = kEmpIntegrityStart;
    // The hash is carried from piece to piece, and the last piece may be short: a span of 0x21000
    // bytes is read as 0x10000, 0x10000 and 0x1000.
    for (uint32_t at = span.from; at < span.to; at += kPiece) {
        const uint32_t length = std::min(kPiece, span.to - at);
        flash_.read(offset + at, piece.data(), length);
        hash = empIntegrityStep(hash, piece.data(), length);
    }
    return hash == integrity ? kBootNormal : kBootEmpNotWhole;
}

void NvmEngine::applyFlashFaults() {
    FirmwareRamState& s = ram_.state();
    const int64_t knob = function_.fault("emp_image_damaged");
    if (knob == s.empDamageKnobSeen) {
        return;
    }
    // Noted before the image is looked up, so each change of the knob acts at most once, even when
    // no image is found.
    s.empDamageKnobSeen = knob;
    uint32_t offset = 0, size = 0;
    bool flatModule = false;
    if (knob == 0 || !empImage(s.shadowRam, &offset, &size, &flatModule)) {
        return;
    }
    // 1 spoils the integrity word alone; 2 spoils the header's module size as well (a damaged
    // header, whose fields no longer describe the module).
    const uint32_t header = offset + empHeaderOffset(size, flatModule);
    std::vector<uint32_t> spoiled = {header + kHeaderIntegrity};
    if (knob == 2) {
        spoiled.push_back(header + kHeaderModuleSize);
    }
    for (uint32_t at : spoiled) {
        uint32_t word = 0;
        flash_.read(at, &word, 4);
        // Inverting guarantees a different value, but it also turns zeros into ones, which
        // programming cannot do on flash without an erase, hence replace().
        word = ~word;
        flash_.replace(at, &word, 4);
    }
}

void NvmEngine::postCompletion(uint8_t reset, uint8_t pointer, uint32_t length, uint32_t offset) {
    const PciLocation location = function_.description().location;
    // Tested before the mismatch knob, so a completion that is dropped does not also use up a
    // mismatch.
    if (function_.fault("update_no_completion") > 0 &&
        function_.host().consumeFault("update_no_completion", &location)) {
        return;
    }
    if (function_.fault("completion_mismatch") > 0 && function_.host().consumeFault("completion_mismatch", &location)) {
        // Reports an offset one sector too high. Only the event changes; the data went where the
        // command said.
        offset += kFlashSector;
    }
    Event e;
    e.descriptor.set16(2, 0x0703);
    e.descriptor.set8(16, reset);
    e.descriptor.set8(17, pointer);
    e.descriptor.set16(18, (uint16_t)length);
    e.descriptor.set32(20, offset);
    // The event goes out by the route of the command being answered, so this must be called while
    // that command is being carried out.
    e.route = firmware_.commandRoute();
    firmware_.postEvent(e);
}

// Pointer 0 reads by flash address; any other pointer is a word of the view whose module start is
// added to the offset.
uint16_t NvmEngine::readBytes(uint8_t pointer, uint32_t offset, uint8_t* out, uint32_t length) {
    if (offset > kNvmMaxOffset || length == 0) {
        return kRcInvalid;
    }
    uint32_t left = 0;
    if (firmware_.nvmHolder(&left) == Holder::OtherAgent) {
        return kRcBusy;  // another agent works on the NVM
    }
    uint64_t start = 0;
    if (pointer != 0) {
        uint32_t bytes = 0;
        if (!pointerToBytes(viewWord(pointer), &bytes)) {
            return kRcNoEntry;
        }
        start = bytes;
    }
    // Added in 64 bits, so that the start, offset and length cannot wrap past the size check.
    const uint64_t from = start + offset;
    if (from + length > flash_.size() || !flash_.read((uint32_t)from, out, length)) {
        return kRcInvalid;
    }
    // Below byte 0x10000 of the flash the firmware answers with its view of the shadow RAM.
    if (pointer == 0 && from < kShadowRamBytes) {
        // A read of 0x20 bytes at 0xFFF0 takes 0x10 from the view and the rest from the flash.
        // Uncommitted words show up this way, while a read through a module pointer sees the flash
        // alone.
        const uint32_t n = (uint32_t)std::min<uint64_t>(length, kShadowRamBytes - from);
        memcpy(out, reinterpret_cast<const uint8_t*>(ram_.state().shadowRam) + from, n);
    }
    return kRcOk;
}

// The two read commands set dataBack, and only on success does it become true. The other commands
// leave it as the caller set it.
uint16_t NvmEngine::command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    switch (d.opcode()) {
    case 0x0701: {
        const uint16_t rc = readCommand(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0702:
        if (d.u32(20) > kNvmMaxOffset) {
            return kRcInvalid;
        }
        return eraseArea(d.u8(17), d.u16(18));
    case 0x0703:
        // Tested before updateCommand(), which refuses a length of 0; a rearrangement brings no
        // data.
        if ((d.u8(16) & (kRearrangeToFlat | kRearrangeToStructured)) != 0) {
            return rearrange(d.u8(16) & (kRearrangeToFlat | kRearrangeToStructured));
        }
        return updateCommand(d, buffer);
    case 0x0704: {
        const uint16_t rc = readConfig(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0705: return writeConfig(d, buffer);
    case 0x0706: return updateInProcess(d);
    case 0x0707: return raiseMinimumRevisions();
    case 0x0720: return oemPostUpdate();
    default: return kRcNotSupported;
    }
}

uint16_t NvmEngine::readCommand(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint32_t length = d.u16(18);
    const uint32_t offset = d.u32(20);
    // Offset 0x1F00 with length 0x100 ends exactly at the sector's end and passes; length 0x101
    // crosses it and is refused.
    if (length == 0 || length > kMaxCommandBuffer || length > buffer.size() ||
        offset % kFlashSector + length > kFlashSector) {
        return kRcInvalid;  // at most one 4 KB sector, never across one
    }
    buffer.resize(length);
    return readBytes(d.u8(17), offset, buffer.data(), length);
}

// Unlike a read, a write may cross a sector boundary. The limits of the module or the view are
// checked in update().
uint16_t NvmEngine::updateCommand(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint32_t length = d.u16(18);
    if (length == 0 || length > kMaxCommandBuffer || length > buffer.size() || d.u32(20) > kNvmMaxOffset) {
        return kRcInvalid;
    }
    return update(d.u8(17), d.u32(20), buffer.data(), length, d.u8(16));
}

// Erases an area named by its pointer word, cutting the range short for a partial length. A
// completion event follows only when the erase succeeded.
uint16_t NvmEngine::eraseArea(uint8_t pointer, uint32_t length) {
    uint32_t left = 0;
    if (firmware_.nvmHolder(&left) == Holder::OtherAgent) {
        return kRcBusy;
    }
    // An FPA (or, on the flat layout, a module written in place) by its pointer word; its size
    // word follows it.
    bool known = false;
    bool flatModule = false;
    for (const ModuleSlot& slot : slots()) {
        known = known || (slot.sizeWord != 0 && slot.pointerWord == pointer);
        flatModule = flatModule || (slot.id == 14 && slot.pointerWord == pointer && slot.fpaWord == slot.pointerWord);
    }
    uint32_t offset = 0, size = 0;
    if (!known || !areaOf(pointer, (uint16_t)(pointer + 1), &offset, &size)) {
        return kRcInvalid;
    }
    if (length != kEraseWholeArea && length != 0) {
        // Rounds up to whole sectors and stops at the area's end: a length of 0x1001 erases 0x2000
        // bytes.
        size = std::min(size, (length + kFlashSector - 1) / kFlashSector * kFlashSector);
    }
    FirmwareRamState& s = ram_.state();
    if (flatModule) {
        // The basic banks at the flat module's start hold the running shadow RAM, which changes
        // only through a commit: the erase leaves them, and what the write brings for them is
        // held in the firmware's RAM until the module is whole.
        std::fill(std::begin(s.stagedBanks), std::end(s.stagedBanks), 0xFFFF);
        // The part of the area below kBasicBanksEnd is skipped, so the running banks survive while
        // a new flat module is being written.
        const uint32_t held = offset < kBasicBanksEnd ? std::min(size, kBasicBanksEnd - offset) : 0;
        offset += held;
        size -= held;
    }
    if (failNow("nvm_erase_fail_at", s.eraseKnobSeen, s.eraseCount)) {
        // Erases half the range in whole sectors, so 0x3000 becomes 0x1000. The step's own result
        // does not matter, since the command fails either way.
        stepErase(offset, size / 2 / kFlashSector * kFlashSector);
        return kRcIoError;
    }
    if (!stepErase(offset, size)) {
        return kRcIoError;
    }
    // The erased area no longer holds earlier pieces, so the staging record starts afresh.
    cancelStaging();
    Event e;
    e.descriptor.set16(2, 0x0702);
    e.descriptor.set8(17, pointer);
    e.descriptor.set16(18, (uint16_t)std::min<uint32_t>(length, 0xFFFF));
    e.route = firmware_.commandRoute();
    firmware_.postEvent(e);
    return kRcOk;
}

// Pointer 0 edits the view, which reaches the flash only with the last-command flag. Any other
// pointer is programmed at once into the module's free area, and the last piece makes the module
// live through finishModule(). Success is also reported by an event.
uint16_t NvmEngine::update(uint8_t pointer, uint32_t offset, const uint8_t* data, uint32_t length, uint8_t flags) {
    uint32_t left = 0;
    if (firmware_.nvmHolder(&left) == Holder::OtherAgent) {
        return kRcBusy;
    }
    FirmwareRamState& s = ram_.state();
    const bool last = (flags & kNvmLastCommand) != 0;
    if (pointer == 0) {
        if ((uint64_t)offset + length > kShadowRamBytes) {
            return kRcInvalid;
        }
        uint8_t* view = reinterpret_cast<uint8_t*>(s.shadowRam);
        const int64_t ro = function_.fault("nvm_ro_word");
        // A 0 in this list means no word, so a knob that is unset or out of range adds nothing.
        // Writing a read-only word with the value it already has is allowed, which lets a whole
        // image pass that repeats it.
        const int64_t readOnly[] = {kWordSecureSection, kWordSubIdArea, ro > 0 && ro < kShadowRamWords ? ro : 0};
        for (int64_t word : readOnly) {
            const uint64_t at = (uint64_t)word * 2;
            for (uint64_t b = at; word != 0 && b < at + 2; ++b) {
                if (b >= offset && b < (uint64_t)offset + length && view[b] != data[b - offset]) {
                    return kRcNotPermitted;  // a read-only word
                }
            }
        }
        const uint32_t checksumByte = 2 * kWordChecksum;
        // The knob is used up only by a last write that covers the checksum word, so earlier
        // pieces do not consume it.
        if (last && offset <= checksumByte && checksumByte < (uint64_t)offset + length &&
            consumeKnob("checksum_commit_fail")) {
            return kRcIoError;  // the checksum update fails: nothing changes
        }
        if (failNow("nvm_write_fail_at", s.writeKnobSeen, s.writeCount)) {
            // The first half of the data stays in the view and nothing is committed.
            memcpy(view + offset, data, length / 2);
            return kRcIoError;
        }
        uint16_t minimums[kWordMinSrevLast + 1];
        // Saved before the copy and put back after it, so a shadow-RAM write cannot change the
        // minimum revisions while the firmware has booted normally.
        std::copy(s.shadowRam, s.shadowRam + kWordMinSrevLast + 1, minimums);
        memcpy(view + offset, data, length);
        keepMinimumRevisions(minimums);
        if (last && !commit()) {
            return kRcIoError;
        }
        postCompletion(kResetIndicatorNone, 0, length, offset);
        return kRcOk;
    }
    // Kept in a local because slot points into it until the end of the method.
    const std::vector<ModuleSlot> all = slots();
    const ModuleSlot* slot = slotFor(all, pointer);
    if (slot == nullptr) {
        return kRcInvalid;  // not a module this layout writes
    }
    uint32_t area = 0, capacity = 0;
    const bool inPlace = slot->fpaWord == slot->pointerWord;
    // A module with a free area is written there, not over the running copy. A piece has to fit
    // both that area and the module's own size.
    if (!areaOf(slot->fpaWord, (uint16_t)(slot->fpaWord + 1), &area, &capacity) ||
        (uint64_t)offset + length > std::min(capacity, moduleSize(*slot))) {
        return kRcInvalid;
    }
    const bool flatModule = slot->id == 14 && inPlace;
    auto program = [&](uint32_t bytes) {
        return flatModule ? programFlatModule(area + offset, data, bytes) : stepProgram(area + offset, data, bytes);
    };
    if (failNow("nvm_write_fail_at", s.writeKnobSeen, s.writeCount)) {
        program(length / 2);
        return kRcIoError;
    }
    if (!program(length)) {
        return kRcIoError;
    }
    // The first piece of a different module restarts the record. stagingEnd is the highest byte
    // reached, so pieces that arrive out of order do not lower it.
    if (s.stagingPointer != pointer) {
        s.stagingPointer = pointer;
        s.stagingEnd = 0;
    }
    s.stagingEnd = std::max(s.stagingEnd, offset + length);
    const uint8_t fpaPointer = (uint8_t)slot->fpaWord;
    if (last) {
        const uint16_t rc = finishModule(*slot, area, flags);
        // A module that is refused or cannot be committed gets no completion event, only the
        // return code.
        if (rc != kRcOk) {
            return rc;
        }
    }
    uint8_t reset = kResetIndicatorNone;
    if (slot->id == 14) {
        const int64_t level = function_.fault("update_reset_level");
        reset = level == 1 ? kResetIndicatorPowerOn : level == 2 ? kResetIndicatorPcie : kResetIndicatorNone;
    }
    // The event names the area that was written: the free area's pointer word, or the module's own
    // pointer when it is written in place.
    postCompletion(reset, inPlace ? pointer : fpaPointer, length, offset);
    return kRcOk;
}

// Runs after the last piece is programmed: checks the header, then makes the module live. Staging
// ends here whatever the result, so a refused module is not continued.
uint16_t NvmEngine::finishModule(const ModuleSlot& slot, uint32_t area, uint8_t flags) {
    FirmwareRamState& s = ram_.state();
    const uint32_t size = moduleSize(slot);
    cancelStaging();
    if (slot.isSigned) {
        // The staged header must describe a module of this size for this device.
        uint8_t header[kSignedHeaderSize];
        // Module 21 has its header at the start; for the other signed modules it is in the last
        // kSignedHeaderSize bytes.
        const uint32_t at = slot.id == 21 ? area : area + size - kSignedHeaderSize;
        if (!flash_.read(at, header, kSignedHeaderSize) || get32(header + kHeaderModuleSize) != size ||
            get16(header + kHeaderDeviceId) != function_.description().deviceId) {
            return kRcInvalid;
        }
    }
    if (slot.fpaWord == slot.pointerWord) {
        if (slot.id == 14) {
            // The flat module carries the basic banks: the firmware takes its new shadow RAM
            // from the first valid bank the write brought, keeps what the write's selector asks
            // of the running PFA, and commits it like any other, bank by bank, so that a valid
            // bank is on the flash at every step.
            const uint16_t* staged = nullptr;
            for (const uint32_t bank : {kShadowRamBank0, kShadowRamBank1}) {
                // The bank offset is in bytes and the staged array in 16-bit words, hence the
                // division by 2.
                const uint16_t* candidate = s.stagedBanks + bank / 2;
                if (staged == nullptr && (candidate[kWordControl] & kBankValidMask) == kBankValid) {
                    staged = candidate;
                }
            }
            if (staged == nullptr) {
                return kRcInvalid;  // no shadow RAM in the module: the running one stays
            }
            // Copied before the view is overwritten, because the steps below take the
            // manufacturing pointers, minimum revisions and PFA data from it.
            const std::vector<uint16_t> running(s.shadowRam, s.shadowRam + kShadowRamWords);
            std::copy(staged, staged + kShadowRamWords, s.shadowRam);
            // The manufacturing data's pointers are the firmware's own: the new banks' do not count.
            s.shadowRam[kWordSecureSection] = running[kWordSecureSection];
            s.shadowRam[kWordSubIdArea] = running[kWordSubIdArea];
            keepMinimumRevisions(running.data());
            const uint8_t preserve = flags & kPreserveMask;
            keepRunningPfa(running, preserve == kPreserveFull ? 2 : preserve == kPreservePartial ? 1 : 0);
            // Computed after the last of the kept words is back in place; any later edit would
            // make it wrong.
            s.shadowRam[kWordChecksum] = shadowRamChecksum(s.shadowRam, kShadowRamWords);
            if (!commit()) {
                return kRcIoError;
            }
            s.tfwRunning = 0;  // the flat image's own firmware runs from here on
        }
        return kRcOk;
    }
    if (slot.id == 39) {
        return kRcOk;  // the firmware takes it from its free area
    }
    // The two words trade places. With the module at A and the free area at B, the module now runs
    // from B and A becomes the free area that the next update writes.
    std::swap(s.shadowRam[slot.pointerWord], s.shadowRam[slot.fpaWord]);
    if (!commit()) {
        // The swap is undone only while the old bank is still the valid one. If just the
        // retirement failed, the flash already holds the new pointers, and after a power loss
        // powerCycle() reloads the view.
        if (s.committing == 0 && s.powerLost == 0) {
            std::swap(s.shadowRam[slot.pointerWord], s.shadowRam[slot.fpaWord]);  // the old module runs on
        }
        return kRcIoError;
    }
    if (slot.id == 21) {
        uint32_t mark = 0;
        flash_.read(area + kEmpTransitionMark, &mark, 4);
        s.tfwRunning = mark == kTransitionMarkValue ? 1 : 0;
        // Marks the knob's present value as seen, so that what the image says holds until the knob
        // changes. The restart is only scheduled here, which lets the command be answered first.
        s.tfwKnobSeen = function_.fault("tfw_running");
        s.empRestartAtNs = firmware_.nowNs() + kEmpRestartDelayMs * kNsPerMs;
    }
    return kRcOk;
}

// Selector 2 carries over every matching TLV, 1 only the immediate fields and the MAC address
// TLVs, and 0 none. A TLV that is missing from the new PFA or has another length there keeps the
// new image's data.
void NvmEngine::keepRunningPfa(const std::vector<uint16_t>& running, uint8_t selector) {
    if (selector == 0) {
        return;
    }
    uint16_t* view = ram_.state().shadowRam;
    const uint32_t oldPfa = running[kWordPfaFlat];
    const uint32_t newPfa = view[kWordPfaFlat];
    if (oldPfa >= kShadowRamWords || newPfa >= kShadowRamWords) {
        return;
    }
    // The PFA's first word gives its length. Both ends are capped at the view, so a bad length
    // cannot lead the walk outside it.
    const uint32_t oldEnd = std::min<uint32_t>(kShadowRamWords, oldPfa + running[oldPfa]);
    const uint32_t newEnd = std::min<uint32_t>(kShadowRamWords, newPfa + view[newPfa]);
    // TLV by TLV: a TLV of the same type and length in the new PFA takes the running data.
    for (uint32_t at = oldPfa + 1; at + 1 < oldEnd && running[at] != kTlvEnd;) {
        const uint16_t type = running[at];
        const uint32_t length = running[at + 1];
        const bool kept = selector == 2 || type == kTlvImmediateFields || type == kTlvPfMacs || type == kTlvBmcMacs ||
                          type == kTlvSanMacs;
        for (uint32_t n = newPfa + 1; kept && n + 1 < newEnd && view[n] != kTlvEnd; n += 2 + view[n + 1]) {
            if (view[n] == type && view[n + 1] == length && at + 2 + length <= oldEnd && n + 2 + length <= newEnd) {
                std::copy(running.begin() + at + 2, running.begin() + at + 2 + length, view + n + 2);
                break;
            }
        }
        // A TLV is a type word, a length word and its data: one at word 0x100 with length 5 ends
        // at 0x106, and the next starts at 0x107.
        at += 2 + length;
    }
}

// Builds a factory shadow RAM for the wanted layout but takes only its pointer and size words, so
// addresses, settings and versions stay the device's own. No module data is moved here.
uint16_t NvmEngine::rearrange(uint8_t direction) {
    if (!transitionFirmwareRunning() || firmware_.identity().macType != 0x50003) {
        return kRcNotSupported;  // only a transition firmware rearranges the flash
    }
    FactorySpec spec = deviceSpec();
    spec.flat = direction == kRearrangeToFlat;
    const std::vector<uint16_t> target = buildFactoryShadowRam(spec);
    uint16_t* view = ram_.state().shadowRam;
    for (uint16_t w : kLayoutWords) {
        view[w] = target[w];
    }
    view[kWordControl] = (uint16_t)((view[kWordControl] & ~kControlFlat) | (spec.flat ? kControlFlat : 0));
    if (!commitWithChecksum()) {
        return kRcIoError;
    }
    postCompletion(kResetIndicatorNone, 0, 0, 0);
    return kRcOk;
}

// A start opens an update. Any other value asks for progress under a transition firmware and
// otherwise closes an open update, which is accepted only while the lockdown knob is set.
uint16_t NvmEngine::updateInProcess(Descriptor& d) {
    FirmwareRamState& s = ram_.state();
    if (d.u8(16) == kUpdateStart) {
        if (function_.fault("fw_lockdown") == kLockedDown) {
            return kRcRefused;  // locked down: no update may start
        }
        ++s.updatesOpen;
        return kRcOk;
    }
    if (transitionFirmwareRunning()) {
        d.set8(16, kProgressDone);  // the transition firmware's progress query
        s.updatesOpen = s.updatesOpen > 0 ? s.updatesOpen - 1 : 0;
        return kRcOk;
    }
    if (s.updatesOpen == 0 || function_.fault("fw_lockdown") == 0) {
        return kRcNotSupported;  // a progress query without a transition firmware
    }
    --s.updatesOpen;
    return kRcOk;
}

// Gives the view index of the first id word and the number of id and value pairs, so callers can
// walk the records alike on both layouts. The outputs count only when the result is true.
bool NvmEngine::configArea(bool immediate, uint32_t* first, uint32_t* pairs) const {
    const uint16_t* view = ram_.state().shadowRam;
    if (flat()) {
        // The PFA's TLV 0 (feature records) or 1 (immediate fields, after its count word).
        const uint32_t pfa = view[kWordPfaFlat];
        if (pfa >= kShadowRamWords) {
            return false;
        }
        const uint32_t end = std::min<uint32_t>(kShadowRamWords, pfa + view[pfa]);
        for (uint32_t at = pfa + 1; at + 1 < end && view[at] != kTlvEnd; at += 2 + view[at + 1]) {
            if (view[at] == (immediate ? kTlvImmediateFields : kTlvFeatureConfig)) {
                // Immediate fields start with a count word, which is skipped: a TLV length of 9
                // leaves 8 words, or 4 pairs.
                const uint32_t skip = immediate ? 1 : 0;
                *first = at + 2 + skip;
                *pairs = view[at + 1] > skip ? (view[at + 1] - skip) / 2 : 0;
                return *first + 2 * *pairs <= end;
            }
        }
        return false;
    }
    const uint16_t pointer = view[immediate ? kWordImmediateFields : kWordFeatureConfig];
    // The flag bit is masked off, so an erased pointer counts as absent whether or not the flag is
    // set.
    if ((pointer & 0x7FFF) == 0x7FFF) {
        return false;
    }
    // With the flag set the pointer counts 4 KB sectors, each 2048 words, so a value of 3 means
    // word 0x1800. Without it the pointer is a word address already.
    const uint32_t at = (pointer & kPointerSectors) != 0 ? (uint32_t)(pointer & 0x7FFF) << 11 : pointer;
    if (at >= kShadowRamWords) {
        return false;
    }
    *first = at + 1;
    *pairs = view[at] / 2;
    return *first + 2 * *pairs <= kShadowRamWords;
}

uint16_t NvmEngine::readConfig(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint16_t flags = d.u16(16);
    const bool immediate = (flags & kConfigImmediate) != 0;
    const uint32_t id = d.u16(20) | (immediate ? (uint32_t)d.u16(22) << 16 : 0);
    const uint32_t recordBytes = immediate ? kImmediateRecordBytes : kFeatureRecordBytes;
    uint32_t first = 0, pairs = 0;
    if (!configArea(immediate, &first, &pairs)) {
        return kRcNoEntry;
    }
    const uint16_t* view = ram_.state().shadowRam;
    uint32_t start = 0;
    // Reading starts at the first record only for the first flag with id 0; otherwise the named id
    // must be present. View ids are 16 bits wide, so an immediate id above 0xFFFF is not found.
    if ((flags & kConfigFirst) == 0 || id != 0) {
        while (start < pairs && view[first + 2 * start] != id) {
            ++start;
        }
        if (start == pairs) {
            return kRcNoEntry;
        }
    }
    const uint32_t room = (uint32_t)buffer.size() / recordBytes;
    if (room == 0) {
        return kRcNoSpace;
    }
    // Returns as many whole records as fit: 20 bytes hold 3 immediate records. The number returned
    // goes back in the descriptor, and an empty area read from the start succeeds with 0.
    const uint32_t count = std::min(room, pairs - start);
    buffer.assign((size_t)count * recordBytes, 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* r = &buffer[(size_t)i * recordBytes];
        const uint16_t rid = view[first + 2 * (start + i)];
        const uint16_t value = view[first + 2 * (start + i) + 1];
        memcpy(r, &rid, 2);
        // The value goes into the record's last two bytes. In an immediate record the two bytes
        // between stay 0 and form the high half of the id.
        memcpy(r + recordBytes - 2, &value, 2);
    }
    d.set16(18, (uint16_t)count);
    return kRcOk;
}

uint16_t NvmEngine::writeConfig(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const bool immediate = (d.u16(16) & kConfigImmediate) != 0;
    const uint32_t count = d.u16(18);
    // Feature records come as {id, value} or, from the port configuration tool, as
    // {id, 0, value}: the buffer's size per element tells which.
    const bool wideFeature = !immediate && count != 0 && buffer.size() == (size_t)count * kImmediateRecordBytes;
    const uint32_t recordBytes = immediate || wideFeature ? kImmediateRecordBytes : kFeatureRecordBytes;
    uint32_t first = 0, pairs = 0;
    if (count == 0 || (uint64_t)count * recordBytes > buffer.size()) {
        return kRcInvalid;
    }
    // Comes after the length check, so a malformed command does not use up the knob.
    if (!immediate && consumeKnob("feature_write_fail")) {
        return kRcIoError;  // nothing written
    }
    if (!configArea(immediate, &first, &pairs)) {
        return kRcNoEntry;
    }
    uint16_t* view = ram_.state().shadowRam;
    // Every record must name a present id before any is changed.
    std::vector<uint32_t> at(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = &buffer[(size_t)i * recordBytes];
        const uint32_t id = immediate ? get32(r) : get16(r);
        uint32_t n = 0;
        while (n < pairs && view[first + 2 * n] != id) {
            ++n;
        }
        if (n == pairs) {
            return kRcNoEntry;
        }
        // Points at the value word, one past the id, so the second pass can write without
        // searching again. If an id appears twice in the command, the later value holds.
        at[i] = first + 2 * n + 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        view[at[i]] = get16(&buffer[(size_t)i * recordBytes + recordBytes - 2]);
    }
    return commitWithChecksum() ? kRcOk : kRcIoError;
}

// Raises each stored minimum to the revision of the module now on the flash and does not lower
// one: a minimum of 3 becomes 5 for revision 5 and stays 3 for revision 2. A module whose pointer
// or header cannot be read is passed over.
uint16_t NvmEngine::raiseMinimumRevisions() {
    const uint32_t macType = firmware_.identity().macType;
    if (macType != 0x50001 && macType != 0x50003) {
        return kRcNotSupported;
    }
    uint16_t* view = ram_.state().shadowRam;
    for (const ModuleSlot& slot : slots()) {
        const MinimumRevisionWord* minimum = nullptr;
        for (const MinimumRevisionWord& m : kMinimumRevisionWords) {
            minimum = m.moduleId == slot.id ? &m : minimum;
        }
        uint32_t offset = 0;
        if (minimum == nullptr || !slot.isSigned || !pointerToBytes(view[slot.pointerWord], &offset)) {
            continue;
        }
        const uint32_t size = moduleSize(slot);
        uint32_t srev = 0;
        if (!flash_.read(offset + (slot.id == 21 ? 0 : size - kSignedHeaderSize) + kHeaderSrev, &srev, 4)) {
            continue;
        }
        const uint32_t low = minimum->lowWord;
        const uint32_t current = (uint32_t)view[low] | (uint32_t)view[low + 1] << 16;
        // All ones is an erased minimum, which counts as unset and takes the module's revision.
        if (srev > current || current == 0xFFFFFFFFu) {
            view[low] = (uint16_t)srev;
            view[low + 1] = (uint16_t)(srev >> 16);
        }
    }
    return commit() ? kRcOk : kRcIoError;
}

// Puts the running minimums back into a view that was just overwritten. The argument is indexed by
// view word numbers, so it must start at word 0 and reach past the last minimum word.
void NvmEngine::keepMinimumRevisions(const uint16_t* running) {
    // The recovery firmware has no minimum of its own to keep: what the recovery writes holds.
    if (ram_.state().bootMode != kBootNormal) {
        return;
    }
    uint16_t* view = ram_.state().shadowRam;
    const uint32_t macType = firmware_.identity().macType;
    for (const MinimumRevisionWord& m : kMinimumRevisionWords) {
        // An entry with MAC type 0 applies to every part.
        if (m.macType == 0 || m.macType == macType) {
            view[m.lowWord] = running[m.lowWord];
            view[m.lowWord + 1] = running[m.lowWord + 1];
        }
    }
}

uint16_t NvmEngine::oemPostUpdate() {
    const int64_t knob = function_.fault("oem_post_update");
    if (knob == 1) {
        return kRcOk;
    }
    // From 2 up the knob's value is itself the return code, so a test can choose the error. Unset,
    // the command is not supported.
    return knob >= 2 ? (uint16_t)knob : kRcNotSupported;
}

}  // namespace hostsim::selk
