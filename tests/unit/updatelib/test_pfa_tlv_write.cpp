// A TLV write into the PFA, to the adapter and to an image: the same words, records and
// bounds give the same words written and the same status on both, including a write that
// runs off the end of the storage part-way through the record (the words before it are
// written, the word that fails and those after it are not).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "devices/vem_device.h"
#include "messages/vem_messages.h"
#include "modules/vem_pfa.h"
#include "test_shadow_ram_words.h"
#include "test_word_image.h"

namespace {

// Both targets write the same words: the device's shadow RAM, and the image laid over it.
using namespace shadowram;

enum class Target { Device, Image };

// Writes the record to [first, end) of gShadowRam through the target's write.
VEM_STATUS Write(Target target, uint32_t first, uint32_t end, const VEM_TLV_RECORD* record) {
    if (target == Target::Device) {
        auto device = std::make_unique<VEM_DEVICE>();
        memset(device.get(), 0, sizeof(VEM_DEVICE));
        UseShadowRamWords(device.get());
        return _VemWriteTlv(device.get(), first, end, record);
    }
    VEM_IMAGE_HANDLE image = wordimage::WordImage(gShadowRam, VEM_IMAGE_PFA);
    return _VemWriteTlvToBuffer(&image, first, end, record);
}

// A PFA copy: its length word, a TLV 0x10 of two values, a TLV 0x49 of five values, a TLV 0x20
// of one value.
const std::vector<uint16_t> kPfa = {12, 0x10, 2, 0xA1, 0xA2, 0x49, 5, 1, 2, 3, 4, 5, 0x20, 1, 0xC1};

// The words after the record as the write must leave them.
std::vector<uint16_t> With(std::vector<uint16_t> words, size_t at, const std::vector<uint16_t>& values) {
    std::copy(values.begin(), values.end(), words.begin() + (std::ptrdiff_t)at);
    return words;
}

const char* Name(Target target) { return target == Target::Device ? "device" : "image"; }

TEST(PfaTlvWrite, DeviceAndImageWriteTheSameWordsAndAnswerTheSame) {
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<uint16_t> values;
        bool noData;   // the record names no value buffer
        uint32_t end;  // end of the searched words
        VEM_STATUS status;
        std::vector<uint16_t> after;
    };
    const Case cases[] = {
        {"shorter record, words after it kept", 0x49, {7, 8, 9}, false, 13, VEM_SUCCESS, With(kPfa, 7, {7, 8, 9})},
        {"record as long as the TLV", 0x49, {9, 8, 7, 6, 5}, false, 13, VEM_SUCCESS, With(kPfa, 7, {9, 8, 7, 6, 5})},
        {"last TLV of the range", 0x20, {0xD1}, false, 15, VEM_SUCCESS, With(kPfa, 14, {0xD1})},
        {"empty record", 0x49, {}, false, 13, VEM_SUCCESS, kPfa},
        {"record longer than the TLV", 0x49, {1, 1, 1, 1, 1, 1}, false, 13, VEM_STATUS_BAD_PARAMETER, kPfa},
        {"absent type", 0x4E, {1}, false, 15, VEM_STATUS_TLV_NOT_FOUND, kPfa},
        {"TLV past the end of the range", 0x20, {1}, false, 13, VEM_STATUS_TLV_NOT_FOUND, kPfa},
        {"TLV cut by the end of the range", 0x49, {1}, false, 11, VEM_STATUS_TLV_NOT_FOUND, kPfa},
        {"no value buffer", 0x49, {1}, true, 13, VEM_STATUS_BAD_PARAMETER, kPfa},
    };
    for (Target target : {Target::Device, Target::Image}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(target)) + ": " + c.name);
            gShadowRam = kPfa;
            gWrites = 0;
            std::vector<uint16_t> values = c.values;
            values.reserve(1);  // a buffer even for the empty record
            VEM_TLV_RECORD record = {c.type, (uint16_t)values.size(), c.noData ? nullptr : values.data()};
            EXPECT_EQ(Write(target, 1, c.end, &record), c.status);
            EXPECT_EQ(gShadowRam, c.after);
            if (target == Target::Device && c.after == kPfa) {
                EXPECT_EQ(gWrites, 0u) << "nothing was to be written";
            }
        }
    }
}

// The range reaches past the storage, which ends inside the TLV's values: the words up to its
// end are written, then the storage's own answer ends the write and is the write's answer.
TEST(PfaTlvWrite, StorageEndingInsideTheValuesEndsTheWriteWithItsAnswer) {
    const struct {
        Target target;
        VEM_STATUS status;
    } cases[] = {{Target::Device, VEM_DEVICE_ERROR}, {Target::Image, VEM_STATUS_OUT_OF_RANGE}};
    const std::vector<uint16_t> cut(kPfa.begin(), kPfa.begin() + 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.target));
        gShadowRam = cut;
        uint16_t values[] = {9, 8, 7, 6, 5};
        VEM_TLV_RECORD record = {0x49, 5, values};
        EXPECT_EQ(Write(c.target, 1, 13, &record), c.status);
        EXPECT_EQ(gShadowRam, With(cut, 7, {9, 8, 7}));
    }
}

TEST(PfaTlvWrite, NoTargetOrRecordIsRefused) {
    gShadowRam = kPfa;
    uint16_t value = 1;
    VEM_TLV_RECORD record = {0x49, 1, &value};
    EXPECT_EQ(_VemWriteTlv(nullptr, 1, 13, &record), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemWriteTlvToBuffer(nullptr, 1, 13, &record), VEM_STATUS_BAD_PARAMETER);
    VEM_DEVICE device = {};
    EXPECT_EQ(_VemWriteTlv(&device, 1, 13, nullptr), VEM_STATUS_BAD_PARAMETER);
    VEM_IMAGE_HANDLE image = {};
    EXPECT_EQ(_VemWriteTlvToBuffer(&image, 1, 13, nullptr), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(gShadowRam, kPfa);
}

}  // namespace
