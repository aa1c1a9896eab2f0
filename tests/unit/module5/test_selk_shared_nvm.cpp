// NVM pieces of the 40-gigabit shared code: NVM set-up and blank mode, the NVM resource
// (refusal, busy owner, the 18-second limit on a wrapping device timer, the variant with a
// wait of its own, release retries), the
// shadow-RAM word read on the SRCTL path and on the admin path with their range checks, module
// data through a pointer word, and the part-number string with its faults.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_selk_shared_fixture.h"

namespace {

using namespace selktest;

class SelkNvm : public SelkShared {
protected:
    void SetUp() override {
        SelkShared::SetUp();
        ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
        device.commands.clear();
        device.resourceRequests = 0;
        device.resourceReleases = 0;
    }
    size_t Count(uint16_t opcode) const {
        size_t n = 0;
        for (const auto& d : device.commands) {
            n += d.opcode == opcode ? 1 : 0;
        }
        return n;
    }
};

// The shadow RAM size follows bits 7:5 of the size register; a flash not in normal mode is
// blank mode (-59), in which taking and giving back the resource send nothing.
TEST_F(SelkNvm, InitAndBlankMode) {
    for (uint32_t n = 0; n < 8; ++n) {
        device.regs[SELK_REG_NVM_SIZE] = 0xFFFFFF00 | (n << 5) | 0x1F;
        EXPECT_EQ(selk_init_nvm(&hw), SELK_SUCCESS);
        EXPECT_EQ(hw.nvm.sr_size, 512u << n);
        EXPECT_FALSE(hw.nvm.blank_nvm_mode);
    }
    device.regs[SELK_REG_FLASH_CTL] = 0;
    EXPECT_EQ(selk_init_nvm(&hw), SELK_ERR_NVM_BLANK_MODE);
    EXPECT_TRUE(hw.nvm.blank_nvm_mode);
    EXPECT_EQ(selk_acquire_nvm(&hw, SELK_RESOURCE_WRITE), SELK_SUCCESS);
    selk_release_nvm(&hw);
    EXPECT_TRUE(device.commands.empty());
}

// The resource: granted at once; refused (10) by the firmware -> released and asked once more;
// held by another agent (12 with its remaining time) -> asked again every 10 ms until free;
// still held after 18 s on the device timer -> the firmware's status. The timer wraps at 32
// bits without ending the wait early.
TEST_F(SelkNvm, AcquireResource) {
    struct Case {
        const char* name;
        std::vector<uint16_t> answers;  // firmware codes of successive requests (then 0)
        uint32_t ownerLeftMs;           // remaining time reported with 12
        selk_status expected;
        size_t requests;
        size_t releases;
    } cases[] = {
        {"granted", {0}, 0, SELK_SUCCESS, 1, 0},
        {"refused then granted", {10, 0}, 0, SELK_SUCCESS, 2, 1},
        {"refused twice", {10, 10}, 0, SELK_ERR_ACCESS_REFUSED, 2, 1},
        {"busy three times", {12, 12, 12, 0}, 500, SELK_SUCCESS, 4, 0},
        {"busy without time left", {12}, 0, SELK_ERR_NOT_READY, 1, 0},
        {"other failure", {1}, 0, SELK_ERR_AQ_ERROR, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.commands.clear();
        size_t next = 0;
        device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
            if (d.opcode == SELK_AQC_REQUEST_RESOURCE) {
                const uint16_t code = next < c.answers.size() ? c.answers[next] : 0;
                ++next;
                d.retval = code;
                selk_desc_put32(&d, 20, code == 12 ? c.ownerLeftMs : 3000);
                EXPECT_EQ(selk_desc_get16(&d, 18), SELK_RESOURCE_WRITE);
                return true;
            }
            return device.DefaultAnswer(d, data);
        };
        EXPECT_EQ(selk_acquire_nvm(&hw, SELK_RESOURCE_WRITE), c.expected);
        EXPECT_EQ(Count(SELK_AQC_REQUEST_RESOURCE), c.requests);
        EXPECT_EQ(Count(SELK_AQC_RELEASE_RESOURCE), c.releases);
    }
}

// An owner that never lets go is waited for 18 s of device time, measured across a wrap of the
// 32-bit timer, then the busy status is returned.
TEST_F(SelkNvm, AcquireGivesUpAfterEighteenSeconds) {
    uint32_t timer = 0xFFFFFFFF - 5000000;  // wraps after 5 s
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == SELK_AQC_REQUEST_RESOURCE) {
            d.retval = SELK_FW_RC_BUSY;
            selk_desc_put32(&d, 20, 60000);
            timer += 10000;  // 10 ms of device time per request
            device.forcedReads[SELK_REG_DEVICE_TIMER] = timer;
            return true;
        }
        return device.DefaultAnswer(d, data);
    };
    device.forcedReads[SELK_REG_DEVICE_TIMER] = timer;
    uint64_t timeout = 0;
    EXPECT_EQ(selk_aq_request_resource(&hw, 1, 1, 0, &timeout, nullptr), SELK_ERR_NOT_READY);
    EXPECT_EQ(timeout, 60000u) << "the owner's remaining time";
    device.commands.clear();
    EXPECT_EQ(selk_acquire_nvm(&hw, SELK_RESOURCE_READ), SELK_ERR_NOT_READY);
    // 18 s in 10 ms steps: about 1800 requests, not ended early by the wrap.
    EXPECT_GE(Count(SELK_AQC_REQUEST_RESOURCE), 1799u);
    EXPECT_LE(Count(SELK_AQC_REQUEST_RESOURCE), 1805u);
}

// The variant with a wait of its own: a refusal is returned at once (no release, no second
// request), a busy owner is waited for at most the wait given, in 10 ms steps of device time.
TEST_F(SelkNvm, AcquireWithItsOwnWait) {
    struct Case {
        const char* name;
        std::vector<uint16_t> answers;  // firmware codes of successive requests (then busy)
        uint32_t waitMs;
        selk_status expected;
        size_t requests;
    } cases[] = {
        {"granted", {0}, 100, SELK_SUCCESS, 1},
        {"refused", {10}, 100, SELK_ERR_ACCESS_REFUSED, 1},
        {"busy then granted", {12, 12, 0}, 100, SELK_SUCCESS, 3},
        {"busy past the wait", {}, 100, SELK_ERR_NOT_READY, 12},
        {"no wait", {}, 0, SELK_ERR_NOT_READY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.commands.clear();
        size_t next = 0;
        uint32_t timer = 0x1000;
        device.forcedReads[SELK_REG_DEVICE_TIMER] = timer;
        device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
            if (d.opcode == SELK_AQC_REQUEST_RESOURCE) {
                const uint16_t code = next < c.answers.size() ? c.answers[next] : SELK_FW_RC_BUSY;
                ++next;
                d.retval = code;
                selk_desc_put32(&d, 20, code == SELK_FW_RC_BUSY ? 60000 : 3000);
                timer += 10000;  // 10 ms of device time per request
                device.forcedReads[SELK_REG_DEVICE_TIMER] = timer;
                return true;
            }
            return device.DefaultAnswer(d, data);
        };
        EXPECT_EQ(selk_acquire_nvm_ex(&hw, SELK_RESOURCE_READ, c.waitMs), c.expected);
        EXPECT_EQ(Count(SELK_AQC_REQUEST_RESOURCE), c.requests);
        EXPECT_EQ(Count(SELK_AQC_RELEASE_RESOURCE), 0u);
    }
}

// A release that times out is sent again 1 ms later until it is answered.
TEST_F(SelkNvm, ReleaseRetriesOnTimeout) {
    int unanswered = 2;
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == SELK_AQC_RELEASE_RESOURCE && unanswered > 0) {
            --unanswered;
            return false;
        }
        return device.DefaultAnswer(d, data);
    };
    const uint64_t before = ElapsedMs();
    selk_release_nvm(&hw);
    EXPECT_EQ(unanswered, 0);
    EXPECT_GE(Count(SELK_AQC_RELEASE_RESOURCE), 3u);
    EXPECT_GE(ElapsedMs() - before, 1000u) << "two send time-outs";
    // The ring goes on working afterwards.
    uint16_t major = 0;
    EXPECT_EQ(selk_aq_get_firmware_version(&hw, &major, nullptr, nullptr, nullptr, nullptr, nullptr), SELK_SUCCESS);
    EXPECT_EQ(major, 7);
}

// The SRCTL path: a word beyond the shadow RAM is refused (-5) without touching the registers;
// a done bit that never comes gives -37; otherwise the word is bits 31:16 of the data register.
TEST_F(SelkNvm, WordReadBySrctl) {
    device.sr[0x123] = 0xBEEF;
    uint16_t word = 0;
    EXPECT_EQ(selk_read_nvm_word_srctl(&hw, 0x123, &word), SELK_SUCCESS);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(device.regs[GLNVM_SRCTL], (0x123u << 14) | SELK_SRCTL_START);

    hw.nvm.sr_size = 0x100;
    const size_t writes = device.writes.size();
    EXPECT_EQ(selk_read_nvm_word_srctl(&hw, 0x100, &word), SELK_ERR_PARAM);
    EXPECT_EQ(selk_read_nvm_word_srctl(&hw, 0xFF, &word), SELK_SUCCESS);
    device.srctlStuck = true;
    const uint64_t before = ElapsedMs();
    EXPECT_EQ(selk_read_nvm_word_srctl(&hw, 0x10, &word), SELK_ERR_TIMEOUT);
    EXPECT_GE(ElapsedMs() - before, 500u) << "100000 polls 5 us apart";
    EXPECT_EQ(device.writes.size(), writes + 1) << "only the read in range started";
    EXPECT_TRUE(device.commands.empty());
}

// The admin path: word offset x 2 as the byte offset, one word, module 0, last command; range,
// size and sector checks refuse before sending. Capability bit 0 picks the path.
TEST_F(SelkNvm, WordReadByAdminCommandAndPathChoice) {
    device.sr[0x2D] = 0x1357;
    uint16_t word = 0;
    EXPECT_EQ(selk_read_nvm_word_aq(&hw, 0x2D, &word), SELK_SUCCESS);
    EXPECT_EQ(word, 0x1357);
    ASSERT_EQ(device.commands.size(), 1u);
    const selk_aq_desc& d = device.commands[0];
    EXPECT_EQ(d.opcode, SELK_AQC_NVM_READ);
    EXPECT_EQ(selk_desc_get32(&d, 20), 0x5Au);
    EXPECT_EQ(selk_desc_get16(&d, 18), 2);
    EXPECT_EQ(selk_desc_get8(&d, 16), 1);
    EXPECT_EQ(selk_desc_get8(&d, 17), 0);

    struct Case {
        uint32_t offset;
        uint16_t words;
        selk_status expected;
    } cases[] = {
        {0, 2048, SELK_SUCCESS},   {2048, 2048, SELK_SUCCESS}, {0, 2049, SELK_ERR_NVM},   {2047, 2, SELK_ERR_NVM},
        {0x7FFF, 1, SELK_SUCCESS}, {0x7FFF, 2, SELK_ERR_NVM},  {0x8000, 1, SELK_ERR_NVM}, {100, 0, SELK_ERR_NVM},
    };
    std::vector<uint8_t> buffer(4096);
    for (const Case& c : cases) {
        device.commands.clear();
        EXPECT_EQ(selk_read_nvm_aq(&hw, 0, c.offset, c.words, buffer.data(), true), c.expected)
            << c.offset << "+" << c.words;
        EXPECT_EQ(device.commands.size(), c.expected == SELK_SUCCESS ? 1u : 0u);
    }

    device.sr[0x40] = 0x2468;
    device.commands.clear();
    hw.flags = 0;
    EXPECT_EQ(selk_read_nvm_word(&hw, 0x40, &word), SELK_SUCCESS);
    EXPECT_EQ(word, 0x2468);
    EXPECT_TRUE(device.commands.empty()) << "SRCTL path";
    hw.flags = SELK_HW_FLAG_NVM_BY_AQ;
    word = 0;
    EXPECT_EQ(__selk_read_nvm_word(&hw, 0x40, &word), SELK_SUCCESS);
    EXPECT_EQ(word, 0x2468);
    EXPECT_EQ(device.commands.size(), 1u) << "admin path";
    // The entry that takes no lock reads the same word the same way.
    word = 0;
    EXPECT_EQ(selk_read_nvm_word_nolock(&hw, 0x40, &word), SELK_SUCCESS);
    EXPECT_EQ(word, 0x2468);
    EXPECT_EQ(device.commands.size(), 2u);
}

// Module data through a pointer word: the module's word at the module offset says how far its
// data lies beyond it. A pointer word that cannot be read, an unset or sector-counted pointer,
// an unreadable length word and an unreadable buffer each end the read with their status.
TEST_F(SelkNvm, ModuleDataThroughAPointerWord) {
    hw.flags = 0;  // the SRCTL path, whose range check makes a read fail
    hw.nvm.sr_size = 0x1000;
    device.sr[0x40] = 0x200;      // the module
    device.sr[0x200 + 1] = 0x10;  // its word at module offset 1: the data 0x10 further on
    for (uint16_t i = 0; i < 3; ++i) {
        device.sr[0x200 + 1 + 0x10 + 2 + i] = (uint16_t)(0xA000 + i);
    }
    std::vector<uint16_t> data(3, 0);
    ASSERT_EQ(selk_read_nvm_module_data(&hw, 0x40, 1, 2, 3, data.data()), SELK_SUCCESS);
    EXPECT_EQ(data, (std::vector<uint16_t>{0xA000, 0xA001, 0xA002}));
    // Pointer word 0: the module starts at word 0.
    device.sr[1] = 0x300;
    device.sr[1 + 0x300 + 4] = 0xBEEF;
    ASSERT_EQ(selk_read_nvm_module_data(&hw, 0, 1, 4, 1, data.data()), SELK_SUCCESS);
    EXPECT_EQ(data[0], 0xBEEF);

    uint16_t count = 2;
    const selk_status beyond = selk_read_nvm_buffer(&hw, 0xFFF, &count, data.data());
    ASSERT_NE(beyond, SELK_SUCCESS);
    struct Case {
        const char* name;
        uint8_t pointerWord;
        uint16_t pointer;
        uint16_t length;
        selk_status expected;
    } cases[] = {
        {"unreadable pointer word", 0x50, 0x200, 0x10, SELK_ERR_NVM},
        {"unset pointer", 0x40, 0x7FFF, 0x10, SELK_ERR_BAD_PTR},
        {"erased pointer", 0x40, 0xFFFF, 0x10, SELK_ERR_BAD_PTR},
        {"sector pointer", 0x40, 0x8002, 0x10, SELK_ERR_PARAM},
        {"unreadable length word", 0x40, 0x1000, 0x10, SELK_ERR_NVM},
        {"unreadable data", 0x40, 0x200, 0xFFF - 0x200 - 1 - 2, beyond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hw.nvm.sr_size = c.pointerWord == 0x50 ? 0x50 : 0x1000;
        device.sr[0x40] = c.pointer;
        device.sr[0x200 + 1] = c.length;
        EXPECT_EQ(selk_read_nvm_module_data(&hw, c.pointerWord, 1, 2, 2, data.data()), c.expected);
    }
}

// The part-number string, two characters a word, high byte first; its faults never write
// outside the buffer.
TEST_F(SelkNvm, PartNumberString) {
    auto Block = [&](uint16_t flags, uint16_t pointer, std::vector<uint16_t> block) {
        device.sr[0x15] = flags;
        device.sr[0x16] = pointer;
        for (size_t i = 0; i < block.size(); ++i) {
            device.sr[pointer + i] = block[i];
        }
    };
    struct Case {
        const char* name;
        uint16_t flags;
        std::vector<uint16_t> block;  // at word 0x200: length, then characters
        uint32_t size;
        selk_status expected;
        const char* text;
    } cases[] = {
        {"normal", 0xFAFA, {4, 0x4731, 0x3233, 0x2D30}, 7, SELK_SUCCESS, "G123-0"},
        {"length 1 is empty", 0xFAFA, {1}, 1, SELK_SUCCESS, ""},
        {"length 0 refused", 0xFAFA, {0}, 16, SELK_ERR_PARAM, nullptr},
        {"buffer one short", 0xFAFA, {4, 0x4731, 0x3233, 0x2D30}, 6, SELK_ERR_PARAM, nullptr},
        {"no block", 0xFFFF, {4, 0x4731}, 16, SELK_ERR_NVM, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block(c.flags, 0x200, c.block);
        std::vector<uint8_t> guarded(c.size + 2, 0xCC);  // one guard byte each side
        EXPECT_EQ(selk_read_pba_string(&hw, guarded.data() + 1, c.size), c.expected);
        EXPECT_EQ(guarded.front(), 0xCC);
        EXPECT_EQ(guarded.back(), 0xCC);
        if (c.text != nullptr) {
            EXPECT_STREQ(reinterpret_cast<const char*>(guarded.data() + 1), c.text);
        } else {
            for (uint32_t i = 1; i <= c.size; ++i) {
                EXPECT_EQ(guarded[i], 0xCC) << "nothing written on a refusal";
            }
        }
    }
    // A failing word read inside the block is passed on.
    Block(0xFAFA, 0x7FFE, {3});
    uint8_t text[16] = {};
    EXPECT_EQ(selk_read_pba_string(&hw, text, sizeof(text)), SELK_ERR_PARAM);
}

}  // namespace
