/*
 * Runs the commands a host leaves in a buffer of dwords and writes each reply into the same
 * buffer. A control write with the command bit set runs the command before it returns: byte 0
 * picks a handler, which checks its request, works on the shadow RAM, the flash chip or the
 * function, and returns a status that is then put in byte 2. Requests and replies overlap, so a
 * handler must read its fields before it stores an answer. For a module update the new image is
 * expected in the flash's free area, from where the apply command checks it against the running
 * module and copies it over.
 */
#include "model/parvox/parvox_host_interface.h"

#include "host/host.h"
#include "model/function.h"
#include "model/parvox/parvox_tqe_nvm.h"

namespace hostsim::parvox {

namespace {
constexpr uint8_t kStatusOk = 1;
constexpr uint8_t kStatusFailed = 0;
constexpr uint32_t kLongHeader = 12;
constexpr uint8_t kBehaviourDefault = 1;
constexpr uint8_t kBehaviourAnySrev = 3;
constexpr uint16_t kJedecId = 0xEF16;
constexpr uint32_t kDriverVersionBlockBytes = 48;

// Pairs the code in byte 4 of an apply request with a module id. Id 0 marks an unknown code in the
// lookup, so no entry may use it.
struct ApplyCode {
    uint8_t code;
    uint32_t module;
};
constexpr ApplyCode kApplyCodes[] = {{0xFE, 7}, {5, 9}, {6, 12}, {1, 21}, {4, 22}};
}  // namespace

// Byte 0 is the lowest byte of dword 0: index 6 changes bits 23:16 of dword 1 and leaves the other
// three bytes as they were.
void HostInterface::setByte(uint32_t index, uint8_t value) {
    const uint32_t shift = 8 * (index % 4);
    buffer_[index / 4] = (buffer_[index / 4] & ~(0xFFu << shift)) | ((uint32_t)value << shift);
}

// The first byte ends up highest: 00 00 10 00 gives 0x1000. With a count above 4 the leading bytes
// would be shifted out.
uint32_t HostInterface::bigEndian(uint32_t first, uint32_t count) const {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; i++) {
        value = (value << 8) | byte(first + i);
    }
    return value;
}

bool HostInterface::readControl(uint32_t* value) {
    *value = function_.fault("hi_disabled") != 0 ? control_ & ~kHiEnabled : control_;
    return true;
}

bool HostInterface::writeControl(uint32_t value) {
    // The host can set neither the enable nor the status-valid bit: enable is put back on each
    // write, and the old status stops being valid before a new command runs. With hi_disabled set,
    // the command bit stays pending.
    control_ = (value & ~(kHiEnabled | kHiStatusValid)) | kHiEnabled;
    if ((value & kHiCommand) != 0 && function_.fault("hi_disabled") == 0) {
        run();
    }
    return true;
}

// The firmware takes the command at once: the command bit is clear when the host first looks.
void HostInterface::run() {
    const uint8_t command = byte(0);
    uint8_t status = kStatusFailed;
    // These two are matched ahead of the flash test, so they also work with no flash chip
    // attached. A command that matches nothing keeps the failed status set above.
    if (command == 0xDD) {
        status = driverVersion();
    } else if (command == 0xDE && generation_ != Generation::Tqd) {
        status = disableReceive();
    } else if (flash_ != nullptr) {
        switch (command) {
        case 0x30: status = readFlash(); break;
        case 0x31: status = readShadowRam(); break;
        case 0x32: status = writeFlash(); break;
        case 0x33: status = writeShadowRam(); break;
        case 0x34: status = apply(); break;
        case 0x35: status = eraseFlash(); break;
        case 0x36: {
            // Gathers the bank into one run of bytes for the flash call, which puts it at offset 0
            // of the chip.
            std::vector<uint8_t> bank(kTqeBankBytes);
            for (uint32_t i = 0; i < kTqeBankBytes; i++) {
                bank[i] = shadowRam_.byte(i);
            }
            status = mayProgram() && flash_->replace(0, bank.data(), kTqeBankBytes) ? kStatusOk : kStatusFailed;
            break;
        }
        case 0x37:
            status = flashId();
            setByte(1, 8);
            break;
        case 0x38:
            // The firmware restarts instead of answering: the command bit stays, no status.
            seen_[command]++;
            if (function_.fault("fw_counter_stuck") == 0 && restart_) {
                restart_();
            }
            return;
        case 0x39:
            setByte(1, 4);
            setByte(4, behaviour());
            status = kStatusOk;
            break;
        case 0x3B: status = raiseMinimumSrevs(); break;
        case 0x0A: status = phyToken(); break;
        case 0x05: status = phyActivity(); break;
        case 0x3C:
            // Only the Tqe keeps minimum security revisions that an opt-in could raise.
            setByte(1, 4);
            setByte(4, generation_ == Generation::Tqe ? 1 : 0);
            status = kStatusOk;
            break;
        default: break;
        }
    }
    seen_[command]++;
    // Replaces the status only after the handler has run, so whatever the command changed stays
    // changed.
    if (const int64_t forced = function_.fault("hi_status"); forced != 0) {
        status = (uint8_t)forced;
    }
    // The long replies share byte 2 between the status and their length's bits 8-10.
    const bool longReply = command == 0x30 || command == 0x31;
    // For a 300-byte read (0x12C) byte 1 holds 0x2C and the handler leaves 0x20 in byte 2; adding
    // status 1 makes it 0x21. Overwriting the byte whole would lose the upper length bits.
    setByte(2, longReply ? (uint8_t)((byte(2) & 0xE0) | (status & 0x1F)) : status);
    control_ &= ~kHiCommand;
    if (function_.fault("hi_no_status") == 0) {
        control_ |= kHiStatusValid;
    }
}

uint8_t HostInterface::readShadowRam() {
    const uint32_t address = bigEndian(4, 4);
    const uint32_t length = bigEndian(8, 2);
    // Cleared first so that a refused read reports length 0 instead of the request's own bytes.
    setByte(1, 0);
    setByte(2, 0);
    if (length == 0 || length > kHiMaxReadBytes || length % 2 != 0 || address % 2 != 0 ||
        address + length > shadowRam_.bytes()) {
        return kStatusFailed;
    }
    for (uint32_t i = 0; i < length / 2; i++) {
        // The request counts bytes and the store counts words, hence the even address and length:
        // address 0x80 is word 0x40. Each word goes out low byte first.
        const uint16_t word = shadowRam_.word(address / 2 + i);
        setByte(kLongHeader + 2 * i, (uint8_t)word);
        setByte(kLongHeader + 2 * i + 1, (uint8_t)(word >> 8));
    }
    setByte(1, (uint8_t)length);
    setByte(2, (uint8_t)((length >> 8) << 5));
    return kStatusOk;
}

uint8_t HostInterface::writeShadowRam() {
    const uint32_t address = bigEndian(4, 4);
    const uint32_t length = bigEndian(8, 2);
    // One word per command. mayProgram comes last, so a malformed request is refused without
    // asking it.
    if (length != 2 || address % 2 != 0 || address + 2 > shadowRam_.bytes() || !mayProgram()) {
        return kStatusFailed;
    }
    shadowRam_.setWord(address / 2, (uint16_t)(byte(12) | (byte(13) << 8)));
    return kStatusOk;
}

// Port and four version bytes (length 5), then any version text; the checksum closes the
// header and the length's bytes.
uint8_t HostInterface::driverVersion() {
    // The 4 header bytes count too: a length of 5 covers bytes 0 to 8, and the block's 48 bytes
    // allow a length up to 44. The covered bytes, checksum included, must add up to 0 modulo 256.
    const uint32_t covered = 4u + byte(1);
    if (byte(1) < 5 || covered > kDriverVersionBlockBytes) {
        return kStatusFailed;
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < covered; i++) {
        sum = (uint8_t)(sum + byte(i));
    }
    return sum == 0 ? kStatusOk : kStatusFailed;
}

// Receive stop (byte 4 the port, fixed checksum): the firmware clears the receive enable.
uint8_t HostInterface::disableReceive() {
    // Without a callback to stop receive the command fails, so the host is not told of a stop that
    // did not happen.
    if (byte(1) != 1 || byte(3) != 0xFF || !stopReceive_) {
        return kStatusFailed;
    }
    stopReceive_();
    return kStatusOk;
}

uint32_t HostInterface::flash32(uint32_t offset) const {
    // Starts as erased flash would read, so a read that fills nothing gives 0xFFFFFFFF rather than
    // stray stack bytes.
    uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    flash_->read(offset, b, 4);
    return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

uint8_t HostInterface::readFlash() {
    const uint32_t address = bigEndian(4, 4);
    const uint32_t length = bigEndian(8, 2);
    setByte(1, 0);
    setByte(2, 0);
    // The length comes from two bytes, so this holds at most 65535 bytes even before the range
    // check below.
    std::vector<uint8_t> data(length);
    if (length == 0 || length > kHiMaxReadBytes || !flash_->read(address, data.data(), length)) {
        return kStatusFailed;
    }
    // The data starts on a dword of the buffer: whole dwords first (their bytes in the
    // buffer's order, the first the lowest), the bytes of a last partial one apart.
    static_assert(kLongHeader % 4 == 0, "the data starts on a dword");
    // A read of 10 bytes stores two dwords here and then bytes 8 and 9 singly, which keeps the
    // rest of that last dword.
    uint32_t i = 0;
    for (; i + 4 <= length; i += 4) {
        buffer_[(kLongHeader + i) / 4] = (uint32_t)data[i] | (uint32_t)data[i + 1] << 8 | (uint32_t)data[i + 2] << 16 |
                                         (uint32_t)data[i + 3] << 24;
    }
    for (; i < length; i++) {
        setByte(kLongHeader + i, data[i]);
    }
    setByte(1, (uint8_t)length);
    setByte(2, (uint8_t)((length >> 8) << 5));
    return kStatusOk;
}

uint8_t HostInterface::writeFlash() {
    const uint32_t address = bigEndian(4, 4);
    const uint32_t length = bigEndian(8, 2);
    // Bytes 1-2 must agree with the data length plus the 8 header bytes after the first dword: 256
    // data bytes need 264, that is 0x01 0x08.
    if (length == 0 || length > kHiMaxReadBytes || bigEndian(1, 2) != length + 8) {
        return kStatusFailed;
    }
    std::vector<uint8_t> data(length);
    for (uint32_t i = 0; i < length; i++) {
        data[i] = byte(kLongHeader + i);
    }
    return mayProgram() && flash_->program(address, data.data(), length) ? kStatusOk : kStatusFailed;
}

uint8_t HostInterface::eraseFlash() {
    const uint32_t address = bigEndian(4, 4);
    const uint32_t sectors = byte(8);
    // Only one or three sectors are accepted, starting on a sector boundary.
    if ((sectors != 1 && sectors != 3) || address % kTqeSectorBytes != 0) {
        return kStatusFailed;
    }
    return mayProgram() && flash_->erase(address, sectors * kTqeSectorBytes) ? kStatusOk : kStatusFailed;
}

uint8_t HostInterface::flashId() {
    const uint32_t size = flash_->size();
    // The size goes out highest byte first: 0x200000 becomes 00 20 00 00 in bytes 4 to 7.
    for (uint32_t i = 0; i < 4; i++) {
        setByte(4 + i, (uint8_t)(size >> (8 * (3 - i))));
    }
    setByte(8, 0x80);
    setByte(9, (uint8_t)(kJedecId >> 8));
    setByte(10, (uint8_t)kJedecId);
    return kStatusOk;
}

// The module a pointer word of the running shadow RAM names, and its header's offset.
static bool moduleAt(const EepromStore& shadowRam, const TqeModule& m, uint32_t* offset, uint32_t* header) {
    if (!tqeModuleOffset(shadowRam.word(m.pointerWord), offset)) {
        return false;
    }
    // The slot size in the shadow RAM counts sectors. Module 7 has its header at the end of the
    // slot, the others at its start.
    const uint32_t length = (uint32_t)shadowRam.word(kTqeWordModuleSize) * kTqeSectorBytes;
    *header = m.id == 7 ? *offset + length - kTqeSignedHeaderBytes : *offset;
    return true;
}

uint8_t HostInterface::apply() {
    uint32_t module = 0;
    for (const ApplyCode& c : kApplyCodes) {
        module = c.code == byte(4) ? c.module : module;
    }
    if (module == 0 || function_.fault("apply_fail") != 0) {
        return kStatusFailed;
    }
    uint32_t freeArea = 0;
    uint32_t target = 0;
    uint32_t header = 0;
    // Kept in a local because running points into it until the end of the method.
    const std::vector<TqeModule> modules = tqeModules(generation_);
    const TqeModule* running = nullptr;
    for (const TqeModule& m : modules) {
        // Module 22 has no entry of its own to compare with, so module 30 stands in as the running
        // one.
        if (m.id == (module == 22 ? 30u : module)) {
            running = &m;
        }
    }
    if (running == nullptr || !tqeModuleOffset(shadowRam_.word(0x40), &freeArea) ||
        !moduleAt(shadowRam_, *running, &target, &header)) {
        return kStatusFailed;
    }
    // The configuration data is its 2 KB; the other modules fill their slot.
    const uint32_t length =
        module == 12 ? kTqeConfigurationBytes : (uint32_t)shadowRam_.word(kTqeWordModuleSize) * kTqeSectorBytes;
    if (running->isSigned) {
        // The header lies as far into the copy as into the running module: 0, or for module 7 the
        // slot length less the header.
        const uint32_t copy = freeArea + (header - target);
        const uint32_t srev = flash32(copy + kTqeHeaderSrev);
        uint32_t minimum = 0;
        // Other generations keep a minimum of 0, which no unsigned revision is below.
        if (generation_ == Generation::Tqe) {
            minimum = shadowRam_.word(tqeMinSrevWord(module)) | (uint32_t)shadowRam_.word(tqeMinSrevWord(module) + 1)
                                                                    << 16;
        }
        // Loader id and the low 16 bits of the device id must match in any case; behaviour 3 lifts
        // only the revision test. With a running revision of 3 and a minimum of 2, a copy at 2 is
        // refused unless that behaviour is chosen.
        if (flash32(copy + kTqeHeaderLadId) != flash32(header + kTqeHeaderLadId) ||
            (flash32(copy + kTqeHeaderDeviceId) & 0xFFFF) != (flash32(header + kTqeHeaderDeviceId) & 0xFFFF) ||
            ((srev < flash32(header + kTqeHeaderSrev) || srev < minimum) && behaviour() != kBehaviourAnySrev)) {
            return kStatusFailed;
        }
    }
    if (module == 22) {
        return kStatusOk;  // the PHY configuration lives in the free area itself
    }
    // The copy goes a sector at a time: the module is not held whole beside the chip.
    uint8_t sector[kTqeSectorBytes];
    for (uint32_t done = 0; done < length; done += kTqeSectorBytes) {
        // Shortens the last piece when the length is no whole number of sectors. A failing piece
        // ends the copy with the earlier ones already in place.
        const uint32_t n = length - done < kTqeSectorBytes ? length - done : kTqeSectorBytes;
        if (!flash_->read(freeArea + done, sector, n) || !flash_->replace(target + done, sector, n)) {
            return kStatusFailed;
        }
    }
    return kStatusOk;
}

uint8_t HostInterface::raiseMinimumSrevs() {
    if (generation_ != Generation::Tqe) {
        return kStatusFailed;
    }
    for (const TqeModule& m : tqeModules(generation_)) {
        uint32_t offset = 0;
        uint32_t header = 0;
        if (!m.isSigned) {
            continue;
        }
        // A module whose pointer gives no offset is passed over, and the command still succeeds.
        if (moduleAt(shadowRam_, m, &offset, &header)) {
            const uint32_t srev = flash32(header + kTqeHeaderSrev);
            // The minimum becomes the running module's own revision, low word first: 0x00010002 is
            // stored as 0x0002, 0x0001. The apply command reads the two words back in this order.
            shadowRam_.setWord(tqeMinSrevWord(m.id), (uint16_t)srev);
            shadowRam_.setWord(tqeMinSrevWord(m.id) + 1, (uint16_t)(srev >> 16));
        }
    }
    return kStatusOk;
}

// The token is the firmware's to give: granted while no one else holds it (the knob stands
// for the firmware itself using the PHY), given back by its holder.
uint8_t HostInterface::phyToken() {
    const uint8_t port = byte(4);
    const uint8_t request = byte(5);
    if (port > 1 || request > 1) {
        return kStatusFailed;
    }
    // Giving back succeeds even when the port holds nothing.
    if (request == 1) {
        tokenHeld_[port] = false;
        return kStatusOk;
    }
    // Each port has its own token, and asking again while holding it also gets 0x80. The knob is
    // tried first, so it can be used up even when the token is held.
    if (take("token_busy") || tokenHeld_[port]) {
        return 0x80;
    }
    tokenHeld_[port] = true;
    return kStatusOk;
}

// PHY activities the firmware runs for the host: 7 (PHY information) answers the speeds it
// offers and an identifier, 3 (link information) an autonegotiated link, others nothing.
uint8_t HostInterface::phyActivity() {
    // Read low byte first, unlike the answer words, and before the reply overwrites bytes 6 and 7.
    const uint16_t activity = (uint16_t)(byte(6) | byte(7) << 8);
    uint32_t words[4] = {};
    switch (activity) {
    case 1:
    case 2:
    case 4:
    case 5: break;
    case 3: words[0] = 1u << 24; break;
    case 7:
        words[0] = 0x2Cu | 0x0141u << 16;  // 1, 2.5 and 10 Gb/s; identifier high part
        words[1] = 0x0DD0u << 4 | 1;       // identifier low part, revision 1
        break;
    default: return kStatusFailed;
    }
    // Fills bytes 4 to 19, highest byte of each word first: the first PHY information word,
    // 0x0141002C, goes out as 01 41 00 2C.
    for (uint32_t w = 0; w < 4; w++) {
        for (uint32_t b = 0; b < 4; b++) {
            setByte(4 + 4 * w + b, (uint8_t)(words[w] >> (8 * (3 - b))));
        }
    }
    return kStatusOk;
}

uint8_t HostInterface::behaviour() const {
    // 0 means the knob is unset and gives the default, so behaviour 0 cannot be chosen.
    const int64_t chosen = function_.fault("update_behaviour");
    return chosen != 0 ? (uint8_t)chosen : kBehaviourDefault;
}

bool HostInterface::take(const char* knob) {
    const PciLocation location = function_.description().location;
    // The host is asked to consume the fault only when the knob is above 0 for this function.
    return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
}

}  // namespace hostsim::parvox
