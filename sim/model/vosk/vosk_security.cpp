// The simulated gigabit MAC's LinkSec and IPsec engines (vosk_security.h).
#include "model/vosk/vosk_security.h"

#include <algorithm>
#include <cstring>

namespace hostsim::vosk {

namespace {

constexpr uint32_t kRegIpSecRxIndex = 0xB400;
constexpr uint32_t kRegIpSecRxSpi = 0xB404;
constexpr uint32_t kRegIpSecRxFlags = 0xB408;
constexpr uint32_t kRegIpSecRxSalt = 0xB40C;
constexpr uint32_t kRegIpSecRxAddress = 0xB410;
constexpr uint32_t kRegIpSecRxKey = 0xB420;
constexpr uint32_t kRegIpSecTxIndex = 0xB450;
constexpr uint32_t kRegIpSecTxSpi = 0xB454;
constexpr uint32_t kRegIpSecTxAddress = 0xB460;
constexpr uint32_t kIpSecSelect = 1u << 31;
constexpr uint32_t kIpSecBusy = 1u << 31;
constexpr uint32_t kIpSecValid = 1u << 30;
constexpr uint32_t kIpSecCountShift = 8;
constexpr uint32_t kIpSecCountMask = 0x1FF;
// Reads of the flags register that show busy after a write; read() counts them down, so a host
// that polls sees the bit clear on the third read.
constexpr int kIpSecBusyReads = 2;

constexpr uint32_t kTxModeMask = 0x3;
constexpr uint32_t kTxModeEncrypt = 2;
constexpr uint32_t kTxSaSecond = 1u << 4;
constexpr uint32_t kRxValidationShift = 2;
constexpr uint32_t kRxValidationStrict = 2;
constexpr uint32_t kDescriptorLinkSecGqn = 1u << 18;
constexpr uint32_t kDescriptorLinkSecHub = 1u << 28;
constexpr uint16_t kPortIdentifier = 1;
constexpr uint32_t kRxSaNumberBits = 0x3;
constexpr uint32_t kRxSaValidBit = 1u << 0;
// Receive status of a frame the engine handled.
constexpr uint32_t kGqnProcessed = 1u << 17;
constexpr uint32_t kGqnFailed = 1u << 27;
constexpr uint32_t kHubProcessed = 1u << 24;
constexpr uint32_t kHubFailed = 1u << 29;

uint32_t bswap(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

SecurityEngine::SecurityEngine(Read read, Write write, Knob knob, uint32_t macType)
    : read_(std::move(read)),
      write_(std::move(write)),
      knob_(std::move(knob)),
      macType_(macType) {}

// Drops what the engine itself holds. The plain registers live behind read_ and write_ and are not
// touched here.
void SecurityEngine::reset() {
    rxTable_.clear();
    txSlots_.clear();
    busyReads_ = 0;
}

bool SecurityEngine::hubLayout() const { return macType_ >= 52 && macType_ <= 62 && macType_ != 56; }

bool SecurityEngine::hasLinkSec() const { return macType_ == 64 || hubLayout(); }

wire::AesKey SecurityEngine::key(uint32_t first) {
    wire::AesKey k{};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t w = read_(first + 4 * i);
        // Copies the register in host byte order, so on a little-endian host 0x04030201 becomes
        // the key bytes 01 02 03 04.
        memcpy(k.data() + 4 * i, &w, 4);
    }
    return k;
}

bool SecurityEngine::read(uint32_t offset, uint32_t* value) {
    if (offset == kRegIpSecRxFlags) {
        // Busy and count are computed afresh at each read, so whatever the stored register has in
        // bits 31 and 16..8 is masked off first. Three entries read back as 0x300 in the count
        // field.
        uint32_t flags = read_(offset) & ~(kIpSecBusy | kIpSecCountMask << kIpSecCountShift);
        flags |= (uint32_t)std::min<size_t>(rxTable_.size(), kIpSecCountMask) << kIpSecCountShift;
        if (busyReads_ > 0 || knob_(kKnobIpSecBusy)) {
            flags |= kIpSecBusy;
            // With the knob set the counter may already be zero; it must not go below that.
            busyReads_ = busyReads_ > 0 ? busyReads_ - 1 : 0;
        }
        *value = flags;
        return true;
    }
    const uint32_t slot = read_(kRegIpSecTxIndex) & 0xFF;
    if (offset == kRegIpSecTxSpi || (offset >= kRegIpSecTxAddress && offset < kRegIpSecTxAddress + 16)) {
        // Looks the slot up with find, so reading a slot that was not written gives 0 without
        // creating it.
        const auto it = txSlots_.find(slot);
        // Elements 0 to 3 of a slot are the address words and element 4 is the SPI: offset 0xB468
        // gives field 2.
        const size_t field = offset == kRegIpSecTxSpi ? 4 : (offset - kRegIpSecTxAddress) / 4;
        *value = it == txSlots_.end() ? 0 : it->second[field];
        return true;
    }
    // The other receive registers end up here too: an index write has already put the selected
    // entry into the plain registers, so they need no handling on a read.
    return false;
}

bool SecurityEngine::write(uint32_t offset, uint32_t value) {
    const uint32_t slot = read_(kRegIpSecTxIndex) & 0xFF;
    if (offset == kRegIpSecTxSpi || (offset >= kRegIpSecTxAddress && offset < kRegIpSecTxAddress + 16)) {
        const size_t field = offset == kRegIpSecTxSpi ? 4 : (offset - kRegIpSecTxAddress) / 4;
        // The first write to a slot creates it with its other fields zero.
        txSlots_[slot][field] = value;
        return true;
    }
    if (offset == kRegIpSecRxIndex) {
        // Stored whether or not an entry is selected, because a later flags write reads it back to
        // choose between append and replace.
        write_(offset, value);
        const uint32_t index = value & ~kIpSecSelect;
        // An index past the end of the table loads nothing and leaves the previous register
        // contents standing.
        if ((value & kIpSecSelect) != 0 && index < rxTable_.size()) {
            const RxEntry& e = rxTable_[index];
            write_(kRegIpSecRxSpi, e.spi);
            // Goes through write_ and not write(), so loading an entry neither appends another nor
            // starts the busy reads.
            write_(kRegIpSecRxFlags, e.flags);
            write_(kRegIpSecRxSalt, e.salt);
            for (uint32_t i = 0; i < 4; ++i) {
                write_(kRegIpSecRxAddress + 4 * i, e.address[i]);
                write_(kRegIpSecRxKey + 4 * i, e.key[i]);
            }
        }
        return true;
    }
    if (offset == kRegIpSecRxFlags) {
        // The host's busy and count bits are dropped, so an entry holds just the flags proper.
        const uint32_t flags = value & ~(kIpSecBusy | kIpSecCountMask << kIpSecCountShift);
        write_(offset, flags);
        const uint32_t select = read_(kRegIpSecRxIndex);
        const uint32_t index = select & ~kIpSecSelect;
        if ((select & kIpSecSelect) != 0) {
            // With a selected index outside the table no entry changes, and none is appended
            // either.
            if (index < rxTable_.size()) {
                rxTable_[index].flags = flags;
            }
        } else if ((flags & kIpSecValid) != 0 && rxTable_.size() < kIpSecCountMask) {
            // The entry is a snapshot of the registers at this moment, so SPI, salt, address and
            // key have to be written before the flags. The table stops at 511 entries, the largest
            // number the count field can show.
            RxEntry e;
            e.spi = read_(kRegIpSecRxSpi);
            e.flags = flags;
            e.salt = read_(kRegIpSecRxSalt);
            for (uint32_t i = 0; i < 4; ++i) {
                e.address[i] = read_(kRegIpSecRxAddress + 4 * i);
                e.key[i] = read_(kRegIpSecRxKey + 4 * i);
            }
            rxTable_.push_back(e);
        }
        // Starts over at each flags write, including one that changed no entry.
        busyReads_ = kIpSecBusyReads;
        return true;
    }
    return false;
}

void SecurityEngine::transmit(std::vector<uint8_t>& data, uint32_t command) {
    const uint32_t mode = read_(kRegLinkSecTxControl) & kTxModeMask;
    const uint32_t asks = hubLayout() ? kDescriptorLinkSecHub : kDescriptorLinkSecGqn;
    // Mode, MAC type and descriptor must all agree; otherwise the frame leaves unchanged and no
    // packet number is used up.
    if (mode == 0 || !hasLinkSec() || (command & asks) == 0) {
        return;
    }
    const bool second = (read_(kRegLinkSecTxSa) & kTxSaSecond) != 0;
    const uint32_t pnRegister = second ? kRegLinkSecTxPn1 : kRegLinkSecTxPn0;
    wire::MacSecTransmit t;
    const uint32_t low = read_(kRegLinkSecTxSciLow);
    const uint32_t high = read_(kRegLinkSecTxSciHigh);
    // The address bytes run from the low register's low byte upward: low 0x33221100 and high
    // 0x5544 give 00 11 22 33 44 55.
    const uint8_t address[6] = {(uint8_t)low,         (uint8_t)(low >> 8), (uint8_t)(low >> 16),
                                (uint8_t)(low >> 24), (uint8_t)high,       (uint8_t)(high >> 8)};
    t.sci = wire::macSecSci(address, kPortIdentifier);
    t.encrypt = mode == kTxModeEncrypt;
    t.association = second ? 1 : 0;
    // The register holds the number byte-swapped: 0x01000000 is packet 1, and 0x02000000 is
    // written back after the frame.
    t.packetNumber = bswap(read_(pnRegister));
    const wire::AesKey k = knob_(wire::kKnobLinkSecKeyIgnored) ? wire::AesKey{} : key(kRegLinkSecTxKey);
    // The number moves on only when the frame was really protected, so a frame that could not be
    // leaves no gap in the sequence.
    if (wire::protectMacSec(data, k, t)) {
        write_(pnRegister, bswap(t.packetNumber + 1));
    }
}

SecurityEngine::Received SecurityEngine::receive(std::vector<uint8_t>& data) {
    Received r;
    const uint32_t validation = (read_(kRegLinkSecRxControl) >> kRxValidationShift) & 0x3;
    wire::MacSecTag tag;
    // Engine off, no LinkSec on this MAC type or no tag in the frame: the result stays at its
    // defaults, which means not dropped and no status bits.
    if (validation == 0 || !hasLinkSec() || !wire::findMacSecTag(data, &tag)) {
        return r;
    }
    // The receive association: valid (0xB314 bit 0) and the one the tag names (0xB310 bits 1..0).
    const bool association = (read_(kRegLinkSecRxSaValid) & kRxSaValidBit) != 0 &&
                             (read_(kRegLinkSecRxSa) & kRxSaNumberBits) == tag.association();
    // The association is tested first, so a frame for another association is not run through the
    // cipher and keeps its tag.
    if (!association || !wire::checkMacSec(data, key(kRegLinkSecRxKey))) {
        // Strict is the one mode that drops. The error bits are set in either case, in the dword
        // the MAC's descriptor layout uses.
        r.drop = validation == kRxValidationStrict;
        (hubLayout() ? r.dword0Bits : r.statusBits) =
            hubLayout() ? kHubProcessed | kHubFailed : kGqnProcessed | kGqnFailed;
        return r;
    }
    (hubLayout() ? r.dword0Bits : r.statusBits) = hubLayout() ? kHubProcessed : kGqnProcessed;
    return r;
}

}  // namespace hostsim::vosk
