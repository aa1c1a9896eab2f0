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
constexpr int kIpSecBusyReads = 2;

constexpr uint32_t kTxModeMask = 0x3;
constexpr uint32_t kTxModeEncrypt = 2;
constexpr uint32_t kTxSaSecond = 1u << 4;
constexpr uint32_t kRxValidationShift = 2;
constexpr uint32_t kRxValidationStrict = 2;
constexpr uint32_t kDescriptorLinkSecGqn = 1u << 18;
constexpr uint32_t kDescriptorLinkSecHub = 1u << 28;
constexpr uint8_t kTciSci = 0x20;
constexpr uint8_t kTciEncrypted = 0x08;
constexpr uint8_t kTciChanged = 0x04;
constexpr uint16_t kPortIdentifier = 1;
// Receive status of a frame the engine handled.
constexpr uint32_t kGqnProcessed = 1u << 17;
constexpr uint32_t kGqnFailed = 1u << 27;
constexpr uint32_t kHubProcessed = 1u << 24;
constexpr uint32_t kHubFailed = 1u << 29;

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t keyWord(const SecurityKey& key, size_t half) {
    uint64_t w = 0;
    memcpy(&w, key.data() + 8 * half, 8);
    return w;
}

uint32_t bswap(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

std::vector<uint8_t> securityKeystream(const SecurityKey& key, const uint8_t* sci, uint32_t pn, size_t length) {
    uint64_t sciWord = 0;
    memcpy(&sciWord, sci, 8);
    uint64_t state = mix(keyWord(key, 0) ^ mix(keyWord(key, 1) ^ mix(sciWord ^ ((uint64_t)pn << 32))));
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; i += 8) {
        state = mix(state);
        for (size_t b = 0; b < 8 && i + b < length; ++b) {
            out[i + b] = (uint8_t)(state >> (8 * b));
        }
    }
    return out;
}

std::array<uint8_t, kLinkSecCheckBytes> securityCheckValue(const SecurityKey& key, const uint8_t* data, size_t length) {
    uint64_t a = mix(keyWord(key, 0) ^ length);
    uint64_t b = mix(keyWord(key, 1) ^ ~length);
    for (size_t i = 0; i < length; ++i) {
        a = mix(a ^ data[i]);
        b = mix(b + data[i] + (a >> 7));
    }
    std::array<uint8_t, kLinkSecCheckBytes> out{};
    memcpy(out.data(), &a, 8);
    memcpy(out.data() + 8, &b, 8);
    return out;
}

SecurityEngine::SecurityEngine(Read read, Write write, Knob knob, uint32_t macType)
    : read_(std::move(read)),
      write_(std::move(write)),
      knob_(std::move(knob)),
      macType_(macType) {}

void SecurityEngine::reset() {
    rxTable_.clear();
    txSlots_.clear();
    busyReads_ = 0;
}

bool SecurityEngine::hubLayout() const { return macType_ >= 50 && macType_ <= 62; }

SecurityKey SecurityEngine::key(uint32_t first) {
    SecurityKey k{};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t w = read_(first + 4 * i);
        memcpy(k.data() + 4 * i, &w, 4);
    }
    return k;
}

bool SecurityEngine::read(uint32_t offset, uint32_t* value) {
    if (offset == kRegIpSecRxFlags) {
        uint32_t flags = read_(offset) & ~(kIpSecBusy | kIpSecCountMask << kIpSecCountShift);
        flags |= (uint32_t)std::min<size_t>(rxTable_.size(), kIpSecCountMask) << kIpSecCountShift;
        if (busyReads_ > 0 || knob_(kKnobIpSecBusy)) {
            flags |= kIpSecBusy;
            busyReads_ = busyReads_ > 0 ? busyReads_ - 1 : 0;
        }
        *value = flags;
        return true;
    }
    const uint32_t slot = read_(kRegIpSecTxIndex) & 0xFF;
    if (offset == kRegIpSecTxSpi || (offset >= kRegIpSecTxAddress && offset < kRegIpSecTxAddress + 16)) {
        const auto it = txSlots_.find(slot);
        const size_t field = offset == kRegIpSecTxSpi ? 4 : (offset - kRegIpSecTxAddress) / 4;
        *value = it == txSlots_.end() ? 0 : it->second[field];
        return true;
    }
    return false;
}

bool SecurityEngine::write(uint32_t offset, uint32_t value) {
    const uint32_t slot = read_(kRegIpSecTxIndex) & 0xFF;
    if (offset == kRegIpSecTxSpi || (offset >= kRegIpSecTxAddress && offset < kRegIpSecTxAddress + 16)) {
        const size_t field = offset == kRegIpSecTxSpi ? 4 : (offset - kRegIpSecTxAddress) / 4;
        txSlots_[slot][field] = value;
        return true;
    }
    if (offset == kRegIpSecRxIndex) {
        write_(offset, value);
        const uint32_t index = value & ~kIpSecSelect;
        if ((value & kIpSecSelect) != 0 && index < rxTable_.size()) {
            const RxEntry& e = rxTable_[index];
            write_(kRegIpSecRxSpi, e.spi);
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
        const uint32_t flags = value & ~(kIpSecBusy | kIpSecCountMask << kIpSecCountShift);
        write_(offset, flags);
        const uint32_t select = read_(kRegIpSecRxIndex);
        const uint32_t index = select & ~kIpSecSelect;
        if ((select & kIpSecSelect) != 0) {
            if (index < rxTable_.size()) {
                rxTable_[index].flags = flags;
            }
        } else if ((flags & kIpSecValid) != 0 && rxTable_.size() < kIpSecCountMask) {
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
        busyReads_ = kIpSecBusyReads;
        return true;
    }
    return false;
}

void SecurityEngine::transmit(std::vector<uint8_t>& data, uint32_t command) {
    const uint32_t mode = read_(kRegLinkSecTxControl) & kTxModeMask;
    const uint32_t asks = hubLayout() ? kDescriptorLinkSecHub : (macType_ == 64 ? kDescriptorLinkSecGqn : 0);
    if (mode == 0 || asks == 0 || (command & asks) == 0 || data.size() < 14) {
        return;
    }
    const bool second = (read_(kRegLinkSecTxSa) & kTxSaSecond) != 0;
    const uint32_t pnRegister = second ? kRegLinkSecTxPn1 : kRegLinkSecTxPn0;
    const uint32_t pn = bswap(read_(pnRegister));
    write_(pnRegister, bswap(pn + 1));
    uint8_t tag[kLinkSecTagBytes] = {};
    tag[0] = (uint8_t)(kLinkSecEtherType >> 8);
    tag[1] = (uint8_t)kLinkSecEtherType;
    tag[2] = (uint8_t)(kTciSci | (mode == kTxModeEncrypt ? kTciEncrypted | kTciChanged : 0) | (second ? 1 : 0));
    tag[3] = 0;
    for (int i = 0; i < 4; ++i) {
        tag[4 + i] = (uint8_t)(pn >> (24 - 8 * i));
    }
    const uint32_t low = read_(kRegLinkSecTxSciLow);
    const uint32_t high = read_(kRegLinkSecTxSciHigh);
    for (int i = 0; i < 4; ++i) {
        tag[8 + i] = (uint8_t)(low >> (8 * i));
    }
    tag[12] = (uint8_t)high;
    tag[13] = (uint8_t)(high >> 8);
    tag[14] = (uint8_t)(kPortIdentifier >> 8);
    tag[15] = (uint8_t)kPortIdentifier;
    std::vector<uint8_t> secure(data.begin() + 12, data.end());
    const SecurityKey k = key(kRegLinkSecTxKey);
    if (mode == kTxModeEncrypt) {
        const std::vector<uint8_t> stream = securityKeystream(k, tag + 8, pn, secure.size());
        for (size_t i = 0; i < secure.size(); ++i) {
            secure[i] ^= stream[i];
        }
    }
    std::vector<uint8_t> out(data.begin(), data.begin() + 12);
    out.insert(out.end(), tag, tag + kLinkSecTagBytes);
    out.insert(out.end(), secure.begin(), secure.end());
    const auto check = securityCheckValue(k, out.data(), out.size());
    out.insert(out.end(), check.begin(), check.end());
    data = std::move(out);
}

SecurityEngine::Received SecurityEngine::receive(std::vector<uint8_t>& data) {
    Received r;
    const uint32_t validation = (read_(kRegLinkSecRxControl) >> kRxValidationShift) & 0x3;
    const bool layout = hubLayout() || macType_ == 64;
    if (validation == 0 || !layout || data.size() < 12 + kLinkSecTagBytes + kLinkSecCheckBytes ||
        (data[12] << 8 | data[13]) != kLinkSecEtherType) {
        return r;
    }
    const size_t secureEnd = data.size() - kLinkSecCheckBytes;
    const SecurityKey k = key(kRegLinkSecRxKey);
    const auto check = securityCheckValue(k, data.data(), secureEnd);
    if (!std::equal(check.begin(), check.end(), data.begin() + (ptrdiff_t)secureEnd)) {
        r.drop = validation == kRxValidationStrict;
        (hubLayout() ? r.dword0Bits : r.statusBits) =
            hubLayout() ? kHubProcessed | kHubFailed : kGqnProcessed | kGqnFailed;
        return r;
    }
    const uint8_t tci = data[14];
    uint32_t pn = 0;
    for (int i = 0; i < 4; ++i) {
        pn = pn << 8 | data[16 + i];
    }
    std::vector<uint8_t> secure(data.begin() + 12 + kLinkSecTagBytes, data.begin() + (ptrdiff_t)secureEnd);
    if ((tci & kTciEncrypted) != 0) {
        const std::vector<uint8_t> stream = securityKeystream(k, data.data() + 20, pn, secure.size());
        for (size_t i = 0; i < secure.size(); ++i) {
            secure[i] ^= stream[i];
        }
    }
    std::vector<uint8_t> plain(data.begin(), data.begin() + 12);
    plain.insert(plain.end(), secure.begin(), secure.end());
    data = std::move(plain);
    (hubLayout() ? r.dword0Bits : r.statusBits) = hubLayout() ? kHubProcessed : kGqnProcessed;
    return r;
}

}  // namespace hostsim::vosk
