// The NVM admin commands of the simulated firmware on the flash chip and the shadow-RAM view.
#include "model/vexa/vexa_nvm_engine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/host.h"
#include "host/host_files.h"
#include "model/function.h"
#include "model/vexa/vexa_package_settings.h"
#include "model/vexa/vexa_port_settings.h"
#include "model/vexa/vexa_option_rom.h"

namespace hostsim::vexa {

namespace {

// Carries out the firmware's NVM commands against two stores: the flash chip and the RAM view of
// the shadow RAM. command() decodes the descriptor and hands over to read(), update() or erase();
// flat updates land in the view and reach the chip through commit(), while module updates go
// straight to the inactive bank. Activation requests gather in the shared RAM until empReset() or
// powerCycle() flips the bank bits. Pointers, sizes and bank bits are looked up in the view, so
// its content decides where a module access lands. This counter is shared by the engines of the
// process, hence atomic.
std::atomic<uint64_t> gNvmUpdateBytes{0};

// Marks a RAM file that has been initialised; without it the constructor starts the RAM state
// afresh.
constexpr uint32_t kRamMagic = 0x5352414Du;
constexpr uint32_t kMaxTransfer = 4096;
constexpr uint8_t kFlagLast = 0x01;
constexpr uint8_t kFlagRawFlash = 0x80;
// Words that hold the bank layout: the firmware keeps them as they are.
constexpr uint32_t kLayoutWordsFirst = 0x42;
constexpr uint32_t kLayoutWordsLast = 0x47;

// These are bits of the shadow RAM's control word and differ from the activation bits: 0x08
// selects the Option ROM bank here but asks for the NVM in an activation word. Zero doubles as the
// answer for a module without banks.
uint16_t bankBitOf(uint16_t module) {
    return module == kModuleNvm ? 0x20 : module == kModuleOrom ? 0x08 : module == kModuleNetlist ? 0x10 : 0;
}

bool isBankModule(uint16_t module) { return bankBitOf(module) != 0; }

}  // namespace

NvmEngine::NvmEngine(Function& function, uint32_t sharedMacType, bool optionRom)
    : function_(function),
      sharedMacType_(sharedMacType),
      ramFile_(function.folder(), sizeof(Ram)) {
    // A value other than 8, unset included, gives the 16 MiB chip.
    const int64_t mib = function.fault("flash_mib");
    flash_ =
        std::make_unique<FlashStore>(function.folder() + "/memory/flash.bin", mib == 8 ? kFlashSize8M : kFlashSize16M);
    // The factory image goes only onto a chip file created by this very call, so an existing flash
    // keeps what earlier commands wrote to it.
    if (flash_->madeNow() && function.fault("blank_flash") == 0) {
        FactoryImageOptions options;
        const FunctionDescription& d = function.description();
        options.deviceId = d.deviceId;
        options.sharedMacType = sharedMacType;
        options.flashSize = flash_->size();
        options.blankModules = (uint32_t)function.fault("blank_modules");
        options.optionRom = optionRom;
        unsigned m[6] = {0, 0, 0, 0, 0, 0};
        // The address is taken over only when six fields parse; otherwise options.mac keeps its
        // default.
        if (sscanf(d.macAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) == 6) {
            for (int i = 0; i < 6; ++i) {
                options.mac[i] = (uint8_t)m[i];
            }
        }
        for (const ImagePiece& p : buildFactoryImage(options)) {
            flash_->replace(p.offset, p.bytes.data(), (uint32_t)p.bytes.size());
        }
    }
    ram_ = static_cast<Ram*>(ramFile_.data());
    // An initialised RAM file is left as it is, so that a second process joins with the
    // uncommitted view and the pending activations intact. A newly made chip forces a restart of
    // the RAM state, since the old view would mirror a flash that is gone.
    if (ram_->magic != kRamMagic || flash_->madeNow()) {
        ram_->pending = 0;
        ram_->powerLost = 0;
        ram_->committing = 0;
        ram_->flashSteps = 0;
        ram_->erasesSeen = 0;
        loadViewFromFlash();
        // Set last, so an initialisation cut short on a fresh RAM file is done again by the next
        // process.
        ram_->magic = kRamMagic;
    }
}

NvmEngine::~NvmEngine() = default;

// Reads word 0 of both banks and accepts the one whose bits 7:6 are 01. An erased word, 0xFFFF,
// has 11 there and a retired one 00, so both count as invalid. Two valid banks give false as well,
// because nothing in these words tells which is newer.
bool NvmEngine::validBank(uint32_t* offset) const {
    uint16_t w0 = 0xFFFF, w1 = 0xFFFF;
    flash_->read(0, &w0, 2);
    flash_->read(kShadowRamBank1, &w1, 2);
    const bool v0 = (w0 & 0xC0) == 0x40;
    const bool v1 = (w1 & 0xC0) == 0x40;
    if (v0 == v1) {
        return false;
    }
    *offset = v0 ? 0 : kShadowRamBank1;
    return true;
}

// Replaces the whole view, so uncommitted changes are lost. Callers that may follow a cut commit
// must settle it first: with two valid banks this would fill the view with 0xFF.
void NvmEngine::loadViewFromFlash() {
    uint32_t bank = 0;
    if (validBank(&bank)) {
        flash_->read(bank, ram_->words, kShadowRamBytes);
    } else {
        memset(ram_->words, 0xFF, kShadowRamBytes);  // nothing valid to mirror
    }
}

// Beyond the end the answer is 0xFFFF, the same as erased flash.
uint16_t NvmEngine::viewWord(uint32_t word) const { return word < kShadowRamWords ? ram_->words[word] : 0xFFFF; }

bool NvmEngine::writeViewWords(uint32_t word, const uint16_t* words, uint32_t count) {
    // Subtracting after the first test avoids a sum of word and count that could wrap.
    if (word > kShadowRamWords || count > kShadowRamWords - word) {
        return false;
    }
    memcpy(&ram_->words[word], words, count * 2);
    return true;
}

// Writes the view to the bank that is not valid now and then swaps the valid marks. With bank 0
// valid the target is 0x10000; with bank 1 valid, or with no single valid bank, it is 0.
bool NvmEngine::commit() {
    uint32_t old = 0;
    const bool haveOld = validBank(&old);
    const uint32_t target = haveOld && old == 0 ? kShadowRamBank1 : 0;
    std::vector<uint16_t> image(ram_->words, ram_->words + kShadowRamWords);
    image[kSrControl] = (uint16_t)((image[kSrControl] & ~0xC0) | 0x40);
    // The body first, the valid mark of the new bank next, the old bank retired last: a cut
    // at any step leaves at least one valid bank.
    ram_->committing = 1 + target;
    // After the erase the target's word 0 is 0xFFFF and thus invalid. Leaving that word out of the
    // long program step keeps it so until the body is complete.
    if (!stepErase(target, kShadowRamBytes) || !stepProgram(target + 2, &image[1], kShadowRamBytes - 2) ||
        !stepProgram(target, &image[0], 2)) {
        // After a power cut the mark stays set, so the next start-up can tell which bank was being
        // written.
        if (ram_->powerLost == 0) {
            ram_->committing = 0;  // a failed step: the old bank alone is valid
        }
        return false;
    }
    if (haveOld) {
        const uint16_t invalid = (uint16_t)~0xC0;  // programming clears bits 7:6: no longer valid
        // On failure the committing mark is kept on purpose: both banks may now be valid, and the
        // mark names the new one.
        if (!stepProgram(old, &invalid, 2)) {
            return false;
        }
    }
    ram_->committing = 0;
    ram_->words[kSrControl] = image[kSrControl];
    return true;
}

// The size word follows the module's pointer word and counts 4 KiB units, so a value of 0x80 means
// 0x80000 bytes. A module without banks has size 0, which the callers use to refuse it.
uint32_t NvmEngine::bankSize(uint16_t module) const {
    return isBankModule(module) ? (uint32_t)viewWord(module + 1u) * 4096 : 0;
}

// The two banks of a module lie back to back and the control bit picks the second. With the first
// at 0x100000 and a size of 0x80000, a set bit gives 0x180000.
uint32_t NvmEngine::activeBank(uint16_t module) const {
    const uint32_t first = pointerBytes(viewWord(module));
    return (viewWord(kSrControl) & bankBitOf(module)) ? first + bankSize(module) : first;
}

uint32_t NvmEngine::inactiveBank(uint16_t module) const {
    const uint32_t first = pointerBytes(viewWord(module));
    return activeBank(module) == first ? first + bankSize(module) : first;
}

uint32_t NvmEngine::pendingActivation() const { return ram_->pending; }

uint32_t NvmEngine::moduleSrev(uint16_t module, bool active) const {
    const uint32_t bank = active ? activeBank(module) : inactiveBank(module);
    const uint32_t size = bankSize(module);
    const uint32_t header = cssLayout(sharedMacType_).size;
    if (size < header) {
        return 0;
    }
    // The NVM bank has its CSS header at the start, the other modules at the end of the bank. The
    // size test above keeps the subtraction from wrapping.
    const uint32_t at =
        module == kModuleNvm ? bank + kCssSecurityRevision : bank + size - header + kCssSecurityRevision;
    uint32_t v = 0;
    return flash_->read(at, &v, 4) ? v : 0;
}

// Describes the versions waiting in the inactive banks, one entry for each pending module. It
// relies on the bank bits not being flipped yet, as after activation the inactive bank is the old
// one.
std::vector<PendingCapability> NvmEngine::pendingCapabilities() const {
    std::vector<PendingCapability> caps;
    const uint32_t pending = ram_->pending;
    if (pending & kActivateNvm) {
        // The words the new NVM bank will bring, address in the low half, value in the high.
        const uint32_t copy = inactiveBank(kModuleNvm) + nvmModuleWordsBeforeCopy(sharedMacType_) * 2;
        auto word = [&](uint32_t w) {
            uint16_t v = 0xFFFF;
            flash_->read(copy + 2 * w, &v, 2);
            // A value of 0x1234 at word 0x18 becomes 0x12340018.
            return (uint32_t)v << 16 | w;
        };
        caps.push_back({73, word(kSrEtrackLow), word(kSrEtrackHigh), word(kSrNvmVersion)});
    }
    if (pending & kActivateOrom) {
        const uint32_t bank = inactiveBank(kModuleOrom);
        const uint32_t version = findCivdVersion(
            [&](uint32_t at, void* out, uint32_t n) { flash_->read(bank + at, out, n); }, bankSize(kModuleOrom));
        caps.push_back({75, version, 0, 0});
    }
    if (pending & kActivateNetlist) {
        uint32_t major = 0, type = 0;
        flash_->read(inactiveBank(kModuleNetlist) + 12 + 4, &major, 4);
        flash_->read(inactiveBank(kModuleNetlist) + 12 + 8, &type, 4);
        caps.push_back({77, major, type, 0});
    }
    return caps;
}

// Finds a TLV in the view and gives its range from the length word onwards, which adds two bytes:
// a length of 4 words gives 10 bytes. Offsets 0 and 1 of the range are therefore the length word
// itself.
bool NvmEngine::tlvRange(uint16_t module, uint32_t* byteOffset, uint32_t* byteLength) const {
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    if (!findPfaTlv(ram_->words, kShadowRamWords, module, &lengthWord, &length)) {
        return false;
    }
    *byteOffset = lengthWord * 2;
    *byteLength = 2 + 2u * length;
    return true;
}

// Picks the source by module: the view for flat access, or the chip itself with the raw flag; the
// active bank for bank modules; the view again for the two minimum-revision TLVs. Flat reads thus
// show updates that have not been committed. An unknown module or a missing TLV answers
// kRcNoEntry, a range that does not fit kRcInvalid.
uint16_t NvmEngine::read(uint16_t module, uint32_t offset, uint8_t flags, uint8_t* out, uint32_t length) const {
    const uint64_t end = (uint64_t)offset + length;
    if (module == kModuleFlat) {
        if ((flags & kFlagRawFlash) != 0) {
            return end <= flash_->size() && flash_->read(offset, out, length) ? kRcOk : kRcInvalid;
        }
        if (end > kShadowRamBytes) {
            return kRcInvalid;
        }
        memcpy(out, reinterpret_cast<const uint8_t*>(ram_->words) + offset, length);
        return kRcOk;
    }
    if (isBankModule(module)) {
        // update() writes the other bank, so data just written does not show up here before its
        // activation.
        const uint64_t start = activeBank(module);
        // The second test matters when the pointer and size words come from an erased or odd view
        // and lead past the chip.
        if (end > bankSize(module) || start + end > flash_->size()) {
            return kRcInvalid;
        }
        return flash_->read((uint32_t)(start + offset), out, length) ? kRcOk : kRcInvalid;
    }
    if (module == kModuleMinSrev || module == kModuleNetlistMinSrev) {
        uint32_t at = 0, size = 0;
        if (!tlvRange(module, &at, &size)) {
            return kRcNoEntry;
        }
        if (end > size) {
            return kRcInvalid;
        }
        memcpy(out, reinterpret_cast<const uint8_t*>(ram_->words) + at + offset, length);
        return kRcOk;
    }
    return kRcNoEntry;
}

bool NvmEngine::readOnlyChange(uint32_t offset, const uint8_t* data, uint32_t length) const {
    const int64_t knob = function_.fault("nvm_ro_word");
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t word = (offset + i) / 2;
        const bool protectedWord =
            (word >= kLayoutWordsFirst && word <= kLayoutWordsLast) || (knob > 0 && word == (uint64_t)knob);
        // Only a differing byte counts, so a host may rewrite the complete shadow RAM as long as
        // the protected words carry their present values. Byte offsets 0x84 and 0x85 belong to
        // word 0x42.
        if (protectedWord && reinterpret_cast<const uint8_t*>(ram_->words)[offset + i] != data[i]) {
            return true;
        }
    }
    return false;
}

// Counts the calls since the knob took its value and is true at exactly the n-th: with 3, the
// first two calls pass, the third fails and the fourth passes again. Callers ask after their range
// checks, so refused requests do not use up a count. The count lives in this object, not in the
// shared RAM.
bool NvmEngine::failNow(const char* knob, int64_t& seenValue, uint32_t& count) {
    const int64_t n = function_.fault(knob);
    if (n != seenValue) {
        seenValue = n;  // a new value starts a new count
        count = 0;
    }
    if (n <= 0) {
        return false;
    }
    return ++count == (uint64_t)n;
}

uint64_t NvmUpdateBytes() { return gNvmUpdateBytes.load(); }

uint16_t NvmEngine::update(uint16_t module, uint32_t offset, uint8_t flags, const uint8_t* data, uint32_t length) {
    const uint64_t end = (uint64_t)offset + length;
    uint8_t* view = reinterpret_cast<uint8_t*>(ram_->words);
    if (module == kModuleFlat) {
        if (end > kShadowRamBytes) {
            return kRcInvalid;
        }
        // Checked over the full range before the first byte is copied, so a refused update leaves
        // the view unchanged.
        if (readOnlyChange(offset, data, length)) {
            return kRcNotPermitted;
        }
        if (failNow("nvm_write_fail_at", writeKnobSeen_, writeCount_)) {
            memcpy(view + offset, data, length / 2);
            return kRcIoError;
        }
        memcpy(view + offset, data, length);
        // A failed commit leaves the new data in the view, where a later commit can still pick it
        // up.
        if ((flags & kFlagLast) != 0 && !commit()) {
            return kRcIoError;
        }
        gNvmUpdateBytes += length;
        return kRcOk;
    }
    if (isBankModule(module)) {
        const uint64_t start = inactiveBank(module);
        if (end > bankSize(module) || start + end > flash_->size()) {
            return kRcInvalid;
        }
        if (failNow("nvm_write_fail_at", writeKnobSeen_, writeCount_)) {
            flash_->program((uint32_t)(start + offset), data, length / 2);
            return kRcIoError;
        }
        // Programming can only clear bits, so the host has to erase the bank before it writes.
        if (!stepProgram((uint32_t)(start + offset), data, length)) {
            return kRcIoError;
        }
        gNvmUpdateBytes += length;
        return kRcOk;
    }
    if (module == kModuleMinSrev || module == kModuleNetlistMinSrev) {
        uint32_t at = 0, size = 0;
        if (!tlvRange(module, &at, &size)) {
            return kRcNoEntry;
        }
        if (end > size || offset < 2) {
            return kRcInvalid;  // the length word is the firmware's
        }
        if (failNow("nvm_write_fail_at", writeKnobSeen_, writeCount_)) {
            return kRcIoError;
        }
        // This changes the view alone and ignores the last-command flag; the value reaches the
        // flash with the next commit.
        memcpy(view + at + offset, data, length);
        gNvmUpdateBytes += length;
        return kRcOk;
    }
    return kRcNoEntry;
}

uint16_t NvmEngine::erase(uint16_t module) {
    if (!isBankModule(module)) {
        return kRcNoEntry;
    }
    const uint32_t start = inactiveBank(module);
    const uint32_t length = bankSize(module);
    if (length == 0 || (uint64_t)start + length > flash_->size()) {
        return kRcInvalid;
    }
    if (failNow("nvm_erase_fail_at", eraseKnobSeen_, eraseCount_)) {
        // Calls the chip directly rather than stepErase(), so this staged failure goes past the
        // step helpers.
        flash_->erase(start, length / 2);
        return kRcIoError;
    }
    return stepErase(start, length) ? kRcOk : kRcIoError;
}

// Copies the PFA from the view into the factory settings area of the flash, behind 32 zero bytes.
// It does nothing when a pointer or size is unset or the ranges do not fit.
void NvmEngine::saveFactorySettings() {
    const uint16_t pointer = viewWord(kSrFactorySettingsPointer);
    const uint16_t size = viewWord(kSrFactorySettingsSize) & 0xFFF;
    const uint16_t pfa = viewWord(kSrPfaPointer);
    if (pointer == 0 || size == 0 || size == 0xFFF || pfa == 0 || pfa >= kShadowRamWords) {
        return;
    }
    const uint32_t area = pointerBytes(pointer);
    const uint32_t pfaWords = viewWord(pfa);
    const uint32_t bytes = (uint32_t)size * 4096;
    // The first word of the PFA is its length in words. With 2048 words the copy needs 32 + 4096
    // bytes, which a single 4 KiB unit cannot hold.
    if ((uint64_t)area + bytes > flash_->size() || pfa + pfaWords > kShadowRamWords || 32 + 2 * pfaWords > bytes) {
        return;
    }
    std::vector<uint16_t> copy(16, 0);
    copy.insert(copy.end(), ram_->words + pfa, ram_->words + pfa + pfaWords);
    flash_->erase(area, bytes);
    flash_->program(area, copy.data(), (uint32_t)copy.size() * 2);
}

// Turns the pending bits into flipped bank bits and commits the result. The request is cleared
// first, and without module bits the function returns with no commit.
void NvmEngine::applyPendingActivations() {
    const uint32_t pending = ram_->pending;
    ram_->pending = 0;
    if ((pending & (kActivateNvm | kActivateOrom | kActivateNetlist)) == 0) {
        return;
    }
    uint16_t control = ram_->words[kSrControl];
    if (pending & kActivateNvm) {
        // The new NVM bank brings its own versions (its shadow-RAM copy); the device's PFA
        // and the bank layout stay.
        const uint32_t copy = inactiveBank(kModuleNvm) + nvmModuleWordsBeforeCopy(sharedMacType_) * 2;
        for (uint32_t w : {kSrNvmVersion, kSrMapVersion, kSrEtrackLow, kSrEtrackHigh}) {
            uint16_t v = 0xFFFF;
            if (flash_->read(copy + 2 * w, &v, 2)) {
                ram_->words[w] = v;
            }
        }
        control ^= 0x20;
        applyPackageSettings(function_, ram_->words, kShadowRamWords);  // the package's NVM settings
    }
    if (pending & kActivateOrom) {
        control ^= 0x08;
    }
    if (pending & kActivateNetlist) {
        control ^= 0x10;
    }
    ram_->words[kSrControl] = control;
    // Computed after the versions, the package settings and the control word have been stored, so
    // that the committed image carries a checksum of its final words.
    ram_->words[kSrChecksum] = shadowRamChecksum(ram_->words, kShadowRamWords);
    commit();
}

// The cut commit is settled first, so that one bank is valid for the steps after it. With module
// activations pending the view is committed as it stands; without them the reload drops its
// uncommitted changes.
void NvmEngine::empReset() {
    finishInterruptedCommit();
    applyPendingActivations();
    loadViewFromFlash();
}

void NvmEngine::powerCycle() {
    ram_->powerLost = 0;
    finishInterruptedCommit();
    loadViewFromFlash();  // what the view held uncommitted is gone
    // Runs on the freshly loaded view, so its commit carries over only what the flash already held
    // plus the activation.
    applyPendingActivations();
    loadViewFromFlash();
}

uint16_t NvmEngine::command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool foreignOwner,
                            bool& event) {
    // Sets inCommand_ for the duration of the call; the destructor clears it on each of the many
    // return paths.
    struct InCommand {
        bool& flag;
        explicit InCommand(bool& f) : flag(f) { flag = true; }
        ~InCommand() { flag = false; }
    } inCommand(inCommand_);
    // A 24-bit offset: low word 0x2000 with high byte 0x01 gives 0x012000.
    const uint32_t offset = d.u16(16) | (uint32_t)d.u8(18) << 16;
    const uint8_t flags = d.u8(19);
    const uint16_t module = d.u16(20);
    const uint16_t length = d.u16(22);
    event = false;
    switch (d.opcode()) {
    case 0x0701: {
        // The buffer must hold the length beforehand, as read() fills it in place; it is cut to
        // that length only on success.
        if (length > buffer.size() || length > kMaxTransfer) {
            return kRcInvalid;
        }
        if (foreignOwner) {
            return kRcBusy;
        }
        const uint16_t rc = read(module, offset, flags, buffer.data(), length);
        if (rc == kRcOk) {
            buffer.resize(length);
            dataBack = true;
        }
        return rc;
    }
    case 0x0702: {
        if (foreignOwner) {
            return kRcBusy;
        }
        const uint16_t rc = erase(module);
        event = rc == kRcOk;
        return rc;
    }
    case 0x0703: {
        if (length > buffer.size() || length > kMaxTransfer) {
            return kRcInvalid;
        }
        if (foreignOwner) {
            return kRcBusy;
        }
        const uint16_t rc = update(module, offset, flags, buffer.data(), length);
        event = rc == kRcOk;
        return rc;
    }
    case 0x0704:  // NVM configuration read: the option-ROM enable feature, else the feature records
        // The low byte of the module field carries the feature number here.
        if ((module & 0xFF) == kFeatureOromEnable) {
            const uint16_t elements = answerOptionRomFeature(module, bankSize(kModuleOrom) != 0, buffer);
            d.set16(18, elements);
            dataBack = elements != 0;
            return kRcOk;
        }
        return readFeatureConfig(function_, d, buffer, dataBack);
    case 0x0705: return writeFeatureConfig(function_, d, buffer);
    case 0x0706: {
        const uint16_t computed = shadowRamChecksum(ram_->words, kShadowRamWords);
        // Mode 1 compares and changes nothing, so it works while another agent owns the NVM. Mode
        // 2 stores the checksum in the view, from where a later commit takes it to the flash.
        if (d.u8(16) == 1) {
            d.set16(18, computed == ram_->words[kSrChecksum] ? kSrChecksumBase : 0);
            return kRcOk;
        }
        if (d.u8(16) == 2) {
            if (foreignOwner) {
                return kRcBusy;
            }
            ram_->words[kSrChecksum] = computed;
            return kRcOk;
        }
        return kRcInvalid;
    }
    case 0x0707: {
        if (foreignOwner) {
            return kRcBusy;
        }
        // This command uses descriptor bytes 18 and 19 as one activation word, so byte 18 = 1 with
        // byte 19 = 0 is 0x100: no module bit, just the commit.
        const uint16_t word = (uint16_t)(d.u8(18) << 8 | flags);
        // The revert comes before the new bits are added, so one command can drop old requests and
        // place its own.
        if ((word & kActivateRevert) != 0) {
            ram_->pending = 0;  // what was asked to activate stays inactive
        }
        ram_->pending |= word & (kActivateNvm | kActivateOrom | kActivateNetlist);
        if (!commit()) {
            return kRcIoError;
        }
        d.set8(19, 0x01);  // an EMP reset is enough to activate
        event = true;
        return kRcOk;
    }
    case 0x0708:
        if (foreignOwner) {
            return kRcBusy;
        }
        saveFactorySettings();
        return kRcOk;
    case 0x070B:  // component table: every component may be updated
        d.set8(16, 0);
        d.set8(17, 0);
        return kRcOk;
    case 0x070C:  // sanitize: done and verified
        d.set8(17, 0x0F);
        return kRcOk;
    default:  // 0x0709 (the model resets the device), 0x070A
        return kRcOk;
    }
}

}  // namespace hostsim::vexa
