// A fake NVM engine for the shared-code tests: a flash image, the firmware's shadow-RAM view
// of its first bank, the NVM resource, and the 0x07xx commands answered from them. Tests
// change its fields to make the firmware answer busy, refuse a word or fail a command.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "shared/vexa_nvm.h"
#include "test_vexa_shared_fixture.h"

namespace vexatest {

struct FakeNvm {
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x10000 * 4, 0xFF);
    std::vector<uint16_t> sr = std::vector<uint16_t>(0x8000, 0);
    std::set<uint32_t> readOnlyWords;  // updates touching these answer "not permitted" (1)
    uint32_t busyAnswers = 0;          // the next reads answer busy (12)
    uint32_t failAllReadsWith = 0;     // every read answers this code (0: none)
    uint16_t checksumAnswer = 0xBABA;  // bytes 18-19 of the verify answer
    uint8_t sanitizeStatus = 0x0F;
    uint32_t lockRequests = 0;
    uint32_t lockReleases = 0;
    std::vector<uint8_t> minsrev = std::vector<uint8_t>(12, 0);

    void Put16(uint32_t at, uint16_t v) {
        flash[at] = (uint8_t)v;
        flash[at + 1] = (uint8_t)(v >> 8);
    }

    void Answer(vexa_aq_desc& d, std::vector<uint8_t>& data) {
        const uint32_t offset = vexa_desc_get16(&d, 16) | (uint32_t)vexa_desc_get8(&d, 18) << 16;
        const uint8_t flags = vexa_desc_get8(&d, 19);
        const uint16_t module = vexa_desc_get16(&d, 20);
        const uint16_t length = vexa_desc_get16(&d, 22);
        switch (d.opcode) {
        case 0x0008: ++lockRequests; return;
        case 0x0009: ++lockReleases; return;
        case VEXA_AQC_NVM_READ: {
            if (busyAnswers > 0) {
                --busyAnswers;
                d.retval = 12;
                return;
            }
            if (failAllReadsWith != 0) {
                d.retval = (uint16_t)failAllReadsWith;
                return;
            }
            if (module == VEXA_NVM_MODULE_MINSREV) {
                for (uint32_t i = 0; i < length && i < minsrev.size(); ++i)
                    data[i] = minsrev[i];
                return;
            }
            const bool raw = (flags & VEXA_NVM_FLASH_ONLY) != 0;
            const uint64_t limit = raw ? flash.size() : 2ull * sr.size();
            if (module != 0 || offset + (uint64_t)length > limit) {
                d.retval = 14;
                return;
            }
            for (uint32_t i = 0; i < length; ++i) {
                const uint32_t at = offset + i;
                data[i] = raw ? flash[at] : (uint8_t)(sr[at / 2] >> (8 * (at % 2)));
            }
            return;
        }
        case VEXA_AQC_NVM_UPDATE: {
            if (module == VEXA_NVM_MODULE_MINSREV) {
                for (uint32_t i = 0; i < length && i < minsrev.size(); ++i)
                    minsrev[i] = data[i];
                return;
            }
            for (uint32_t i = 0; i < length; i += 2) {
                if (readOnlyWords.count((offset + i) / 2) != 0) {
                    d.retval = 1;
                    return;
                }
            }
            for (uint32_t i = 0; i + 1 < length; i += 2) {
                sr[(offset + i) / 2] = (uint16_t)(data[i] | data[i + 1] << 8);
            }
            return;
        }
        case VEXA_AQC_NVM_CHECKSUM:
            if (vexa_desc_get8(&d, 16) == VEXA_CHECKSUM_VERIFY)
                vexa_desc_put16(&d, 18, checksumAnswer);
            return;
        case VEXA_AQC_NVM_SANITIZE: vexa_desc_put8(&d, 17, sanitizeStatus); return;
        default: return;
        }
    }
};

// The shared-code fixture with the fake NVM behind its mailbox and a 0x8000-word shadow RAM.
class VexaNvmTest : public VexaSharedTest {
protected:
    void SetUp() override {
        VexaSharedTest::SetUp();
        device.firmware = [this](vexa_aq_desc& d, std::vector<uint8_t>& data) { nvm.Answer(d, data); };
        hw.flash.sr_words = 0x8000;
    }
    // The commands of one opcode the firmware saw, in order.
    std::vector<vexa_aq_desc> Commands(uint16_t opcode) const {
        std::vector<vexa_aq_desc> picked;
        for (const auto& d : device.commands) {
            if (d.opcode == opcode)
                picked.push_back(d);
        }
        return picked;
    }
    FakeNvm nvm;
};

}  // namespace vexatest
