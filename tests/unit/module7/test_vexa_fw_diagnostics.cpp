// The firmware debug dump and firmware log of a simulated 100-gigabit adapter through the
// module: the cluster tables of each generation, one cluster dumped piece by piece, every
// cluster dumped into a file and checked against what the firmware holds, the log configured
// per module and read back, its data collected by query, its events collected from the admin
// receive queue and refused on the tools queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_debug_dump.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_events.h"
#include "private/vexa_i_fw_diagnostics.h"
#include "private/vexa_i_internal.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;
using hostsim::vexa::DebugDump;

class VexaFwDiagnostics : public VexaHost {
protected:
    void Open(uint16_t deviceId = 0x1592, const std::map<std::string, int64_t>& knobs = {},
              uint32_t flags = kUpdateFlags) {
        if (flags == kUpdateFlags) {
            ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xA0, 0, deviceId, knobs)}));
        } else {  // the normal admin queue's rings live in the tool driver's memory
            ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xA0, 0, deviceId, knobs)}));
        }
        ASSERT_EQ(KorInitializeAdapter(Location(0xA0, 0), nullptr, &handle_, flags), KOR_SUCCESS);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    hostsim::Function& Fn() {
        hostsim::PciLocation location;
        location.bus = 0xA0;
        return *host().function(location);
    }
    // What the board's firmware holds for one cluster, table after table.
    std::vector<uint8_t> Expected(uint16_t cluster) {
        std::vector<uint8_t> all;
        for (uint32_t t = 0; t < DebugDump::tables(cluster); ++t) {
            for (uint32_t l = 0; l < DebugDump::lines(t); ++l) {
                uint8_t line[hostsim::vexa::kDumpLineBytes];
                DebugDump::line(cluster, t, l, line);
                all.insert(all.end(), line, line + sizeof(line));
            }
        }
        return all;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(VexaFwDiagnostics, ClusterTablesOfEachGeneration) {
    struct Case {
        uint16_t device;
        uint32_t type;
        bool available;
        uint32_t id;
    };
    const Case cases[] = {
        {0x1592, 1, true, 0},    {0x1592, 16, true, 21},  {0x1592, 17, true, 22}, {0x1592, 3, false, 0},
        {0x12D3, 1, true, 100},  {0x12D3, 16, true, 121}, {0x12D3, 17, false, 0}, {0x12D3, 3, false, 0},
        {0x579B, 17, false, 22}, {0x579B, 15, true, 9},
    };
    uint16_t open = 0;
    for (const Case& c : cases) {
        if (c.device != open) {
            if (handle_ != nullptr) {
                ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
                handle_ = nullptr;
                VexaHost::TearDown();
                VexaHost::SetUp();
            }
            ASSERT_NO_FATAL_FAILURE(Open(c.device));
            open = c.device;
        }
        bool available = !c.available;
        EXPECT_EQ(KorIsFwDebugDumpClusterAvailable(handle_, c.type, &available), KOR_SUCCESS);
        EXPECT_EQ(available, c.available) << std::hex << c.device << " type " << std::dec << c.type;
        uint32_t id = 0xFFFF;
        const KOR_STATUS found = _KorVexaGetFwDebugDumpClusterId(handle_, c.type, &id);
        EXPECT_EQ(found, c.available || c.device == 0x579B ? KOR_SUCCESS : KOR_INVALID_PARAMETER);
        if (found == KOR_SUCCESS) {
            EXPECT_EQ(id, c.id);
        }
        EXPECT_EQ(KorInitializeFwDebugDump(handle_, c.type),
                  c.available || c.device == 0x579B ? KOR_SUCCESS : KOR_NOT_IMPLEMENTED);
    }
    EXPECT_EQ(KorInitializeFwDebugDump(handle_, 18), KOR_INVALID_PARAMETER) << "type out of range";
}

// One cluster in pieces that each hold a few lines: the pieces put together are the cluster,
// the last says no more follows, and the dump must be initialised again afterwards.
TEST_F(VexaFwDiagnostics, OneClusterPieceByPiece) {
    ASSERT_NO_FATAL_FAILURE(Open());
    for (uint32_t room : {16u, 40u, 4096u}) {
        ASSERT_EQ(KorInitializeFwDebugDump(handle_, 11), KOR_SUCCESS);  // cluster id 1
        std::vector<uint8_t> got;
        uint8_t more = 1;
        int pieces = 0;
        while (more != 0 && pieces < 100) {
            std::vector<uint8_t> buffer(room);
            uint32_t length = room;
            ASSERT_EQ(KorAcquireFwDebugDump(handle_, buffer.data(), &more, &length), KOR_SUCCESS) << pieces;
            got.insert(got.end(), buffer.begin(), buffer.begin() + length);
            ++pieces;
        }
        EXPECT_EQ(got, Expected(1)) << "pieces of " << room;
        std::vector<uint8_t> buffer(room);
        uint32_t length = room;
        EXPECT_EQ(KorAcquireFwDebugDump(handle_, buffer.data(), &more, &length), KOR_FEATURE_NOT_ENABLED);
    }
    // A buffer too small for one line: the firmware refuses and the dump ends.
    ASSERT_EQ(KorInitializeFwDebugDump(handle_, 1), KOR_SUCCESS);
    uint8_t small[8];
    uint32_t length = sizeof(small);
    uint8_t more = 0;
    EXPECT_EQ(KorAcquireFwDebugDump(handle_, small, &more, &length), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(KorAcquireFwDebugDump(handle_, small, &more, &length), KOR_FEATURE_NOT_ENABLED);
}

// Every cluster, walked with the full dump into a file of records (cluster 16-bit, table
// 16-bit, line 32-bit, length 32-bit, then the data, little-endian) as the caller keeps the
// position; read back, the file holds each cluster whole and in order, and the position ends
// at 0, 0, 0.
TEST_F(VexaFwDiagnostics, EveryClusterIntoAFile) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string path = host().dir() + "/dump.bin";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    uint16_t cluster = 0, table = 0;
    uint32_t index = 0;
    uint8_t more = 1;
    int pieces = 0;
    while (more != 0 && pieces < 1000) {
        std::vector<uint8_t> buffer(48);
        uint32_t length = (uint32_t)buffer.size();
        const uint16_t c = cluster, t = table;
        const uint32_t i = index;
        ASSERT_EQ(KorAcquireFullFwDebugDump(handle_, buffer.data(), &length, &more, &cluster, &table, &index),
                  KOR_SUCCESS);
        fwrite(&c, 2, 1, file);
        fwrite(&t, 2, 1, file);
        fwrite(&i, 4, 1, file);
        fwrite(&length, 4, 1, file);
        fwrite(buffer.data(), 1, length, file);
        ++pieces;
    }
    fclose(file);
    EXPECT_EQ(cluster, 0u);
    EXPECT_EQ(table, 0u);
    EXPECT_EQ(index, 0u);

    std::map<uint16_t, std::vector<uint8_t>> clusters;
    std::vector<uint16_t> order;
    file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint16_t c = 0, t = 0;
    uint32_t i = 0, length = 0;
    while (fread(&c, 2, 1, file) == 1 && fread(&t, 2, 1, file) == 1 && fread(&i, 4, 1, file) == 1 &&
           fread(&length, 4, 1, file) == 1) {
        std::vector<uint8_t> data(length);
        ASSERT_EQ(fread(data.data(), 1, length, file), length);
        if (order.empty() || order.back() != c) {
            order.push_back(c);
        }
        clusters[c].insert(clusters[c].end(), data.begin(), data.end());
    }
    fclose(file);
    const std::vector<uint16_t> ids = {0, 1, 2, 3, 5, 7, 8, 9, 21, 22};
    EXPECT_EQ(order, ids);
    for (uint16_t id : ids) {
        EXPECT_EQ(clusters[id], Expected(id)) << "cluster " << id;
    }
}

TEST_F(VexaFwDiagnostics, FullDumpNeedsTheNextClusterCapability) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1592, {{"dump_next_cluster_absent", 1}}));
    std::vector<uint8_t> buffer(64);
    uint32_t length = (uint32_t)buffer.size();
    uint8_t more = 0;
    uint16_t cluster = 0, table = 0;
    uint32_t index = 0;
    EXPECT_EQ(KorAcquireFullFwDebugDump(handle_, buffer.data(), &length, &more, &cluster, &table, &index),
              KOR_FEATURE_NOT_ENABLED);
    // A single cluster still ends, at the short marker.
    ASSERT_EQ(KorInitializeFwDebugDump(handle_, 2), KOR_SUCCESS);
    std::vector<uint8_t> got;
    more = 1;
    for (int n = 0; more != 0 && n < 100; ++n) {
        length = (uint32_t)buffer.size();
        ASSERT_EQ(KorAcquireFwDebugDump(handle_, buffer.data(), &more, &length), KOR_SUCCESS);
        got.insert(got.end(), buffer.begin(), buffer.begin() + length);
    }
    EXPECT_EQ(got, Expected(2));
}

TEST_F(VexaFwDiagnostics, LogConfigurationPerModuleRoundTrips) {
    ASSERT_NO_FATAL_FAILURE(Open());
    KOR_VEXA_FWLOG_CONFIGURATION set = {};
    set.Mode = KOR_VEXA_FWLOG_MODE_QUERY;
    set.Selector = 0;
    set.Resolution = 0x1F10;  // the low byte is used
    set.Uart = 1;
    set.Option4 = 1;
    for (uint32_t i = 0; i < KOR_VEXA_FWLOG_MODULES; ++i) {
        set.Levels[i] = KOR_VEXA_FWLOG_NOT_PRESENT;
    }
    set.Levels[3] = 2;
    set.Levels[7] = 4;
    set.Levels[22] = 3;  // not a module: never sent
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);

    KOR_VEXA_FWLOG_CONFIGURATION got = {};
    ASSERT_EQ(KorGetFwLogConfiguration(handle_, &got), KOR_SUCCESS);
    EXPECT_EQ(got.Mode, KOR_VEXA_FWLOG_MODE_QUERY);
    EXPECT_EQ(got.Resolution, 0x10u);
    EXPECT_EQ(got.Uart, 1);
    EXPECT_EQ(got.Option4, 1u);
    EXPECT_EQ(got.ModuleCount, 31u);
    for (uint32_t i = 0; i < KOR_VEXA_FWLOG_MODULES; ++i) {
        const uint32_t expected = i == 22 ? KOR_VEXA_FWLOG_NOT_PRESENT : i == 3 ? 2 : i == 7 ? 4 : 0;
        EXPECT_EQ(got.Levels[i], expected) << "module " << i;
    }

    // The query mode hands out the firmware's log in pieces; a reset empties it.
    std::string text;
    for (int n = 0; n < 10; ++n) {
        uint8_t piece[10];
        uint32_t length = sizeof(piece);
        ASSERT_EQ(KorAcquireFwLogs(handle_, piece, &length), KOR_SUCCESS);
        text.append((const char*)piece, length);
        if (length == 0) {
            break;
        }
    }
    EXPECT_EQ(text, "module 03 level 2\nmodule 07 level 4\n");
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    EXPECT_EQ(KorResetFwLog(handle_), KOR_SUCCESS);
    uint8_t piece[64];
    uint32_t length = sizeof(piece);
    ASSERT_EQ(KorAcquireFwLogs(handle_, piece, &length), KOR_SUCCESS);
    EXPECT_EQ(length, 0u) << "the reset emptied the log";

    // Event mode on an adapter opened with the tools queue: refused, nothing received.
    set.Mode = KOR_VEXA_FWLOG_MODE_EVENTS;
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    length = sizeof(piece);
    EXPECT_EQ(KorAcquireFwLogs(handle_, piece, &length), KOR_FEATURE_NOT_ENABLED);
}

TEST_F(VexaFwDiagnostics, AllLevelsAbsentSendsEveryModuleAtLevelZero) {
    ASSERT_NO_FATAL_FAILURE(Open());
    KOR_VEXA_FWLOG_CONFIGURATION set = {};
    set.Mode = KOR_VEXA_FWLOG_MODE_QUERY;
    set.Resolution = 10;
    for (uint32_t i = 0; i < KOR_VEXA_FWLOG_MODULES; ++i) {
        set.Levels[i] = i == 5 ? 1 : KOR_VEXA_FWLOG_NOT_PRESENT;
    }
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    for (uint32_t i = 0; i < KOR_VEXA_FWLOG_MODULES; ++i) {
        set.Levels[i] = KOR_VEXA_FWLOG_NOT_PRESENT;
    }
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    KOR_VEXA_FWLOG_CONFIGURATION got = {};
    ASSERT_EQ(KorGetFwLogConfiguration(handle_, &got), KOR_SUCCESS);
    EXPECT_EQ(got.Levels[5], 0u) << "the earlier level was replaced by 0";
}

// On an adapter that keeps the normal admin queue, registered for log events: each event
// carries the line of one configured module and is collected; modules left out post nothing,
// and events of the other log are dropped until the wait runs out.
TEST_F(VexaFwDiagnostics, LogEventsOfConfiguredModulesAreCollectedFromTheReceiveQueue) {
    constexpr uint32_t kNormalQueueFlags = 0x70000000;
    ASSERT_NO_FATAL_FAILURE(Open(0x1592, {}, kNormalQueueFlags));
    KOR_VEXA_FWLOG_CONFIGURATION set = {};
    set.Mode = KOR_VEXA_FWLOG_MODE_EVENTS;
    set.Resolution = 10;
    for (uint32_t i = 0; i < KOR_VEXA_FWLOG_MODULES; ++i) {
        set.Levels[i] = KOR_VEXA_FWLOG_NOT_PRESENT;
    }
    set.Levels[4] = 1;
    set.Levels[19] = 3;
    set.Levels[22] = 2;  // not a module: posts nothing
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    uint8_t piece[64];
    uint32_t length = sizeof(piece);
    EXPECT_EQ(KorAcquireFwLogs(handle_, piece, &length), KOR_TIMEOUT_ERROR) << "not registered: no event";

    ASSERT_EQ(_KorVexaStartFwLogAcquisition(handle_), KOR_SUCCESS);
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    std::vector<std::string> events;
    KOR_STATUS status = KOR_SUCCESS;
    for (int n = 0; n < 5 && status == KOR_SUCCESS; ++n) {
        length = sizeof(piece);
        const uint64_t before = KorGetTimeStamp();
        status = KorAcquireFwLogs(handle_, piece, &length);
        if (status == KOR_SUCCESS) {
            events.emplace_back((const char*)piece, length);
        } else {
            EXPECT_GE(KorGetTimeStamp() - before, 1000u * 1000000u) << "the wait runs its whole second";
        }
    }
    EXPECT_EQ(status, KOR_TIMEOUT_ERROR);
    EXPECT_EQ(events, (std::vector<std::string>{"module 04 level 1\n", "module 19 level 3\n"}));

    // A buffer smaller than the event takes its first bytes.
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    length = 6;
    ASSERT_EQ(KorAcquireFwLogs(handle_, piece, &length), KOR_SUCCESS);
    EXPECT_EQ(std::string((const char*)piece, length), "module");

    // The other log's selector: the firmware's events are all of log 0 and are dropped.
    set.Selector = 1;
    ASSERT_EQ(KorSetFwLogConfiguration(handle_, &set), KOR_SUCCESS);
    length = sizeof(piece);
    EXPECT_EQ(KorAcquireFwLogs(handle_, piece, &length), KOR_TIMEOUT_ERROR);
    _KorVexaGetContext(handle_)->FwLogSelector = 0;
    length = sizeof(piece);
    EXPECT_EQ(KorAcquireFwLogs(handle_, piece, &length), KOR_TIMEOUT_ERROR) << "the dropped events are gone";
    EXPECT_EQ(_KorVexaStopFwLogAcquisition(handle_), KOR_SUCCESS);
}

}  // namespace
