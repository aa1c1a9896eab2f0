// The NVM write side of the simulated Tqk/Vqh firmware: module erases and page programs
// into the inactive copies, view and PFA-record updates, activations and their pending
// marks, what an EMP reset or a power-on makes of them, the component table of an update
// package, the sanitize status and the fuses.
#include <algorithm>
#include <cstring>

#include "model/flash_store.h"
#include "model/parvox/parvox_firmware.h"

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

// The layout words a module-0 update may not change (module pointers and sizes).
constexpr uint32_t kLayoutFirstWord = kWordNvmPointer;
constexpr uint32_t kLayoutLastWord = kWordNetlistPointer + 1;

// Component-table answers (bytes 16 and 17): response and response code.
struct ComponentAnswer {
    uint8_t response;
    uint8_t code;
};
constexpr ComponentAnswer kAnswerNewer = {0, 0};
constexpr ComponentAnswer kAnswerSame = {1, 1};
constexpr ComponentAnswer kAnswerOlder = {1, 2};
constexpr ComponentAnswer kAnswerRecovery = {3, 0};
constexpr uint8_t kAnswerUnknownResponse = 2;
constexpr uint8_t kCodeMalformed = 6;
constexpr uint8_t kCodeUnknownComponent = 8;
// The firmware-state code that is no recovery mode (beside 0).
constexpr int64_t kRecoveryModeNone = 5;

uint32_t pendingBit(uint16_t pointerWord) {
    return pointerWord == kWordNvmPointer    ? kPendingNvm
           : pointerWord == kWordOromPointer ? kPendingOrom
                                             : kPendingNetlist;
}

constexpr uint16_t kModulePointers[] = {kWordNvmPointer, kWordOromPointer, kWordNetlistPointer};

// Where a module copy keeps its signature header: the start of an NVM copy, the end of
// the others.
uint32_t headerOffset(uint16_t pointerWord, uint32_t size) {
    return pointerWord == kWordNvmPointer ? 0 : size - kSignatureHeaderBytes;
}

// Makes the other copy of the module at `pointerWord` the active one in `sr`.
void flipActiveCopy(uint16_t* sr, uint16_t pointerWord, bool vqh) {
    const uint32_t next = activeCopyIndex(sr, pointerWord, vqh) == 0 ? 1 : 0;
    if (!vqh) {
        const uint16_t bit = pointerWord == kWordNvmPointer       ? kTqkNvmSecond
                             : pointerWord == kWordNetlistPointer ? kTqkNetlistSecond
                                                                  : kTqkOromSecond;
        sr[kWordControl1] = (uint16_t)(next != 0 ? sr[kWordControl1] | bit : sr[kWordControl1] & ~bit);
        return;
    }
    uint16_t& word = pointerWord == kWordNvmPointer ? sr[kWordControl1] : sr[kWordControl2];
    const uint32_t shift = pointerWord == kWordOromPointer ? 6 : 2;
    word = (uint16_t)((word & ~(3u << shift)) | next << shift);
}

// Copies `words` words from `from` at `fromAt` to `to` at `toAt` when both lie inside.
void copyArea(const std::vector<uint16_t>& from, uint32_t fromAt, std::vector<uint16_t>& to, uint32_t toAt,
              uint32_t words) {
    if (fromAt + words <= from.size() && toAt + words <= to.size()) {
        std::copy(from.begin() + fromAt, from.begin() + fromAt + words, to.begin() + toAt);
    }
}

// The VPD area (word 0x2F's 512 words) of the old view into the new one.
void keepVpd(const std::vector<uint16_t>& old, std::vector<uint16_t>& next) {
    copyArea(old, old[kWordVpdPointer], next, next[kWordVpdPointer], kChecksumExcludedWords);
}

// The whole PFA of the old view at the new view's PFA pointer, with the part-number words
// following it.
void keepPfa(const std::vector<uint16_t>& old, std::vector<uint16_t>& next) {
    const uint32_t oldAt = old[kWordPfaPointer], newAt = next[kWordPfaPointer];
    if (oldAt == 0 || oldAt >= old.size() || newAt == 0 || newAt >= next.size()) {
        return;
    }
    const uint32_t length = old[oldAt];
    if (length == 0 || oldAt + length > old.size() || newAt + length > next.size()) {
        return;
    }
    copyArea(old, oldAt, next, newAt, length);
    if (old[kWordPba0] == kPbaStringMarker && old[kWordPba1] >= oldAt && old[kWordPba1] < oldAt + length) {
        next[kWordPba0] = kPbaStringMarker;
        next[kWordPba1] = (uint16_t)(old[kWordPba1] - oldAt + newAt);
    }
}

// The records of `type` of the old PFA into the new one, where both have it at one length.
void keepRecord(const std::vector<uint16_t>& old, std::vector<uint16_t>& next, uint16_t type) {
    const uint32_t from = findPfaTlv(old.data(), (uint32_t)old.size(), type);
    const uint32_t to = findPfaTlv(next.data(), (uint32_t)next.size(), type);
    if (from != 0 && to != 0 && old[from] == next[to]) {
        copyArea(old, from + 1, next, to + 1, old[from]);
    }
}

}  // namespace

// ---- Erase and program ------------------------------------------------------------------

uint16_t Firmware::updateNvm(Descriptor& d, const std::vector<uint8_t>& buffer, Answer& answer) {
    answer.late = true;
    if (d.opcode() == kOpEraseNvm) {
        answer.costMs = kEraseCostMs;
        return eraseModule(d.u16(20));
    }
    answer.costMs = kUpdateCostMs;
    return programModule(d, buffer);
}

uint16_t Firmware::eraseModule(uint16_t module) {
    uint32_t start = 0, size = 0;
    if (!moduleCopyOf(module, false, &start, &size)) {
        return kRcInvalid;
    }
    return stepErase(start, size) ? kRcOk : kRcIoError;
}

uint16_t Firmware::programModule(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t module = d.u16(20);
    const uint32_t offset = nvmCommandOffset(d);
    const uint32_t length = d.u16(22);
    const bool last = (d.u8(19) & kUpdateLastPage) != 0;
    if (length == 0 || length > buffer.size() || length > kFlashSector) {
        return kRcInvalid;
    }
    uint16_t rc = kRcOk;
    if (module == 0) {
        rc = writeView(offset, buffer, length);
    } else if (module == kTlvMinSrev || module == kTlvNetlistMinSrev) {
        rc = writeRecord(module, offset, buffer, length);
    } else {
        uint32_t start = 0, size = 0;
        if (!moduleCopyOf(module, false, &start, &size) || offset > size || length > size - offset) {
            return kRcInvalid;
        }
        rc = stepProgram(start + offset, buffer.data(), length) ? kRcOk : kRcIoError;
    }
    if (rc == kRcOk && last) {
        // The last page tells which module it ended and the reset the new content needs.
        const int64_t level = host_.has("update_reset_level") ? host_.knob("update_reset_level") : kResetLevelEmpr;
        d.set8(19, (uint8_t)(level & kResetLevelMask));
        d.set16(20, module);
    }
    return rc;
}

uint16_t Firmware::writeView(uint32_t offset, const std::vector<uint8_t>& buffer, uint32_t length) {
    if (offset > kShadowRamBytes || length > kShadowRamBytes - offset) {
        return kRcInvalid;
    }
    auto* view = reinterpret_cast<uint8_t*>(ram_.state().shadowRam);
    // Words the firmware keeps to itself refuse the whole update when it would change them:
    // the module layout, and the word the nvm_ro_word knob names.
    auto changes = [&](uint32_t word) {
        for (uint32_t at = word * 2; at < word * 2 + 2; ++at) {
            if (at >= offset && at < offset + length && view[at] != buffer[at - offset]) {
                return true;
            }
        }
        return false;
    };
    for (uint32_t w = kLayoutFirstWord; w <= kLayoutLastWord; ++w) {
        if (changes(w)) {
            return kRcNotPermitted;
        }
    }
    if (host_.has("nvm_ro_word") && changes((uint32_t)host_.knob("nvm_ro_word"))) {
        return kRcNotPermitted;
    }
    memcpy(view + offset, buffer.data(), length);
    return kRcOk;
}

uint16_t Firmware::writeRecord(uint16_t type, uint32_t offset, const std::vector<uint8_t>& buffer, uint32_t length) {
    uint16_t* view = ram_.state().shadowRam;
    const uint32_t at = findPfaTlv(view, kShadowRamWords, type);
    if (at == 0) {
        return kRcNoEntry;
    }
    // Offsets count bytes from the record's length word, which stays as it is.
    const uint32_t bytes = (1u + view[at]) * 2;
    if (offset > bytes || length > bytes - offset) {
        return kRcInvalid;
    }
    auto* record = reinterpret_cast<uint8_t*>(view + at);
    for (uint32_t i = offset; i < 2 && i < offset + length; ++i) {
        if (record[i] != buffer[i - offset]) {
            return kRcInvalid;
        }
    }
    memcpy(record + offset, buffer.data(), length);
    return kRcOk;
}

// ---- Activation and what runs it ---------------------------------------------------------

uint32_t Firmware::pendingModules() const { return ram_.state().pendingModules; }

Preservation Firmware::pendingPreservation() const { return (Preservation)ram_.state().pendingPreservation; }

bool Firmware::copiesCanRun(uint32_t modules) const {
    for (const uint16_t pointerWord : kModulePointers) {
        if ((modules & pendingBit(pointerWord)) == 0) {
            continue;
        }
        uint32_t start = 0, size = 0;
        uint16_t headerLength = 0xFFFF;
        if (!moduleCopyOf(pointerWord, false, &start, &size) || size < kSignatureHeaderBytes ||
            !flash_.read(start + headerOffset(pointerWord, size) + kHeaderLengthAt, &headerLength, 2) ||
            headerLength == 0xFFFF || headerLength == 0) {
            return false;
        }
    }
    return true;
}

uint16_t Firmware::activate(Descriptor& d, Answer& answer) {
    const uint16_t flags = (uint16_t)(d.u8(18) << 8 | d.u8(19));
    answer.late = true;
    answer.costMs = kActivateCostMs;
    FirmwareRamState& s = ram_.state();
    if (flags == kActivateCommitShadowRam) {
        d.set8(19, 0);
        return commitShadowRam() ? kRcOk : kRcIoError;
    }
    uint32_t modules = 0;
    modules |= (flags & kActivateNvm) != 0 ? kPendingNvm : 0;
    modules |= (flags & kActivateOrom) != 0 ? kPendingOrom : 0;
    modules |= (flags & kActivateNetlist) != 0 ? kPendingNetlist : 0;
    const uint8_t empr = host_.knob("activation_no_empr") != 0 ? 0 : kActivateEmprAvailable;
    if ((flags & kActivateRevert) != 0) {
        // A revert undoes the last activation of each module named: one still pending is
        // dropped, one already running has its previous copy marked to run again. Without
        // a module named every pending mark is dropped.
        const uint32_t next = modules == 0 ? 0 : s.pendingModules ^ modules;
        if (!copiesCanRun(next & ~s.pendingModules)) {
            return kRcInvalid;  // the previous copy is gone: nothing to go back to
        }
        s.pendingModules = next;
        d.set8(19, empr);
        return kRcOk;
    }
    if (modules == 0 || (flags & ~(kActivateKindMask | kActivateNvm | kActivateOrom | kActivateNetlist)) != 0) {
        return kRcInvalid;
    }
    // Only a copy that carries its signature header can run: an erased copy, or one whose
    // header page never came, is refused before anything is marked.
    if (!copiesCanRun(modules)) {
        return kRcInvalid;
    }
    s.pendingModules |= modules;
    s.pendingPreservation = (flags & kActivateKindMask) >> 1;
    d.set8(19, empr);
    return kRcOk;
}

void Firmware::runPending() {
    FirmwareRamState& s = ram_.state();
    const uint32_t pending = s.pendingModules;
    if (pending == 0) {
        return;
    }
    const std::vector<uint16_t> old(s.shadowRam, s.shadowRam + kShadowRamWords);
    std::vector<uint16_t> next = old;
    uint32_t start = 0, size = 0;
    if ((pending & kPendingNvm) != 0 && moduleCopyOf(kWordNvmPointer, false, &start, &size)) {
        // The new copy's own shadow RAM follows its signature header: (2 x dwords + 39)
        // words, rounded down to 32.
        uint16_t length[2] = {0, 0};
        std::vector<uint16_t> copy(kShadowRamWords);
        if (flash_.read(start + kHeaderLengthAt, length, 4)) {
            const uint32_t dwords = length[0] | (uint32_t)length[1] << 16;
            const uint64_t at = ((2ull * dwords + 39) & ~31ull) * 2;
            if (at + kShadowRamBytes <= size && flash_.read(start + (uint32_t)at, copy.data(), kShadowRamBytes)) {
                next = copy;
                // The layout belongs to the chip, not to the image.
                next[kWordControl1] = old[kWordControl1];
                next[kWordControl2] = old[kWordControl2];
                for (uint32_t w = kLayoutFirstWord; w <= kLayoutLastWord; ++w) {
                    next[w] = old[w];
                }
                next[kWordFactoryPointer] = old[kWordFactoryPointer];
                next[kWordFactorySize] = old[kWordFactorySize];
                switch ((Preservation)s.pendingPreservation) {
                case Preservation::None: break;
                case Preservation::Full:
                case Preservation::Selective:
                    keepPfa(old, next);
                    keepVpd(old, next);
                    break;
                case Preservation::Manufacturing:
                    for (const uint16_t type : {kTlvPortMacs, kTlvSerialMac, kTlvPba}) {
                        keepRecord(old, next, type);
                    }
                    keepVpd(old, next);
                    break;
                }
                setPfaChecksum(next, next[kWordPfaPointer]);
            }
        }
    }
    for (const uint16_t pointerWord : kModulePointers) {
        if ((pending & pendingBit(pointerWord)) != 0) {
            flipActiveCopy(next.data(), pointerWord, host_.vqh);
        }
    }
    next[kWordChecksum] = shadowRamChecksum(next.data(), kShadowRamWords);
    std::copy(next.begin(), next.end(), s.shadowRam);
    s.committingPending = 1;
    if (!commitShadowRam()) {
        return;  // cut: the marks stay for the power-on, which finishes or redoes it
    }
    s.committingPending = 0;
    s.pendingModules = 0;
    s.pendingPreservation = 0;
}

// ---- Component table, sanitize status, fuses -----------------------------------------------

uint16_t Firmware::packageData(Descriptor& d, const std::vector<uint8_t>& buffer) {
    (void)buffer;
    // Byte 19 bit 0 deletes the package data instead.
    ram_.state().packageDataTaken = (d.u8(19) & 1) == 0 ? 1 : 0;
    return kRcOk;
}

uint32_t Firmware::runningStamp(uint16_t component, bool* ok) {
    const uint16_t* view = ram_.state().shadowRam;
    *ok = true;
    if (component == kComponentNvm) {
        return (uint32_t)view[kWordEtrackHigh] << 16 | view[kWordEtrackLow];
    }
    uint32_t start = 0, size = 0;
    if (component == kComponentNetlist) {
        // The netlist's version words of its identification block (b + 2/3).
        uint16_t head[4] = {0, 0, 0, 0};
        if (moduleCopyOf(kWordNetlistPointer, true, &start, &size) && flash_.read(start, head, 8)) {
            const uint32_t block = 2 * ((uint32_t)(head[3] & 0x3FF) * 2 + 6);
            uint16_t version[2] = {0, 0};
            if (block + 8 <= size && flash_.read(start + block + 4, version, 4)) {
                return (uint32_t)version[1] << 16 | version[0];
            }
        }
        *ok = false;
        return 0;
    }
    // The option ROM: the security revision of its signature header stands for its combo
    // version.
    uint32_t srev = 0;
    if (moduleCopyOf(kWordOromPointer, true, &start, &size) && size >= kSignatureHeaderBytes &&
        flash_.read(start + size - kSignatureHeaderBytes + kHeaderSrevAt, &srev, 4)) {
        return srev;
    }
    *ok = false;
    return 0;
}

uint16_t Firmware::componentTable(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint32_t length = d.dataLength();
    ComponentAnswer answer = {kAnswerUnknownResponse, kCodeMalformed};
    if (host_.has("component_answer")) {
        const int64_t forced = host_.knob("component_answer");
        answer = {(uint8_t)(forced >> 8), (uint8_t)forced};
    } else if (host_.knob("fw_recovery") != 0 && host_.knob("fw_recovery") != kRecoveryModeNone) {
        answer = kAnswerRecovery;
    } else if (length >= kComponentEntryHeader && length <= buffer.size() &&
               kComponentEntryHeader + buffer[10] <= length && ram_.state().packageDataTaken != 0) {
        uint16_t identifier = 0;
        uint32_t stamp = 0;
        memcpy(&identifier, &buffer[2], 2);
        memcpy(&stamp, &buffer[5], 4);
        bool ok = false;
        const uint32_t running = runningStamp(identifier, &ok);
        if (identifier != kComponentNvm && identifier != kComponentOrom && identifier != kComponentNetlist) {
            answer = {kAnswerUnknownResponse, kCodeUnknownComponent};
        } else if (ok) {
            answer = stamp > running ? kAnswerNewer : stamp == running ? kAnswerSame : kAnswerOlder;
        }
    }
    d.set8(16, answer.response);
    d.set8(17, answer.code);
    return kRcOk;
}

uint16_t Firmware::readFuses(Descriptor& d, std::vector<uint8_t>& buffer) {
    // Bytes 16-19 the fuse address; the answer's bytes 20-23 and the buffer hold its value.
    const uint32_t address = d.u32(16);
    if (address != kFuseEndOfManufacturing) {
        return kRcNoEntry;
    }
    // Knob fuse_eom_open: the part has not finished manufacturing (the fuse reads 0).
    const uint32_t value = host_.knob("fuse_eom_open") != 0 ? 0 : kFuseEomDone;
    d.set32(20, value);
    const size_t n = std::min<size_t>(buffer.size(), 4);
    buffer.assign(n, 0);
    memcpy(buffer.data(), &value, n);
    return kRcOk;
}

}  // namespace hostsim::parvox
