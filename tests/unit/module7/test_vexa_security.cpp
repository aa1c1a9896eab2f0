// Capabilities, key revocation, fuses, SPDM and security revisions against a fake firmware
// behind the CSR mailbox, on virtual time: argument sizes refused before any traffic, the
// commands' fields, the capability lookup across the two lists, pending-update bits, and the
// minimal-SREV raise and fuse move by what the firmware reports.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "private/vexa_i_security.h"
#include "private/vexa_i_verify.h"
#include "shared/vexa_security.h"
#include "test_vexa_flash_fixture.h"

namespace {

using vexatest::VexaFlashTest;

// SREV state per module selector: (minimal, current, kept in NVM).
struct Srev {
    uint32_t minimal;
    uint32_t current;
    bool inNvm;
};

class VexaSecurity : public VexaFlashTest {
protected:
    void SetUp() override {
        VexaFlashTest::SetUp();
        adapter->MacType = KOR_MAC_TYPE_VEXA_VQF;
        context->Hw.mac_type = VEXA_MAC_3;
        device.firmware = [this](vexa_aq_desc& d, std::vector<uint8_t>& data) { Answer(d, data); };
    }
    void Answer(vexa_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == failOpcode) {
            d.retval = 5;
            d.flags |= VEXA_AQ_FLAG_ERR;
            return;
        }
        if (d.opcode == VEXA_AQC_MANAGE_SREV) {
            const uint8_t flags = vexa_desc_get8(&d, 16);
            Srev& s = srev[flags & 0x18];
            if ((flags & 0x3) == VEXA_SREV_OP_RAISE_TO_CURRENT)
                s.minimal = s.current;
            vexa_desc_put8(&d, 16, (uint8_t)(flags | (s.inNvm ? VEXA_SREV_KEPT_IN_NVM : 0)));
            vexa_desc_put32(&d, 20, s.minimal);
            vexa_desc_put32(&d, 24, s.current);
        } else if (d.opcode == VEXA_AQC_READ_FUSES) {
            vexa_desc_put8(&d, 20, fuseFlags);
            vexa_desc_put16(&d, 22, 0xBEEF);
        } else if (d.opcode == 0x000A || d.opcode == 0x000B) {
            const auto& list = d.opcode == 0x000B ? deviceCaps : functionCaps;
            for (size_t i = 0; i < list.size(); ++i) {
                vexa_put_le16(&data[32 * i], list[i].first);
                vexa_put_le32(&data[32 * i + 4], list[i].second);
            }
            vexa_desc_put32(&d, 20, (uint32_t)list.size());
        }
    }
    // The SREV commands sent, as their flags bytes.
    std::vector<uint8_t> SrevFlags() const {
        std::vector<uint8_t> flags;
        for (const vexa_aq_desc& d : device.commands) {
            if (d.opcode == VEXA_AQC_MANAGE_SREV)
                flags.push_back(vexa_desc_get8(&d, 16));
        }
        return flags;
    }

    std::map<uint8_t, Srev> srev;
    uint8_t fuseFlags = 0;
    uint16_t failOpcode = 0xFFFF;
    std::vector<std::pair<uint16_t, uint32_t>> deviceCaps;
    std::vector<std::pair<uint16_t, uint32_t>> functionCaps;
};

// Wrong argument sizes are refused with 1 before any command reaches the firmware.
TEST_F(VexaSecurity, WrongArgumentSizesAreRefusedBeforeAnyTraffic) {
    std::vector<uint8_t> buffer(4096, 0);
    uint32_t value = 0;
    uint32_t capSize = 31;
    uint32_t urlLength = 0;
    struct Case {
        const char* what;
        std::function<KOR_STATUS()> call;
    };
    const Case cases[] = {
        {"9 fuse bits in 1 byte", [&] { return _KorVexaProgramFuseBits(handle, 0x10, 9, buffer.data(), 1); }},
        {"0 fuse bits", [&] { return _KorVexaProgramFuseBits(handle, 0x10, 0, buffer.data(), 0); }},
        {"513 fuse bits", [&] { return _KorVexaProgramFuseBits(handle, 0x10, 513, buffer.data(), 65); }},
        {"8 fuse bits in 2 bytes", [&] { return _KorVexaProgramFuseBits(handle, 0x10, 8, buffer.data(), 2); }},
        {"fuse read of 0 bytes", [&] { return _KorVexaReadFuseBits(handle, 0x10, &value, buffer.data(), 0); }},
        {"OEM revocation of 3475 bytes", [&] { return _KorVexaRevokeOemRotKeys(handle, buffer.data(), 3475); }},
        {"OEM revocation of 3477 bytes", [&] { return _KorVexaRevokeOemRotKeys(handle, buffer.data(), 3477); }},
        {"capability of 31 bytes", [&] { return _KorVexaGetDeviceCapability(handle, 5, buffer.data(), &capSize); }},
        {"URL buffer of 0 bytes", [&] { return _KorVexaGetSpdmUrl(handle, (char*)buffer.data(), &urlLength); }},
        {"certificate slot 4", [&] { return _KorVexaProgramSpdmCert(handle, buffer.data(), 16, 4); }},
        {"certificate of 4097 bytes", [&] { return _KorVexaProgramSpdmCert(handle, buffer.data(), 4097, 0); }},
        {"SREV bits 0x80|0x1000", [&] { return _KorVexaUpdateMinimalSecurityRevisionAq(handle, 0x80 | 0x1000); }},
        {"SREV bits 0", [&] { return _KorVexaUpdateMinimalSecurityRevisionAq(handle, 0); }},
        {"SREV of module 1", [&] { return _KorVexaGetSecurityRevisionInfo(handle, 1, nullptr, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.commands.clear();
        EXPECT_EQ(c.call(), KOR_INVALID_PARAMETER);
        EXPECT_TRUE(device.commands.empty());
    }
}

// Fuse commands carry the address and the end-of-manufacturing flag; the answer's value and
// flag come back to the caller.
TEST_F(VexaSecurity, FuseCommands) {
    uint8_t buffer[2] = {0x12, 0x01};
    uint32_t value = 0;
    ASSERT_EQ(_KorVexaReadFuseBits(handle, 0x2345, &value, buffer, sizeof(buffer)), KOR_SUCCESS);
    EXPECT_EQ(value, 0xBEEFu);
    buffer[0] = 0x12;  // the read filled the buffer with the fuses' bytes
    buffer[1] = 0x01;
    ASSERT_EQ(_KorVexaProgramFuseBits(handle, 0x2345, 9, buffer, 2), KOR_SUCCESS);
    const vexa_aq_desc& program = device.commands.back();
    EXPECT_EQ(program.opcode, VEXA_AQC_PROGRAM_FUSES);
    EXPECT_EQ(vexa_desc_get32(&program, 16), 0x2345u);
    EXPECT_EQ(vexa_desc_get8(&program, 20), 0);
    EXPECT_EQ(device.buffers.back(), std::vector<uint8_t>({0x12, 0x01}));

    for (uint8_t flags : {0x0, 0x1, 0x3}) {
        fuseFlags = flags;
        bool done = !(flags & 1);
        ASSERT_EQ(_KorVexaIsFuseEomDone(handle, &done), KOR_SUCCESS);
        EXPECT_EQ(done, (flags & 1) != 0);
        EXPECT_EQ(vexa_desc_get32(&device.commands.back(), 16), 0x1001u);
    }
    ASSERT_EQ(_KorVexaPerformFuseEom(handle), KOR_SUCCESS);
    EXPECT_EQ(vexa_desc_get32(&device.commands.back(), 16), 0u);
    EXPECT_EQ(vexa_desc_get8(&device.commands.back(), 20), 1);
    failOpcode = VEXA_AQC_PROGRAM_FUSES;
    EXPECT_EQ(_KorVexaPerformFuseEom(handle), KOR_AQ_COMMAND_FAILED);
}

// The OEM revocation writes the whole structure, waits on the NVM lock, then applies the
// 38-byte record at offset 3436.
TEST_F(VexaSecurity, OemKeyRevocationSequence) {
    std::vector<uint8_t> structure(3476);
    for (size_t i = 0; i < structure.size(); ++i)
        structure[i] = (uint8_t)i;
    ASSERT_EQ(_KorVexaRevokeOemRotKeys(handle, structure.data(), (uint32_t)structure.size()), KOR_SUCCESS);
    std::vector<uint16_t> opcodes;
    for (const vexa_aq_desc& d : device.commands)
        opcodes.push_back(d.opcode);
    EXPECT_EQ(opcodes, std::vector<uint16_t>({0x000E, 0x0008, 0x0009, 0x000F}));
    EXPECT_EQ(device.buffers[0], structure);
    EXPECT_EQ(vexa_desc_get8(&device.commands[3], 16), 7);
    EXPECT_EQ(device.buffers[3], std::vector<uint8_t>(structure.begin() + 3436, structure.begin() + 3474));

    device.commands.clear();
    failOpcode = 0x000E;
    EXPECT_EQ(_KorVexaRevokeOemRotKeys(handle, structure.data(), (uint32_t)structure.size()), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(device.commands.size(), 1u) << "nothing applied after a failed write";
}

// A capability listed only by the function list is found after the device list was searched;
// an id in neither list is "status not set".
TEST_F(VexaSecurity, CapabilityLookupAcrossTheTwoLists) {
    deviceCaps = {{0x0001, 1}, {0x0046, 2}};
    functionCaps = {{0x0012, 3}, {0x0080, 0x20}};
    uint8_t element[32] = {};
    uint32_t size = 32;
    ASSERT_EQ(_KorVexaGetDeviceCapability(handle, 0x0080, element, &size), KOR_SUCCESS);
    EXPECT_EQ(vexa_le16(element), 0x0080);
    EXPECT_EQ(vexa_le32(element + 4), 0x20u);
    ASSERT_EQ(device.commands.size(), 2u);
    EXPECT_EQ(device.commands[0].opcode, 0x000B);
    EXPECT_EQ(device.commands[1].opcode, 0x000A);
    device.commands.clear();
    ASSERT_EQ(_KorVexaGetDeviceCapability(handle, 0x0046, element, &size), KOR_SUCCESS);
    EXPECT_EQ(device.commands.size(), 1u) << "found in the device list";
    EXPECT_EQ(_KorVexaGetDeviceCapability(handle, 0x0099, element, &size), KOR_STATUS_NOT_SET);
    failOpcode = 0x000B;
    EXPECT_EQ(_KorVexaGetDeviceCapability(handle, 0x0080, element, &size), KOR_AQ_COMMAND_FAILED);
}

// Pending updates are OR-ed into the caller's bits, keeping those it had; a refreshed list
// without them clears what an earlier query found.
TEST_F(VexaSecurity, PendingUpdateBits) {
    deviceCaps = {{73, 1}, {77, 1}};
    uint32_t bits = 0x1;
    ASSERT_EQ(_KorVexaIsPendingUpdate(handle, &bits), KOR_SUCCESS);
    EXPECT_EQ(bits, 0x1u | 0x200000u | 0x100000u);
    deviceCaps = {{75, 1}};
    bits = 0;
    ASSERT_EQ(_KorVexaIsPendingUpdate(handle, &bits), KOR_SUCCESS);
    EXPECT_EQ(bits, 0x80000u);
    failOpcode = 0x000B;
    bits = 0;
    EXPECT_EQ(_KorVexaIsPendingUpdate(handle, &bits), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(bits, 0u);
}

// Security revisions read in CSR mode come from the direct answer; the raise is sent only
// for modules whose minimal value is below the current one, and the netlist needs netlist
// authentication.
TEST_F(VexaSecurity, SecurityRevisionReadAndRaise) {
    srev[VEXA_SREV_MODULE_OROM] = {3, 3, true};
    srev[VEXA_SREV_MODULE_NVM] = {2, 5, false};
    srev[VEXA_SREV_MODULE_NETLIST] = {1, 4, true};
    uint32_t current = 0;
    uint32_t minimal = 0;
    uint32_t inNvm = 7;
    ASSERT_EQ(_KorVexaGetSecurityRevisionInfo(handle, KOR_VEXA_MODULE_NVM, &current, &minimal, &inNvm), KOR_SUCCESS);
    EXPECT_EQ(current, 5u);
    EXPECT_EQ(minimal, 2u);
    EXPECT_EQ(inNvm, 0u);
    ASSERT_EQ(_KorVexaGetSecurityRevisionInfo(handle, KOR_VEXA_MODULE_NETLIST, nullptr, nullptr, &inNvm), KOR_SUCCESS);
    EXPECT_EQ(inNvm, 1u);

    device.commands.clear();
    ASSERT_EQ(_KorVexaUpdateMinimalSecurityRevisionAq(handle, 0x80 | 0x4000), KOR_SUCCESS);
    EXPECT_EQ(SrevFlags(), std::vector<uint8_t>({0x10, 0x08, 0x08 | 3})) << "option ROM equal: no raise";
    EXPECT_EQ(srev[VEXA_SREV_MODULE_NVM].minimal, 5u);

    device.commands.clear();
    EXPECT_EQ(_KorVexaUpdateMinimalSecurityRevisionAq(handle, 0x2000), KOR_MIN_SEC_REV_NOT_UPDATED);
    EXPECT_TRUE(SrevFlags().empty());
    context->Hw.dev_caps.common_cap.netlist_auth = 1;
    ASSERT_EQ(_KorVexaUpdateMinimalSecurityRevisionAq(handle, 0x2000), KOR_SUCCESS);
    EXPECT_EQ(SrevFlags(), std::vector<uint8_t>({0x18, 0x18 | 3}));
}

// Moving the minimal revisions into fuses needs both modules to keep them in fuses; one that
// keeps it in the NVM ends after the two reads with nothing written.
TEST_F(VexaSecurity, SrevFusesOnlyWhenBothModulesUseFuses) {
    srev[VEXA_SREV_MODULE_OROM] = {1, 2, false};
    srev[VEXA_SREV_MODULE_NVM] = {1, 3, true};
    EXPECT_EQ(_KorVexaSetSrevFuses(handle), KOR_FEATURE_NOT_SUPPORTED_IN_MODE);
    EXPECT_EQ(SrevFlags(), std::vector<uint8_t>({0x10, 0x08}));
    device.commands.clear();
    srev[VEXA_SREV_MODULE_NVM].inNvm = false;
    ASSERT_EQ(_KorVexaSetSrevFuses(handle), KOR_SUCCESS);
    EXPECT_EQ(SrevFlags(), std::vector<uint8_t>({0x10, 0x08, 0x10 | 3, 0x08 | 3}));
    EXPECT_EQ(srev[VEXA_SREV_MODULE_OROM].minimal, 2u);
    EXPECT_EQ(srev[VEXA_SREV_MODULE_NVM].minimal, 3u);
}

// The SPDM URL comes back with its length; a length past the caller's buffer is refused.
TEST_F(VexaSecurity, SpdmUrlAndCertificate) {
    uint16_t answered = 9;
    device.firmware = [&answered](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == 0xDD02) {
            memcpy(data.data(), "https://x", 9);
            d.datalen = answered;
        }
    };
    char url[16] = {};
    uint32_t length = sizeof(url);
    ASSERT_EQ(_KorVexaGetSpdmUrl(handle, url, &length), KOR_SUCCESS);
    EXPECT_EQ(length, 9u);
    EXPECT_EQ(std::string(url, 9), "https://x");
    answered = 200;
    length = sizeof(url);
    EXPECT_EQ(_KorVexaGetSpdmUrl(handle, url, &length), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(length, sizeof(url)) << "nothing stored";
    adapter->Operations.AcquireFlashOwnership = [](KOR_ADAPTER_HANDLE, uint32_t) -> KOR_STATUS { return KOR_SUCCESS; };
    adapter->Operations.ReleaseFlashOwnership = [](KOR_ADAPTER_HANDLE) -> KOR_STATUS { return KOR_SUCCESS; };
    std::vector<uint8_t> certificate(100, 0xC5);
    ASSERT_EQ(_KorVexaProgramSpdmCert(handle, certificate.data(), (uint32_t)certificate.size(), 2), KOR_SUCCESS);
    EXPECT_EQ(device.commands.back().opcode, 0xDD03);
    EXPECT_EQ(vexa_desc_get8(&device.commands.back(), 16), 2);
    EXPECT_EQ(device.buffers.back(), certificate);
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
}

// The rollback check reverts a pending update only when the update asks for it.
std::vector<uint32_t> gActivations;
KOR_STATUS RecordActivation(KOR_ADAPTER_HANDLE, uint32_t flags) {
    gActivations.push_back(flags);
    return KOR_SUCCESS;
}

TEST_F(VexaSecurity, RollbackRevertsOnlyWhenAskedAndPending) {
    adapter->Operations.WriteActivate = RecordActivation;
    struct Case {
        std::vector<std::pair<uint16_t, uint32_t>> caps;
        uint32_t flags;
        size_t activations;
    };
    const Case cases[] = {
        {{{73, 1}}, 0x40000, 1},
        {{{75, 1}}, 0x40000 | 0x8000, 1},
        {{{73, 1}}, 0x8000, 0},
        {{}, 0x40000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " with " << c.caps.size() << " pending");
        deviceCaps = c.caps;
        gActivations.clear();
        EXPECT_EQ(_KorVexaCheckAndPerformRollback(handle, c.flags), KOR_SUCCESS);
        EXPECT_EQ(gActivations.size(), c.activations);
        if (!gActivations.empty()) {
            EXPECT_EQ(gActivations[0], 0x10000u);
        }
    }
    // In recovery mode nothing is asked of the firmware.
    device.regs[VEXA_REG_FW_MODE] = 0x0B << 16;
    device.commands.clear();
    EXPECT_EQ(_KorVexaCheckAndPerformRollback(handle, 0x40000), KOR_SUCCESS);
    EXPECT_TRUE(device.commands.empty());
}

}  // namespace
