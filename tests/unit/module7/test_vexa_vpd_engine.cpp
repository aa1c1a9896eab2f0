// The VPD engine's device operations on a simulated 100-gigabit adapter: loading a VPD from
// the flash, creating a new VPD at a pointer word, erasing a VPD, and the raw words of a
// loaded record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "private/vexa_i_vpd.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_vpd_images.h"

namespace {

using namespace vexatest;
using namespace vexavpdtest;

constexpr uint16_t kEmptyPointer = KOR_VEXA_VPD_POINTER_WORD;  // 0 on the factory image
constexpr uint16_t kLegacyPointer = 0x2F;                      // points at a small VPD at 0x600
constexpr uint16_t kLegacyVpd = 0x600;
constexpr uint16_t kFreeRegion = 0x3000;  // zeros on the factory image
constexpr uint32_t kFlashAt = 0x20000;

class VexaVpdDevice : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xAF, 0, 0x1592)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        adapter = _KorGetAdapterFromHandle(handle);
        context = _KorVexaGetContext(handle);
        g_read = adapter->Operations.ReadEeprom16;
        g_write = adapter->Operations.WriteEeprom16;
        g_readFlash = adapter->Operations.ReadFlash8;
        g_context = context;
        g_failWord = ~0u;
        g_failWrites = false;
        g_writes = 0;
        g_flash.clear();
        g_failFlash = ~0u;
        g_flashReads = 0;
        g_readsWithoutOwnership = 0;
        vpd = static_cast<KOR_VEXA_VPD*>(KOR_ALLOCATE(sizeof(KOR_VEXA_VPD)));
        ASSERT_NE(vpd, nullptr);
    }
    void TearDown() override {
        KOR_FREE(vpd);
        if (handle != nullptr) {
            adapter->Operations.ReadEeprom16 = g_read;
            adapter->Operations.WriteEeprom16 = g_write;
            adapter->Operations.ReadFlash8 = g_readFlash;
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }

    // Shadow-RAM words through the module's slots: one chosen word fails to read; writes are
    // counted and can all fail.
    static KOR_STATUS FailingRead(KOR_ADAPTER_HANDLE h, uint32_t word, uint16_t* value) {
        return word == g_failWord ? KOR_EEPROM_READ_FAILED : g_read(h, word, value);
    }
    static KOR_STATUS CountedWrite(KOR_ADAPTER_HANDLE h, uint32_t word, uint16_t value) {
        ++g_writes;
        return g_failWrites ? KOR_FLASH_WRITE_FAILED : g_write(h, word, value);
    }
    void SpyShadowRam() {
        adapter->Operations.ReadEeprom16 = FailingRead;
        adapter->Operations.WriteEeprom16 = CountedWrite;
    }
    // Flash bytes from kFlashAt on come from g_flash (0xFF past its end); one chosen offset
    // fails; each read notes whether the NVM was owned while it ran.
    static KOR_STATUS FakeFlashRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
        ++g_flashReads;
        if (g_context->FlashOwnershipHeld == 0) {
            ++g_readsWithoutOwnership;
        }
        if (offset == g_failFlash) {
            return KOR_FLASH_READ_FAILED;
        }
        const uint32_t at = offset - kFlashAt;
        *value = at < g_flash.size() ? g_flash[at] : 0xFF;
        return KOR_SUCCESS;
    }
    // The image as the flash keeps it: every group of four bytes reversed.
    void PutInFlash(std::vector<uint8_t> image) {
        image.resize(KOR_VEXA_VPD_BYTES, 0);
        for (size_t i = 0; i < image.size(); i += 4) {
            std::reverse(image.begin() + (long)i, image.begin() + (long)i + 4);
        }
        g_flash = image;
        adapter->Operations.ReadFlash8 = FakeFlashRead;
    }

    uint16_t Word(uint32_t at) {
        uint16_t value = 0xDEAD;
        EXPECT_EQ(KorReadEeprom16(handle, at, &value), KOR_SUCCESS) << std::hex << at;
        return value;
    }
    void Fill(uint32_t at, uint32_t count, uint16_t value) {
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(KorWriteEeprom16(handle, at + i, value), KOR_SUCCESS);
        }
        ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
    }
    // The bytes of `count` shadow-RAM words, low byte first.
    std::vector<uint8_t> Bytes(uint32_t at, uint32_t count) {
        std::vector<uint8_t> b;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t w = Word(at + i);
            b.push_back((uint8_t)w);
            b.push_back((uint8_t)(w >> 8));
        }
        return b;
    }

    static inline KOR_SLOT_ReadEeprom16 g_read = nullptr;
    static inline KOR_SLOT_WriteEeprom16 g_write = nullptr;
    static inline KOR_SLOT_ReadFlash8 g_readFlash = nullptr;
    static inline KOR_VEXA_ADAPTER_INTERFACE* g_context = nullptr;
    static inline uint32_t g_failWord = ~0u;
    static inline bool g_failWrites = false;
    static inline uint32_t g_writes = 0;
    static inline std::vector<uint8_t> g_flash;
    static inline uint32_t g_failFlash = ~0u;
    static inline uint32_t g_flashReads = 0;
    static inline uint32_t g_readsWithoutOwnership = 0;
    KOR_ADAPTER_HANDLE handle = nullptr;
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_VEXA_VPD* vpd = nullptr;
};

TEST_F(VexaVpdDevice, LoadFromFlashReadsFourByteGroupsReversedUnderOwnership) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        uint32_t failAt;  // flash offset whose read fails
        uint32_t code;
    };
    const Case cases[] = {
        {"a VPD", Vpd(4, "A1B2C3D4E5F6"), ~0u, KOR_VPD_OK},
        {"erased flash", std::vector<uint8_t>(KOR_VEXA_VPD_BYTES, 0xFF), ~0u, KOR_VPD_BLANK},
        {"a failed read in the middle", Vpd(4, "A1B2C3D4E5F6"), kFlashAt + 17, KOR_VPD_EEPROM_READ},
        {"a failed last read", Vpd(4, "A1B2C3D4E5F6"), kFlashAt + KOR_VEXA_VPD_BYTES - 1, KOR_VPD_EEPROM_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutInFlash(c.image);
        g_failFlash = c.failAt;
        g_flashReads = 0;
        g_readsWithoutOwnership = 0;
        EXPECT_EQ(_KorVexaLoadVpdFromFlash(handle, kFlashAt, vpd), c.code);
        EXPECT_EQ(g_readsWithoutOwnership, 0u) << "every read runs with the NVM owned";
        EXPECT_EQ(context->FlashOwnershipHeld, 0) << "and the ownership is given back";
        EXPECT_EQ(g_flashReads, c.failAt == ~0u ? KOR_VEXA_VPD_BYTES : c.failAt - kFlashAt + 1)
            << "a failed read ends the load";
        KOR_VEXA_VPD_FIELD field;
        const uint32_t found = _KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN", &field);
        if (c.code == KOR_VPD_OK) {
            ASSERT_EQ(found, (uint32_t)KOR_VPD_OK);
            EXPECT_EQ(std::string((const char*)field.Value, field.Length), "A1B2C3D4E5F6");
            EXPECT_FALSE(_KorVexaIsVpdByteSwapped(vpd));
        } else {
            EXPECT_EQ(found, (uint32_t)KOR_VPD_END) << "nothing of a partial or blank image is offered";
        }
    }
    // The same bytes in their plain order are no VPD: the reversal is what makes one.
    g_flash = Vpd(4, "A1B2C3D4E5F6");
    g_failFlash = ~0u;
    EXPECT_EQ(_KorVexaLoadVpdFromFlash(handle, kFlashAt, vpd), (uint32_t)KOR_VPD_DECODING);
}

// The NVM ownership answer decides whether the flash is read at all.
KOR_STATUS g_acquireAnswer = KOR_SUCCESS;
KOR_STATUS RefusedAcquire(KOR_ADAPTER_HANDLE, uint32_t) { return g_acquireAnswer; }

TEST_F(VexaVpdDevice, LoadFromFlashByTheOwnershipAnswer) {
    struct Case {
        const char* what;
        bool slot;  // the module offers the ownership command
        KOR_STATUS answer;
        uint32_t code;
        uint32_t reads;
    };
    const Case cases[] = {
        {"ownership refused", true, KOR_RESOURCE_BUSY, KOR_VPD_EEPROM_READ, 0},
        {"no ownership command: read without it", false, KOR_SUCCESS, KOR_VPD_OK, KOR_VEXA_VPD_BYTES},
    };
    const KOR_SLOT_AcquireFlashOwnership acquire = adapter->Operations.AcquireFlashOwnership;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutInFlash(Vpd(4, "A1B2C3D4E5F6"));
        g_flashReads = 0;
        g_acquireAnswer = c.answer;
        adapter->Operations.AcquireFlashOwnership = c.slot ? RefusedAcquire : nullptr;
        EXPECT_EQ(_KorVexaLoadVpdFromFlash(handle, kFlashAt, vpd), c.code);
        EXPECT_EQ(g_flashReads, c.reads);
        EXPECT_EQ(context->FlashOwnershipHeld, 0);
    }
    adapter->Operations.AcquireFlashOwnership = acquire;
}

TEST_F(VexaVpdDevice, AFlashVpdIsNeverWrittenToTheDevice) {
    PutInFlash(Vpd(4, "A1B2C3D4E5F6"));
    SpyShadowRam();
    ASSERT_EQ(_KorVexaLoadVpdFromFlash(handle, kFlashAt, vpd), (uint32_t)KOR_VPD_OK);
    KOR_VEXA_VPD_FIELD field;
    ASSERT_EQ(_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN", &field), (uint32_t)KOR_VPD_OK);
    memcpy(field.Value, "ZZZZZZZZZZZZ", 12);
    ASSERT_EQ(_KorVexaModifyVpdField(vpd, &field), (uint32_t)KOR_VPD_OK);
    ASSERT_TRUE(_KorVexaIsVpdModified(vpd));
    EXPECT_EQ(_KorVexaSaveVpd(handle, vpd), (uint32_t)KOR_VPD_OK);
    EXPECT_FALSE(_KorVexaIsVpdModified(vpd));
    EXPECT_EQ(_KorVexaEraseVpd(vpd), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(g_writes, 0u);
    EXPECT_EQ(vpd->EntryCount, 0) << "erasing a record that is not the device's only clears it";

    // A caller that holds the NVM keeps it.
    ASSERT_EQ(KorAcquireFlashOwnership(handle, 0), KOR_SUCCESS);
    ASSERT_NE(context->FlashOwnershipHeld, 0);
    EXPECT_EQ(_KorVexaLoadVpdFromFlash(handle, kFlashAt, vpd), (uint32_t)KOR_VPD_OK);
    EXPECT_NE(context->FlashOwnershipHeld, 0);
    EXPECT_EQ(KorReleaseFlashOwnership(handle), KOR_SUCCESS);
}

TEST_F(VexaVpdDevice, CreateChecksThePointerAndTheRegion) {
    ASSERT_EQ(Word(kEmptyPointer), 0) << "the factory image leaves this pointer empty";
    ASSERT_EQ(Word(kLegacyPointer), kLegacyVpd);
    ASSERT_NO_FATAL_FAILURE(Fill(kFreeRegion, 7, 0xFFFF));
    SpyShadowRam();
    struct Case {
        const char* what;
        uint16_t pointer;
        uint16_t newOffset;
        uint32_t size;
        uint32_t failWord;  // a shadow-RAM word whose read fails
        uint32_t code;
        uint16_t at;  // where the new VPD goes
    };
    const Case cases[] = {
        {"too small", kEmptyPointer, kFreeRegion, 13, ~0u, KOR_VPD_NO_SPACE, 0},
        {"new region", kEmptyPointer, kFreeRegion, 14, ~0u, KOR_VPD_OK, kFreeRegion},
        {"pointer in use", kLegacyPointer, kFreeRegion, 14, ~0u, KOR_VPD_POINTER_EXISTS, 0},
        {"region not erased", kEmptyPointer, kFreeRegion, 16, ~0u, KOR_VPD_REGION_NOT_EMPTY, 0},
        {"region of zeros", kEmptyPointer, kFreeRegion + 0x100, 14, ~0u, KOR_VPD_REGION_NOT_EMPTY, 0},
        {"pointer unreadable", kEmptyPointer, kFreeRegion, 14, kEmptyPointer, KOR_VPD_EEPROM_READ, 0},
        {"region unreadable", kEmptyPointer, kFreeRegion, 14, kFreeRegion + 6, KOR_VPD_EEPROM_READ, 0},
        {"where the pointer points", kLegacyPointer, 0, 64, ~0u, KOR_VPD_OK, kLegacyVpd},
        {"no VPD to replace", kEmptyPointer, 0, 64, ~0u, KOR_VPD_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_failWord = c.failWord;
        EXPECT_EQ(_KorVexaCreateVpd(handle, c.pointer, c.newOffset, c.size, vpd), c.code);
        if (c.code == KOR_VPD_OK) {
            EXPECT_EQ(vpd->VpdOffset, c.at);
            EXPECT_EQ(vpd->PointerOffset, c.pointer);
            EXPECT_TRUE(_KorVexaIsVpdModified(vpd));
            const std::vector<uint8_t> minimal = {0x82, 0, 0, 0x90, 4, 0, 'R', 'V', 1, 0, 0x78};
            const uint16_t* words = nullptr;
            uint32_t count = 0;
            ASSERT_EQ(_KorVexaGetVpdBuffer(vpd, &words, &count), (uint32_t)KOR_VPD_OK);
            ASSERT_EQ(count, 6u);
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < count; ++i) {
                bytes.push_back((uint8_t)words[i]);
                bytes.push_back((uint8_t)(words[i] >> 8));
            }
            bytes.resize(minimal.size());
            EXPECT_EQ(SumThroughChecksum(bytes), 0);
            bytes[9] = 0;
            EXPECT_EQ(bytes, minimal);
        }
    }
    g_failWord = ~0u;
    EXPECT_EQ(g_writes, 0u) << "creating writes nothing before a save";
}

TEST_F(VexaVpdDevice, CreatedVpdIsSavedIntoItsRegionAndErasedAgain) {
    ASSERT_NO_FATAL_FAILURE(Fill(kFreeRegion, 8, 0xFFFF));
    const uint16_t after = Word(kFreeRegion + 7);
    ASSERT_EQ(_KorVexaCreateVpd(handle, kEmptyPointer, kFreeRegion, 14, vpd), (uint32_t)KOR_VPD_OK);
    KOR_VEXA_VPD_FIELD field = {};
    field.Kind = KOR_VPD_READ_ONLY_FIELD;
    memcpy(field.Keyword, "SN", 2);
    field.Length = 1;
    field.Value[0] = '7';
    EXPECT_EQ(_KorVexaCreateVpdField(vpd, &field), (uint32_t)KOR_VPD_NO_SPACE) << "14 bytes hold no field";

    // The aligned minimal VPD takes exactly the 14 bytes.
    ASSERT_EQ(_KorVexaSaveVpd(handle, vpd), (uint32_t)KOR_VPD_OK);
    EXPECT_FALSE(_KorVexaIsVpdModified(vpd));
    EXPECT_EQ(Word(kEmptyPointer), kFreeRegion) << "the pointer word now points at the VPD";
    EXPECT_EQ(Word(kFreeRegion + 7), after) << "nothing past the region";
    EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
    const std::vector<uint8_t> saved = Bytes(kFreeRegion, 7);
    EXPECT_EQ(SumThroughChecksum(saved), 0);
    KOR_VEXA_VPD* copy = static_cast<KOR_VEXA_VPD*>(KOR_ALLOCATE(sizeof(KOR_VEXA_VPD)));
    ASSERT_NE(copy, nullptr);
    const std::vector<uint16_t> words = Words(saved);
    EXPECT_EQ(_KorVexaLoadVpdFromBuffer(words.data(), (uint32_t)words.size(), copy), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(copy->UsedLength, 13);
    KOR_FREE(copy);

    // Erased: pointer 0, the used words erased, the checksum right; the region can take a
    // new VPD again.
    ASSERT_EQ(_KorVexaEraseVpd(vpd), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(Word(kEmptyPointer), 0);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(Word(kFreeRegion + i), 0xFFFF) << i;
    }
    EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
    EXPECT_EQ(vpd->EntryCount, 0);
    EXPECT_EQ(vpd->UsedLength, 0);
    EXPECT_EQ(_KorVexaCreateVpd(handle, kEmptyPointer, kFreeRegion, 14, vpd), (uint32_t)KOR_VPD_OK);
}

TEST_F(VexaVpdDevice, ErasingTheAdaptersVpdLeavesItBlank) {
    ASSERT_EQ(_KorVexaLoadVpd(handle, vpd), (uint32_t)KOR_VPD_OK);
    ASSERT_EQ(_KorVexaEraseVpd(vpd), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(KorValidateEepromChecksum(handle), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaLoadVpd(handle, vpd), (uint32_t)KOR_VPD_BLANK);
    uint8_t buffer[32] = {};
    uint16_t size = sizeof(buffer);
    EXPECT_EQ(_KorVexaReadVpdData(handle, buffer, &size, "SN", 1), KOR_HARDWARE_FAILURE);
}

TEST_F(VexaVpdDevice, AFailedEraseWriteIsRetriedThenReported) {
    ASSERT_EQ(_KorVexaLoadVpd(handle, vpd), (uint32_t)KOR_VPD_OK);
    const uint16_t used = vpd->UsedLength;
    SpyShadowRam();
    g_failWrites = true;
    EXPECT_EQ(_KorVexaEraseVpd(vpd), (uint32_t)KOR_VPD_EEPROM_WRITE);
    EXPECT_EQ(g_writes, 10u) << "the pointer word is tried ten times, nothing after it";
    EXPECT_EQ(vpd->UsedLength, used) << "a failed erase keeps the record";
    g_failWrites = false;
    ASSERT_EQ(_KorVexaLoadVpd(handle, vpd), (uint32_t)KOR_VPD_OK) << "the adapter's VPD is still there";
    EXPECT_EQ(_KorVexaEraseVpd(nullptr), (uint32_t)KOR_VPD_INTERNAL);
}

TEST_F(VexaVpdDevice, TheRawBufferFollowsEveryChange) {
    const std::vector<uint16_t> input = Words(Vpd(4, "A1B2"));
    ASSERT_EQ(_KorVexaLoadVpdFromBuffer(input.data(), (uint32_t)input.size(), vpd), (uint32_t)KOR_VPD_OK);
    const uint16_t* words = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(_KorVexaGetVpdBuffer(vpd, &words, &count), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(count, input.size());
    EXPECT_EQ(std::vector<uint16_t>(words, words + count), input);

    KOR_VEXA_VPD_FIELD field;
    ASSERT_EQ(_KorVexaFindVpdField(vpd, KOR_VPD_READ_ONLY_FIELD, "SN", &field), (uint32_t)KOR_VPD_OK);
    memcpy(field.Value, "A1B2C3D4", 8);
    field.Length = 8;
    ASSERT_EQ(_KorVexaModifyVpdField(vpd, &field), (uint32_t)KOR_VPD_OK);
    ASSERT_EQ(_KorVexaGetVpdBuffer(vpd, &words, &count), (uint32_t)KOR_VPD_OK);
    EXPECT_EQ(count, input.size() + 2);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back((uint8_t)words[i]);
        bytes.push_back((uint8_t)(words[i] >> 8));
    }
    bytes.resize(vpd->UsedLength);
    EXPECT_EQ(bytes, Vpd(4, "A1B2C3D4"));

    EXPECT_EQ(_KorVexaGetVpdBuffer(nullptr, &words, &count), (uint32_t)KOR_VPD_INTERNAL);
    EXPECT_EQ(_KorVexaGetVpdBuffer(vpd, nullptr, &count), (uint32_t)KOR_VPD_INTERNAL);
    EXPECT_EQ(_KorVexaGetVpdBuffer(vpd, &words, nullptr), (uint32_t)KOR_VPD_INTERNAL);
}

}  // namespace
