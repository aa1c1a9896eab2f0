// The simulated iNVM: its records, lock bits and the unlock-then-program control register.
#include "model/vosk/vosk_invm.h"

#include <cstdio>

#include "kor_types.h"

namespace hostsim::vosk {

namespace {
// The dwords, then one lock word each (the store is a power of two in size).
constexpr uint32_t kStoreWords = 256;
constexpr uint32_t kVersionDword = 61;
}  // namespace

// Packs a word record; an address above 0x7F loses its upper bits. Address 0x0A with value 0x206F
// gives 0x206F0000 | 0x1400 | 1 = 0x206F1401.
uint32_t invmWordRecord(uint16_t address, uint16_t value) {
    return (uint32_t)value << 16 | ((uint32_t)address & 0x7F) << 9 | 1u;
}

std::vector<uint32_t> factoryInvm(const std::array<uint8_t, 6>& mac) {
    std::vector<uint32_t> d(kInvmDwords, 0);
    for (uint16_t i = 0; i < 3; ++i) {
        // The first MAC byte goes into the low half of the word, so bytes 02 11 become 0x1102.
        d[i] = invmWordRecord(i, (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8));
    }
    d[3] = invmWordRecord(kInvmAutoloadWord, kFactoryAutoload);
    // The version in the first field (bits 3-12) with the second clear, the image type in 23-28.
    const uint32_t version = (uint32_t)kFactoryInvmMajor << 4 | kFactoryInvmMinor;
    // Version 1.2 is 0x12, shifted to 0x90; image type 3 adds 0x01800000, so the dword is
    // 0x01800090. Its low three bits are 0, so it does not look like a record to the scan in
    // readInvm, which fetches it by index instead.
    d[kVersionDword] = version << 3 | (uint32_t)kFactoryInvmImageType << 23;
    return d;
}

InvmReading readInvm(const std::array<uint32_t, kInvmDwords>& d) {
    InvmReading r;
    for (uint32_t i = 0; i < kInvmDwords; ++i) {
        const uint32_t kind = d[i] & 7;
        // A kind of 0 marks the end of the records; whatever lies behind the first such dword is
        // not listed.
        if (kind == 0) {
            break;
        }
        if (kind == 1) {
            r.words.emplace_back((uint16_t)((d[i] >> 9) & 0x7F), (uint16_t)(d[i] >> 16));
        } else if (kind == 2) {
            // Together with the loop's own increment this steps over the record's head and one
            // data dword, so that data is not taken for a record. Kind 4 below skips eight in the
            // same way.
            i += 1;
        } else if (kind == 4) {
            i += 8;
        }
    }
    // The version record the factory writes: dword 61 with the second field clear.
    const uint32_t v = d[kVersionDword];
    if (((v >> 13) & 0x3FF) == 0) {
        // The ten bits split into a six-bit major and a four-bit minor: 0x01800090 gives 0x12,
        // which is version 1.2.
        const uint32_t version = (v >> 3) & 0x3FF;
        r.major = (int)((version >> 4) & 0x3F);
        r.minor = (int)(version & 0xF);
        r.imageType = (int)((v >> 23) & 0x3F);
    }
    return r;
}

Invm::Invm(const std::string& path, const std::function<std::vector<uint32_t>()>& factory,
           std::function<uint64_t()> now, std::function<bool()> otpProtected)
    : now_(std::move(now)),
      otpProtected_(std::move(otpProtected)) {
    store_ = std::make_unique<EepromStore>(path, [&] {
        // Words 0 to 127 hold the dwords and 128 to 191 the locks, which start at zero, thus
        // unlocked. A factory list shorter than 64 dwords leaves the rest blank.
        std::vector<uint16_t> words(kStoreWords, 0);
        const std::vector<uint32_t> d = factory();
        for (uint32_t i = 0; i < kInvmDwords && i < d.size(); ++i) {
            words[2 * i] = (uint16_t)d[i];
            words[2 * i + 1] = (uint16_t)(d[i] >> 16);
        }
        return words;
    });
}

bool Invm::owns(uint32_t offset) const {
    return (offset >= kRegInvmData && offset < kRegInvmData + 4 * kInvmDwords) ||
           (offset >= kRegInvmLock && offset < kRegInvmLock + 4 * kInvmDwords) || offset == kRegInvmControl;
}

uint32_t Invm::dword(uint32_t i) const {
    return (uint32_t)store_->word(2 * i) | (uint32_t)store_->word(2 * i + 1) << 16;
}

std::array<uint32_t, kInvmDwords> Invm::dwords() const {
    std::array<uint32_t, kInvmDwords> d{};
    for (uint32_t i = 0; i < kInvmDwords; ++i) {
        d[i] = dword(i);
    }
    return d;
}

// Expects an offset that owns accepts. The control register lies above the lock registers, so it
// must be tested first, and the locks before the data for the same reason.
uint32_t Invm::read(uint32_t offset) {
    if (offset == kRegInvmControl) {
        return now_() < busyUntil_ ? kInvmBusy : kInvmReady;
    }
    if (offset >= kRegInvmLock) {
        return store_->word(2 * kInvmDwords + (offset - kRegInvmLock) / 4) != 0 ? 1u : 0u;
    }
    return dword((offset - kRegInvmData) / 4);
}

void Invm::write(uint32_t offset, uint32_t value) {
    if (offset == kRegInvmControl) {
        unlocked_ = value == KOR_INVM_UNLOCK_WORD;
        return;
    }
    // A refused write is dropped without a sign to the writer. That includes one sent while the
    // previous dword is still being programmed, so a writer has to poll the control register
    // between dwords.
    if (!unlocked_ || otpProtected_() || now_() < busyUntil_) {
        return;
    }
    if (offset >= kRegInvmLock) {
        if ((value & 1) != 0) {
            store_->setWord(2 * kInvmDwords + (offset - kRegInvmLock) / 4, 1);
        }
        return;
    }
    const uint32_t i = (offset - kRegInvmData) / 4;
    if (store_->word(2 * kInvmDwords + i) != 0) {
        return;  // locked
    }
    // Writing 0x0F over 0xF0 leaves 0xFF.
    const uint32_t programmed = dword(i) | value;  // bits are only ever set
    store_->setWord(2 * i, (uint16_t)programmed);
    store_->setWord(2 * i + 1, (uint16_t)(programmed >> 16));
    busyUntil_ = now_() + kInvmProgramNs;
}

void Invm::addToShow(nlohmann::json& state) const {
    const InvmReading r = readInvm(dwords());
    nlohmann::json words = nlohmann::json::object();
    char key[8];
    char value[8];
    for (const auto& [address, word] : r.words) {
        snprintf(key, sizeof(key), "0x%02X", address);
        snprintf(value, sizeof(value), "0x%04X", word);
        if (!words.contains(key)) {
            words[key] = value;  // the first record of a word is the one that counts
        }
    }
    state["invm_words"] = words;
    if (r.major >= 0) {
        state["invm_version"] = std::to_string(r.major) + "." + std::to_string(r.minor);
        state["invm_image_type"] = r.imageType;
    } else {
        // The key is present even without a version, as null, and the image type is then left out.
        state["invm_version"] = nullptr;
    }
}

}  // namespace hostsim::vosk
