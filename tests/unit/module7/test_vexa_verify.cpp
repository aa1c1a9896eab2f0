// Verification of the flash against an image with the mismatch offset, module erase with its
// completion, the wait for a reset to complete and activation by an EMP reset, on virtual time
// against a fake firmware behind the CSR mailbox; and completion-event waits on the admin
// rings of a simulated adapter, which keep the events of other commands.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kor_os.h"
#include "private/vexa_i_flash_banks.h"
#include "private/vexa_i_security.h"
#include "private/vexa_i_verify.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_nvm.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_flash_fixture.h"

namespace {

using vexatest::VexaFlashTest;

constexpr uint32_t kImageSize = 0x80000;

// The device's flash as the module reads it through the slots: shadow RAM words of bank 0,
// modules at their active banks.
std::vector<uint8_t> gDeviceFlash;
KOR_STATUS DeviceShadowRam(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    *value = (uint16_t)(gDeviceFlash[2 * word] | (gDeviceFlash[2 * word + 1] << 8));
    return KOR_SUCCESS;
}
KOR_STATUS DeviceModule(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t offset, uint8_t* buffer,
                        uint32_t size) {
    uint32_t start = 0;
    const KOR_STATUS status = _KorVexaGetFlashModuleOffset(h, module, &start);
    if (status != KOR_SUCCESS || (uint64_t)start + offset + size > gDeviceFlash.size()) {
        return KOR_FLASH_READ_FAILED;
    }
    memcpy(buffer, &gDeviceFlash[start + offset], size);
    return KOR_SUCCESS;
}
KOR_STATUS AnySize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = (uint32_t)gDeviceFlash.size();
    return KOR_SUCCESS;
}
std::vector<uint32_t> gProgress;
void Progress(uint8_t percent) { gProgress.push_back(percent); }
uint32_t gOwnershipRequests = 0;
KOR_STATUS CountOwnership(KOR_ADAPTER_HANDLE, uint32_t) {
    ++gOwnershipRequests;
    return KOR_SUCCESS;
}
KOR_STATUS ReturnOwnership(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }

class VexaVerify : public VexaFlashTest {
protected:
    void SetUp() override {
        VexaFlashTest::SetUp();
        adapter->InitFlags = KOR_INIT_FLAG_FLASH | KOR_INIT_FLAG_EEPROM;
        adapter->Operations.ReadEeprom16 = DeviceShadowRam;
        adapter->Operations.ReadFlashModule = DeviceModule;
        adapter->Operations.GetFlashSize = AnySize;
        adapter->Operations.IsFlashModuleSupported = [](KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID m) {
            return _KorVexaIsFlashModuleSupported(h, m);
        };
        adapter->Operations.GetFlashModuleSize = _KorVexaGetFlashModuleSize;
        adapter->Operations.GetFlashModulePointerOffset = _KorVexaGetFlashModulePointerOffset;
        adapter->Operations.GetModuleFromComboImage = _KorVexaGetModuleFromComboImage;
        adapter->Operations.AcquireFlashOwnership = CountOwnership;
        adapter->Operations.ReleaseFlashOwnership = ReturnOwnership;
        gOwnershipRequests = 0;
        gProgress.clear();
        // Bank 0 valid; NVM at 0x10000, option ROM at 0x20000 (second bank active), netlist
        // at 0x40000, one 4 KB unit each.
        image.assign(kImageSize, 0);
        Put(0, 0x0048);
        Put(0x10000, 0x00FF);
        Put(2 * 0x42, 0x8010);
        Put(2 * 0x43, 1);
        Put(2 * 0x44, 0x8020);
        Put(2 * 0x45, 1);
        Put(2 * 0x46, 0x8040);
        Put(2 * 0x47, 1);
        for (uint32_t i = 0x10000; i < kImageSize; ++i)
            image[i] = (uint8_t)(i * 31 + 7);
        gDeviceFlash = image;
    }
    void Put(uint32_t byte, uint16_t value) {
        image[byte] = (uint8_t)value;
        image[byte + 1] = (uint8_t)(value >> 8);
    }
    std::vector<uint8_t> image;
};

// Modules are verified in increasing id order; the first difference names its module and its
// offset inside that module; progress goes up to 100 over the supported modules.
TEST_F(VexaVerify, VerifyNamesTheModuleAndTheMismatchOffset) {
    uint32_t failed = 0xFF;
    uint32_t mismatch = 0xFFFF;
    ASSERT_EQ(_KorVexaVerifyNvm(handle, image.data(), kImageSize, &failed, &mismatch, Progress), KOR_SUCCESS);
    EXPECT_EQ(gProgress, std::vector<uint32_t>({33, 66, 100}));
    struct Case {
        uint32_t byte;
        uint32_t module;
        uint32_t offset;
    };
    const Case cases[] = {{0x21000 + 0x123, 7, 0x123}, {0x40000 + 0xFFF, 13, 0xFFF}, {0x10000, 14, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        gDeviceFlash = image;
        gDeviceFlash[c.byte] ^= 0x5A;
        failed = 0xFF;
        mismatch = 0xFFFF;
        EXPECT_EQ(_KorVexaVerifyNvm(handle, image.data(), kImageSize, &failed, &mismatch, nullptr),
                  KOR_FLASH_IMAGE_BAD);
        EXPECT_EQ(failed, c.module);
        EXPECT_EQ(mismatch, c.offset);
    }
    // A difference in the inactive option ROM bank is not the module's.
    gDeviceFlash = image;
    gDeviceFlash[0x20000 + 5] ^= 1;
    EXPECT_EQ(_KorVexaVerifyNvm(handle, image.data(), kImageSize, &failed, &mismatch, nullptr), KOR_SUCCESS);
}

// Erase sends the module's type id and, with the tools queue in registers, ends with the
// command; module 0 and unknown modules send nothing; a refused erase is "could not be erased"
// and the ownership taken for it is given back either way.
TEST_F(VexaVerify, ModuleErase) {
    struct Case {
        uint32_t module;
        bool refuse;
        KOR_STATUS expected;
        uint16_t type;
    };
    const Case cases[] = {
        {KOR_VEXA_MODULE_NVM, false, KOR_SUCCESS, 0x42},
        {KOR_VEXA_MODULE_NETLIST, false, KOR_SUCCESS, 0x46},
        {KOR_VEXA_MODULE_OPTION_ROM, true, KOR_FLASH_ERASE_FAILED, 0x44},
        {KOR_VEXA_MODULE_SHADOW_RAM, false, KOR_SUCCESS, 0},
        {5, false, KOR_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        device.commands.clear();
        device.firmware = [&c](vexa_aq_desc& d, std::vector<uint8_t>&) {
            if (c.refuse && d.opcode == VEXA_AQC_NVM_ERASE) {
                d.retval = 5;
                d.flags |= VEXA_AQ_FLAG_ERR;
            }
        };
        EXPECT_EQ(_KorVexaEraseFlashModuleFpa(handle, c.module), c.expected);
        const vexa_aq_desc* erase = nullptr;
        for (const vexa_aq_desc& d : device.commands) {
            if (d.opcode == VEXA_AQC_NVM_ERASE)
                erase = &d;
        }
        if (c.type == 0) {
            EXPECT_TRUE(device.commands.empty());
            continue;
        }
        ASSERT_NE(erase, nullptr);
        EXPECT_EQ(vexa_desc_get16(erase, 20), c.type);
        EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
    }
    // Ownership the caller holds is neither taken again nor given back.
    context->FlashOwnershipHeld = 1;
    gOwnershipRequests = 0;
    EXPECT_EQ(_KorVexaEraseFlashModuleFpa(handle, KOR_VEXA_MODULE_NVM), KOR_SUCCESS);
    EXPECT_EQ(gOwnershipRequests, 0u);
}

// A reset is complete when the reset state clears and, with the tools queue in registers,
// the mechanism is enabled again; one that never completes fails after 61 polls and the
// settling time, about 40 seconds.
TEST_F(VexaVerify, ResetCompletionWait) {
    struct Case {
        uint32_t state;
        uint32_t enable;
        KOR_STATUS expected;
        uint64_t minimumMs;
        uint64_t maximumMs;
    };
    const Case cases[] = {
        {0x0, 0x1, KOR_SUCCESS, 10500, 10600},
        {0x1, 0x1, KOR_ADAPTER_RESET_FAILED, 40500, 40700},
        {0x0, 0x0, KOR_ADAPTER_RESET_FAILED, 40500, 40700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.enable);
        device.regs[VEXA_REG_RESET_STATE] = c.state;
        device.regs[VEXA_CSR_ENABLE] = c.enable;
        const uint64_t start = vexatest::g_virtualNs;
        EXPECT_EQ(_KorVexaWaitForResetCompletion(handle), c.expected);
        const uint64_t elapsedMs = (vexatest::g_virtualNs - start) / 1000000;
        EXPECT_GE(elapsedMs, c.minimumMs);
        EXPECT_LE(elapsedMs, c.maximumMs);
    }
}

// Activation by an EMP reset: refused without traffic when the firmware restricts resets and
// none is allowed, refused in recovery mode before the reset; after a completed reset no
// ownership is recorded any more.
TEST_F(VexaVerify, ActivationByEmpReset) {
    device.regs[VEXA_REG_RESET_STATE] = 0;
    device.regs[VEXA_CSR_ENABLE] = 1;
    context->Hw.dev_caps.common_cap.reset_restrict_support = 1;
    EXPECT_EQ(_KorVexaActivateNewFirmware(handle), KOR_EMPR_NOT_AVAILABLE);
    EXPECT_TRUE(device.commands.empty());

    context->EmprEnabled = 1;
    device.regs[VEXA_REG_FW_MODE] = 0x0B << 16;
    EXPECT_EQ(_KorVexaActivateNewFirmware(handle), KOR_FW_NOT_ACTIVATED_IN_RECOVERY);
    EXPECT_TRUE(device.commands.empty());
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0) << "ownership taken for it was given back";

    device.regs[VEXA_REG_FW_MODE] = 0;
    context->FlashOwnershipHeld = 1;
    adapter->FlashInfo.WriteOwnershipHeld = 1;
    ASSERT_EQ(_KorVexaActivateNewFirmware(handle), KOR_SUCCESS);
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].opcode, VEXA_AQC_NVM_UPDATE_EMPR);
    EXPECT_EQ(context->FlashOwnershipHeld, 0);
    EXPECT_EQ(context->EmprEnabled, 0);
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
    EXPECT_EQ(adapter->FlashInfo.ReadOwnershipHeld, 0);
}

// ---- Completion events on the admin rings of a simulated adapter ------------------------------

constexpr uint8_t kBus = 0xAE;

class VexaEventWaits : public vexatest::VexaHost {
protected:
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    void Open() {
        StartToolDriverHost({RingFunction(kBus, 0)});
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(kBus, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(context_->Hw.tools_q_in_csr, 0);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    }
    void PostActivation() {
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, VEXA_AQC_NVM_ACTIVATE);
        ASSERT_EQ(vexa_aq_send_cmd(&context_->Hw, &desc, nullptr, 0, nullptr), VEXA_SUCCESS);
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
};

// A wait for one command's completion that meets the events of another keeps them: a later
// wait for that command and the admin event reader still get them, oldest first.
TEST_F(VexaEventWaits, EventsOfAnotherCommandAreKept) {
    Open();
    PostActivation();
    PostActivation();
    // No security-revision event comes: the wait ends, having met the two activation events.
    EXPECT_EQ(_KorVexaWaitForCtrlSrevCompletion(handle_, nullptr, nullptr, nullptr), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(context_->EventBacklogCount, 2u);
    EXPECT_EQ(_KorVexaWaitForEventCompletion(handle_, VEXA_AQC_NVM_ACTIVATE), KOR_SUCCESS);
    EXPECT_EQ(context_->EventBacklogCount, 1u);
    vexa_aq_desc desc = {};
    uint32_t pending = 0xFF;
    EXPECT_EQ(_KorVexaReceiveControlQEvent(handle_, 1, &desc, sizeof(desc), nullptr, 0, &pending), KOR_SUCCESS);
    EXPECT_EQ(desc.opcode, VEXA_AQC_NVM_ACTIVATE);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(_KorVexaReceiveControlQEvent(handle_, 1, &desc, sizeof(desc), nullptr, 0, &pending),
              KOR_NO_RECEIVE_PENDING);
}

}  // namespace

namespace {

// ---- Minimum security revisions in the shadow RAM -----------------------------------------

std::map<uint32_t, uint16_t> gWords;        // shadow RAM words
std::map<uint32_t, uint32_t> gRevision;     // module -> security revision in its CSS header
std::map<uint32_t, uint32_t> gModuleUnits;  // module -> size in 4 KB units
uint32_t gChecksumUpdates = 0;

KOR_STATUS TlvOffset(KOR_ADAPTER_HANDLE, uint32_t type, uint32_t, uint32_t, uint32_t* offset) {
    *offset = type == 0x130 ? 0x301 : 0x311;
    return KOR_SUCCESS;
}
KOR_STATUS TlvSize(KOR_ADAPTER_HANDLE, uint32_t type, uint32_t, uint32_t, uint32_t* size) {
    *size = gWords[(type == 0x130 ? 0x301 : 0x311) - 1];
    return KOR_SUCCESS;
}
std::vector<uint32_t> gWordReadOffsets;  // where the buffer reads began
KOR_STATUS Words(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t count, uint16_t* words) {
    gWordReadOffsets.push_back(offset);
    for (uint32_t i = 0; i < count; ++i)
        words[i] = gWords[offset + i];
    return KOR_SUCCESS;
}
KOR_STATUS Word(KOR_ADAPTER_HANDLE, uint32_t offset, uint16_t* word) {
    if (offset == 0x45 || offset == 0x47) {
        *word = (uint16_t)gModuleUnits[offset == 0x45 ? 7 : 13];
    } else {
        *word = gWords[offset];
    }
    return KOR_SUCCESS;
}
KOR_STATUS Module(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t offset, uint8_t* buffer, uint32_t size) {
    const uint32_t expected = module == 14 ? 40 : gModuleUnits[module] * 4096 - _KorVexaCssHeaderSize(h) + 40;
    if (offset != expected || size != 4) {
        return KOR_FLASH_READ_FAILED;
    }
    vexa_put_le32(buffer, gRevision[module]);
    return KOR_SUCCESS;
}
KOR_STATUS EepromWords(KOR_ADAPTER_HANDLE, uint32_t* words) {
    *words = 0x8000;
    return KOR_SUCCESS;
}
KOR_STATUS Checksum(KOR_ADAPTER_HANDLE) {
    ++gChecksumUpdates;
    return KOR_SUCCESS;
}

class VexaMinSrev : public VexaFlashTest {
protected:
    void SetUp() override {
        VexaFlashTest::SetUp();
        adapter->Operations.GetTlvOffset = TlvOffset;
        adapter->Operations.GetTlvSize = TlvSize;
        adapter->Operations.ReadEepromBuffer16 = Words;
        adapter->Operations.ReadEeprom16 = Word;
        adapter->Operations.ReadFlashModule = Module;
        adapter->Operations.GetEepromSize = EepromWords;
        adapter->Operations.UpdateEepromChecksum = Checksum;
        adapter->Operations.IsFlashModuleSupported = [](KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID m) {
            return _KorVexaIsFlashModuleSupported(h, m);
        };
        adapter->Operations.AcquireFlashOwnership = CountOwnership;
        adapter->Operations.ReleaseFlashOwnership = ReturnOwnership;
        // PFA at word 0x300 of 0x40 words; TLV 0x130 (5 words) and 0x146 (3 words) inside it.
        gWords = {{0x40, 0x300}, {0x300, 0x40}};
        gWords[0x301 - 1] = 5;  // length word before the data of 0x130
        gWords[0x311 - 1] = 3;  // length word before the data of 0x146
        for (uint32_t w : {0x301u, 0x302u, 0x303u, 0x304u, 0x305u, 0x311u, 0x312u, 0x313u})
            gWords[w] = 0;
        gWords[0x302] = 4;  // NVM minimum 4
        gWords[0x304] = 6;  // option ROM minimum 6
        gWords[0x312] = 9;  // netlist minimum 9
        gRevision = {{14, 4}, {7, 5}, {13, 8}};
        gModuleUnits = {{7, 2}, {13, 1}};
        gChecksumUpdates = 0;
        gWordReadOffsets.clear();
    }
    std::vector<const vexa_aq_desc*> Updates() const {
        std::vector<const vexa_aq_desc*> updates;
        for (const vexa_aq_desc& d : device.commands) {
            if (d.opcode == VEXA_AQC_NVM_UPDATE)
                updates.push_back(&d);
        }
        return updates;
    }
};

// A revision equal to the TLV's value is written again (not below); one below it is not;
// nothing raised ends with "won't be updated" and no write.
TEST_F(VexaMinSrev, RaisesOnlyRevisionsNotBelowTheTlv) {
    ASSERT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x4000 | 0x80), KOR_SUCCESS);
    const auto updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(vexa_desc_get16(updates[0], 20), 0x130);
    EXPECT_EQ(vexa_desc_get16(updates[0], 16), 2);
    EXPECT_EQ(vexa_desc_get16(updates[0], 22), 10);
    EXPECT_EQ(vexa_desc_get8(updates[0], 19), 0x40);
    const std::vector<uint8_t>& data = device.buffers.back();
    ASSERT_GE(data.size(), 10u);
    EXPECT_EQ(vexa_le16(&data[0]), 0x1) << "NVM valid, option ROM (5 < 6) not";
    EXPECT_EQ(vexa_le32(&data[2]), 4u);
    EXPECT_EQ(gChecksumUpdates, 1u);

    device.commands.clear();
    EXPECT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x2000), KOR_MIN_SEC_REV_NOT_UPDATED);
    EXPECT_TRUE(Updates().empty());
    EXPECT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x1000), KOR_INVALID_PARAMETER);
}

// The netlist TLV is written only with netlist authentication; a module too small for its CSS
// header has no revision to read, and nothing is read before its start.
TEST_F(VexaMinSrev, NetlistNeedsAuthenticationAndModulesMustHoldTheirHeader) {
    gRevision[13] = 9;
    EXPECT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x2000), KOR_MIN_SEC_REV_NOT_UPDATED);
    EXPECT_TRUE(Updates().empty());
    context->Hw.dev_caps.common_cap.netlist_auth = 1;
    ASSERT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x2000), KOR_SUCCESS);
    ASSERT_EQ(Updates().size(), 1u);
    EXPECT_EQ(vexa_desc_get16(Updates()[0], 20), 0x146);

    device.commands.clear();
    gModuleUnits[7] = 0;
    EXPECT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x80), KOR_FLASH_IMAGE_BAD);
    EXPECT_TRUE(Updates().empty());
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
}

// The netlist TLV is measured against the device's PFA before a word of it is read: a length
// past the PFA, a PFA that is not set or has no sane length, and a TLV too short to hold the
// revision end the step without reading the TLV or writing anything.
TEST_F(VexaMinSrev, TheNetlistTlvIsCheckedAgainstThePfaBeforeItIsRead) {
    context->Hw.dev_caps.common_cap.netlist_auth = 1;
    gRevision[13] = 9;
    const struct {
        const char* what;
        uint32_t word;
        uint16_t value;
        KOR_STATUS expected;
    } cases[] = {
        {"a TLV longer than the PFA", 0x310, 0x41, KOR_EEPROM_IMAGE_BAD},
        {"a TLV length of all ones", 0x310, 0xFFFF, KOR_EEPROM_IMAGE_BAD},
        {"a TLV too short for the revision", 0x310, 2, KOR_MIN_SEC_REV_NOT_UPDATED},
        {"no PFA pointer", 0x40, 0, KOR_EEPROM_IMAGE_BAD},
        {"a PFA pointer of all ones", 0x40, 0xFFFF, KOR_EEPROM_IMAGE_BAD},
        {"a PFA length of all ones", 0x300, 0xFFFF, KOR_EEPROM_IMAGE_BAD},
        {"a PFA longer than the shadow RAM", 0x300, 0x8001, KOR_EEPROM_IMAGE_BAD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint16_t kept = gWords[c.word];
        gWords[c.word] = c.value;
        gWordReadOffsets.clear();
        device.commands.clear();
        EXPECT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x2000), c.expected);
        EXPECT_TRUE(gWordReadOffsets.empty()) << "read at word 0x" << std::hex << gWordReadOffsets.front();
        EXPECT_TRUE(Updates().empty());
        EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
        gWords[c.word] = kept;
    }
    // The same TLV inside its PFA is read once and written.
    gWordReadOffsets.clear();
    ASSERT_EQ(_KorVexaUpdateMinimalSecurityRevision(handle, 0x2000), KOR_SUCCESS);
    EXPECT_EQ(gWordReadOffsets, std::vector<uint32_t>{0x311});
    EXPECT_EQ(Updates().size(), 1u);
}

}  // namespace
