// The external PHY's own NVM behind the firmware's topology-device commands, against a fake
// mailbox whose firmware holds the PHY's NVM: chunked reads (and the refusal of sizes that
// would hold the adapter for hours), the few-byte read, and the programming with its probes,
// PHY reset and version check.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "kor_ops_logic.h"
#include "model/vexa/vexa_external_phy.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_qrw_info.h"
#include "private/vexa_i_topology_nvm.h"
#include "shared/vexa_controlq.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_shared_fixture.h"

namespace {

using vexatest::g_device;

// The fake firmware below chooses its answer by these opcodes, and the tests count sent commands
// by them. kPhyDebug stands for the PHY reset in those counts.
constexpr uint16_t kRead = 0x06F3;
constexpr uint16_t kProgram = 0x06F2;
constexpr uint16_t kPhyCaps = 0x0600;
constexpr uint16_t kPhyDebug = 0x0622;

// The adapter's operations are plain function pointers that cannot capture the fixture, so their
// answers live at namespace scope. SetUp restores both values, which keeps one test's settings out
// of the next.
bool gUpdatePossible = true;
uint32_t gPhyKind = 0;
bool TestUpdatePossible(KOR_ADAPTER_HANDLE) { return gUpdatePossible; }
uint32_t TestPhyKind(KOR_ADAPTER_HANDLE) { return gPhyKind; }

// Builds an adapter by hand around a zeroed module context and installs a firmware callback that
// reads the fixture's members on each command. A test can therefore change nvm, version,
// readFailures or failOpcode between calls, then judge the code by its status and by the commands
// recorded in device.commands.
class VexaTopologyNvm : public vexatest::VexaSharedTest {
protected:
    void SetUp() override {
        VexaSharedTest::SetUp();
        context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
        ASSERT_NE(context, nullptr);
        // The allocation is raw memory, so it is cleared before use; this also starts
        // ToolsQRefCount at the 0 that the programming test compares against.
        memset(context, 0, sizeof(*context));
        context->Hw = hw;
        port = {};
        // The port has to point at the hardware record inside the context, not at the fixture's hw
        // that it was assigned from.
        port.hw = &context->Hw;
        // Deliberately different from ExternalPhyPort (1): the read and program commands carry 1
        // while the reset carries 2, so a mix-up of the two ports shows in the descriptor checks.
        port.lport = 2;
        context->Hw.port_info = &port;
        adapter->ModuleContext = context;
        adapter->MacType = 0x70002;
        adapter->ExternalPhyNodePartNumber = 0x2F;
        adapter->ExternalPhyPort = 1;
        adapter->ExternalPhyNodeIndex = 3;
        adapter->Operations.IsPhyFwUpdatePossible = TestUpdatePossible;
        adapter->Operations.GetPhyType = TestPhyKind;
        gUpdatePossible = true;
        gPhyKind = 3;
        // The 256 values are all distinct (0x40 up to 0xFF, then 0x00 to 0x3F), so a read from a
        // wrong offset returns visibly wrong data.
        for (size_t i = 0; i < nvm.size(); ++i)
            nvm[i] = (uint8_t)(0x40 + i);
        device.firmware = [this](vexa_aq_desc& d, std::vector<uint8_t>& data) {
            // The decrement runs only for a read while the count is positive, so the count stops
            // at 0 and other commands leave it alone. With readFailures at 3, reads one to three
            // fail and the fourth is answered. failOpcode, in contrast, fails its command each
            // time, and its default 0 matches none of the opcodes above.
            const bool fail = (d.opcode == kRead && readFailures > 0 && readFailures-- > 0) || d.opcode == failOpcode;
            if (fail) {
                d.retval = 5;
                d.flags |= 0x0004;
                return;
            }
            if (d.opcode == kRead) {
                // The offset is the 32-bit value at descriptor byte 20 and the length is datalen.
                // Nothing here checks the range, so offset plus length must stay within the 256
                // bytes of nvm.
                const uint32_t offset = vexa_desc_get32(&d, 20);
                for (uint32_t i = 0; i < d.datalen; ++i)
                    data[i] = nvm[offset + i];
            } else if (d.opcode == kPhyCaps) {
                // The version sits at byte 26 of the capabilities answer; the version query is
                // expected to return these eight bytes unchanged.
                memcpy(&data[26], version, sizeof(version));
            }
        };
    }
    // The context's buffers are freed while the context still exists, and ModuleContext is cleared
    // before the base class tears down, so the adapter no longer points at freed memory by then.
    void TearDown() override {
        _KorVexaFreeContextBuffers(context);
        adapter->ModuleContext = nullptr;
        KOR_FREE(context);
        VexaSharedTest::TearDown();
    }
    // Refused commands are included, which lets the tests count failed attempts. The result may be
    // empty, so callers check that before using front().
    std::vector<vexa_aq_desc> Sent(uint16_t opcode) const {
        std::vector<vexa_aq_desc> out;
        for (const vexa_aq_desc& d : device.commands)
            if (d.opcode == opcode)
                out.push_back(d);
        return out;
    }
    // (offset, length) of every read command, in order.
    std::vector<std::pair<uint32_t, uint16_t>> Reads() const {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        for (const vexa_aq_desc& d : Sent(kRead))
            out.push_back({vexa_desc_get32(&d, 20), d.datalen});
        return out;
    }

    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    vexa_port_info port;
    std::array<uint8_t, 256> nvm{};
    // Not all zero, so the version check after programming passes unless a test clears it.
    uint8_t version[8] = {0, 0, 3, 1, 0, 0, 0, 0};
    int readFailures = 0;
    uint16_t failOpcode = 0;
};

TEST_F(VexaTopologyNvm, ReadSplitsIntoChunksAndRefusesSizesThatWouldHoldTheAdapterForHours) {
    using ReadList = std::vector<std::pair<uint32_t, uint16_t>>;
    struct Case {
        uint32_t size;
        KOR_STATUS status;
        ReadList reads;
    };
    const Case cases[] = {
        {20, KOR_SUCCESS, {{0, 8}, {8, 8}, {16, 4}}},
        {5, KOR_SUCCESS, {{0, 5}}},
        {8, KOR_SUCCESS, {{0, 8}}},
        {KOR_VEXA_TOPOLOGY_NVM_READ_MAX,
         KOR_SUCCESS,
         {{0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 8}, {40, 8}, {48, 8}, {56, 8}}},
        {0, KOR_INVALID_PARAMETER, {}},  // the whole NVM: 8191 chunk pauses
        {KOR_VEXA_TOPOLOGY_NVM_READ_MAX + 1, KOR_INVALID_PARAMETER, {}},
        {0x10000, KOR_INVALID_PARAMETER, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        device.commands.clear();
        // Eight spare bytes keep buffer[c.size] inside the vector even for the largest accepted
        // size, 64.
        std::vector<uint8_t> buffer(KOR_VEXA_TOPOLOGY_NVM_READ_MAX + 8, 0xEE);
        const uint64_t before = vexatest::g_virtualNs;
        EXPECT_EQ(_KorVexaReadTopologyDeviceNvm(adapter, buffer.data(), c.size), c.status);
        const uint64_t elapsedMs = (vexatest::g_virtualNs - before) / 1000000;
        EXPECT_EQ(Reads(), c.reads);
        // A pause is expected after each full chunk, even the last: 20 bytes give 20 / 8 = 2, 5
        // bytes give 0 and 8 bytes give 1. Refused sizes must not pause at all.
        const uint64_t pauses = c.status == KOR_SUCCESS ? c.size / 8 : 0;
        EXPECT_GE(elapsedMs, pauses * KOR_VEXA_TOPOLOGY_NVM_CHUNK_PAUSE_MS);
        // Together with the lower bound this pins the number of pauses, since one extra pause
        // would reach the limit.
        EXPECT_LT(elapsedMs, (pauses + 1) * KOR_VEXA_TOPOLOGY_NVM_CHUNK_PAUSE_MS);
        if (c.status == KOR_SUCCESS) {
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.size, nvm.begin()));
            // The bytes of nvm that could land here are 0x40 to 0x80, so an overrun cannot pass
            // for the 0xEE filler.
            EXPECT_EQ(buffer[c.size], 0xEE) << "nothing beyond the size is written";
        }
    }
    // The size is an accepted one, so the refusal can come only from the null pointer.
    EXPECT_EQ(_KorVexaReadTopologyDeviceNvm(adapter, nullptr, 8), KOR_INVALID_PARAMETER);
}

TEST_F(VexaTopologyNvm, AFailedChunkEndsTheReadWithTheCommandFailure) {
    failOpcode = kRead;
    uint8_t buffer[24] = {};
    EXPECT_EQ(_KorVexaReadTopologyDeviceNvm(adapter, buffer, sizeof(buffer)), KOR_AQ_COMMAND_FAILED);
    // 24 bytes would take three chunks; a single command shows that the first failure is neither
    // retried nor skipped.
    EXPECT_EQ(Reads().size(), 1u);
}

TEST_F(VexaTopologyNvm, FewBytesReadTakesOneCommandOfOneToEightBytes) {
    uint8_t buffer[9] = {};
    for (uint32_t size : {0u, 9u}) {
        EXPECT_EQ(_KorVexaReadDataFromTopologyDevice(adapter, buffer, size, 0), KOR_INVALID_PARAMETER);
    }
    EXPECT_EQ(_KorVexaReadDataFromTopologyDevice(adapter, nullptr, 1, 0), KOR_INVALID_PARAMETER);
    // The bad arguments are refused before a command reaches the firmware.
    EXPECT_TRUE(Reads().empty());
    ASSERT_EQ(_KorVexaReadDataFromTopologyDevice(adapter, buffer, 3, 0x10), KOR_SUCCESS);
    EXPECT_EQ(Reads(), (std::vector<std::pair<uint32_t, uint16_t>>{{0x10, 3}}));
    EXPECT_EQ(buffer[0], nvm[0x10]);
    EXPECT_EQ(buffer[2], nvm[0x12]);
    const vexa_aq_desc sent = Sent(kRead).front();
    EXPECT_EQ(vexa_desc_get8(&sent, 16), 1) << "the external PHY's port";
    EXPECT_EQ(vexa_desc_get8(&sent, 17), 1);
    // Node type 0 in the low four bits and context 2 in the high four.
    EXPECT_EQ(vexa_desc_get8(&sent, 18), 0x20);
    EXPECT_EQ(vexa_desc_get8(&sent, 19), 3) << "its node index";
}

// The expected order is program, probe by reading until the PHY answers, reset, then read the
// version. A failing step ends the sequence, so the counts of later commands stay 0.
TEST_F(VexaTopologyNvm, ProgrammingProbesThePhyResetsItAndChecksItsVersion) {
    struct Case {
        const char* name;
        bool possible;
        uint32_t kind;
        uint16_t failOpcode;
        int readFailures;
        bool zeroVersion;
        KOR_STATUS status;
        size_t programs, probes, resets, versionReads;
    };
    // Three failing reads mean success on probe four; six use up the probes, and the PHY is then
    // not reset. Kind 2 succeeds even with an all-zero version because the version is not
    // requested.
    const Case cases[] = {
        {"first probe answers", true, 3, 0, 0, false, KOR_SUCCESS, 1, 1, 1, 1},
        {"fourth probe answers", true, 3, 0, 3, false, KOR_SUCCESS, 1, 4, 1, 1},
        {"silent PHY", true, 3, 0, 6, false, KOR_AQ_COMMAND_FAILED, 1, 6, 0, 0},
        {"all-zero version", true, 3, 0, 0, true, KOR_CONFIGURATION_FAILED, 1, 1, 1, 1},
        {"kind 2 is not verified", true, 2, 0, 0, true, KOR_SUCCESS, 1, 1, 1, 0},
        {"PHY cannot be programmed", false, 3, 0, 0, false, KOR_FEATURE_NOT_SUPPORTED_IN_MODE, 0, 0, 0, 0},
        {"program command refused", true, 3, kProgram, 0, false, KOR_AQ_COMMAND_FAILED, 1, 0, 0, 0},
        {"reset refused", true, 3, kPhyDebug, 0, false, KOR_AQ_COMMAND_FAILED, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the command record and each switch are set afresh;
        // leftovers from the previous case would distort the counts.
        device.commands.clear();
        gUpdatePossible = c.possible;
        gPhyKind = c.kind;
        failOpcode = c.failOpcode;
        readFailures = c.readFailures;
        const uint8_t good[8] = {0, 0, 3, 1, 0, 0, 0, 0};
        if (c.zeroVersion)
            memset(version, 0, sizeof(version));
        else
            memcpy(version, good, sizeof(version));
        EXPECT_EQ(_KorVexaProgramTopologyDeviceNvm(adapter), c.status);
        EXPECT_EQ(Sent(kProgram).size(), c.programs);
        EXPECT_EQ(Sent(kRead).size(), c.probes);
        EXPECT_EQ(Sent(kPhyDebug).size(), c.resets);
        EXPECT_EQ(Sent(kPhyCaps).size(), c.versionReads);
        if (!Sent(kProgram).empty()) {
            const vexa_aq_desc program = Sent(kProgram).front();
            // Read as little-endian bytes 16 to 19 this is 01, 01, 20, 03, the same node address
            // the few-byte read sends.
            EXPECT_EQ(vexa_desc_get32(&program, 16), 0x03200101u) << "port 1, valid, node type 0 context 2, index 3";
        }
        if (!Sent(kPhyDebug).empty()) {
            const vexa_aq_desc reset = Sent(kPhyDebug).front();
            EXPECT_EQ(vexa_desc_get8(&reset, 16), 2) << "the hardware record's port";
            EXPECT_EQ(vexa_desc_get8(&reset, 19), 1);
            // Stays 3 in the kind 2 case too, so this byte does not follow the PHY kind.
            EXPECT_EQ(vexa_desc_get8(&reset, 18), 3);
        }
        EXPECT_EQ(context->ToolsQRefCount, 0) << "the tools queue is given back on every path";
    }
}

TEST_F(VexaTopologyNvm, PhyFirmwareVersionIsEightBytesOfThePhyCapabilities) {
    uint8_t buffer[8] = {};
    EXPECT_EQ(_KorVexaGetPhyFwVersion(adapter, buffer, 7), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(Sent(kPhyCaps).empty());
    ASSERT_EQ(_KorVexaGetPhyFwVersion(adapter, buffer, sizeof(buffer)), KOR_SUCCESS);
    EXPECT_EQ(memcmp(buffer, version, 8), 0);
    const vexa_aq_desc sent = Sent(kPhyCaps).front();
    EXPECT_EQ(vexa_desc_get16(&sent, 18), 2) << "report mode 2";
}

}  // namespace

namespace {

namespace sim = hostsim::vexa;

// The topology device images the firmware announces, on a simulated host whose device
// capabilities name an image for the given part with the given flags.
class VexaTopologyImages : public vexatest::VexaHost {};

TEST_F(VexaTopologyImages, AnnouncedImagesGiveVersionVersioningAndProgrammability) {
    struct Case {
        const char* name;
        int64_t imagePart;
        int64_t flags;
        KOR_STATUS programmingVersion;
        uint32_t versioning;
        bool programmable;
    };
    // The PHY's part is 0x32 throughout. Flag 0x2 makes the image count for programming, 0x4 turns
    // versioning to 1 (0x6 has both), and 0x1 alone serves loading. Part 0x31 with flags 0x3 shows
    // that flags count only once the part matches.
    const Case cases[] = {
        {"image for the PHY, programming enabled", 0x32, 0x2, KOR_SUCCESS, 0, true},
        {"image for the PHY with the versioning scheme", 0x32, 0x6, KOR_SUCCESS, 1, true},
        {"image for the PHY, loading only", 0x32, 0x1, KOR_LINK_TOPOLOGY_UNKNOWN, 0, false},
        {"image for another part", 0x31, 0x3, KOR_LINK_TOPOLOGY_UNKNOWN, KOR_VEXA_PHY_FW_VERSIONING_UNKNOWN, false},
        {"no image", 0, 0, KOR_LINK_TOPOLOGY_UNKNOWN, KOR_VEXA_PHY_FW_VERSIONING_UNKNOWN, false},
    };
    std::vector<nlohmann::json> functions;
    uint8_t bus = 0xA0;
    for (const Case& c : cases) {
        // Each case gets its own bus number, so one host serves them all; the second loop restarts
        // at 0xA0 and must walk the cases in the same order.
        functions.push_back(vexatest::VexaFunction(
            bus++, 0, 0x1592,
            {{"netlist_phy_part", 0x32}, {"topology_image_part", c.imagePart}, {"topology_image_flags", c.flags}}));
    }
    StartHost(functions);
    bus = 0xA0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(bus++, 0), nullptr, &handle, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        uint8_t version[8] = {};
        // Part 0 still finds the image for 0x32, and finds nothing when the announced part is
        // itself 0.
        EXPECT_EQ(_KorVexaGetPhyFwVersionFromNvmBank(handle, version, sizeof(version), 0,
                                                     KOR_VEXA_TOPOLOGY_IMAGE_PROGRAMMING),
                  c.programmingVersion);
        if (c.programmingVersion == KOR_SUCCESS) {
            uint32_t high = 0;
            uint32_t low = 0;
            // The first four bytes hold the high half of the version and the last four the low
            // half.
            memcpy(&high, version, 4);
            memcpy(&low, version + 4, 4);
            EXPECT_EQ(high, sim::kTopologyImageVersionHigh);
            EXPECT_EQ(low, sim::kTopologyImageVersionLow);
        }
        EXPECT_EQ(
            _KorVexaGetPhyFwVersionFromNvmBank(handle, version, sizeof(version), 0x32, KOR_VEXA_TOPOLOGY_IMAGE_LOADING),
            KOR_LINK_TOPOLOGY_UNKNOWN)
            << "an image for loading reports no version";
        EXPECT_EQ(_KorVexaGetPhyFwVersionFromNvmBank(handle, version, 7, 0, 1), KOR_INVALID_PARAMETER);
        uint32_t versioning = 0;
        ASSERT_EQ(KorGetPhyFwVersioning(handle, &versioning), KOR_SUCCESS);
        EXPECT_EQ(versioning, c.versioning);
        bool programmable = false;
        ASSERT_EQ(KorIsPhyProgrammable(handle, &programmable), KOR_SUCCESS);
        EXPECT_EQ(programmable, c.programmable);
        // Checked before the release, while the handle's context can still be read.
        EXPECT_EQ(_KorVexaGetContext(handle)->ToolsQRefCount, 0);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    }
}

}  // namespace
