// The Tqk firmware debug dump: which cluster types exist, the module-kept walk through a
// cluster of the simulated firmware to its end, the walk whose position the caller keeps
// through both clusters, and firmware answers whose position does not advance.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "model/parvox/parvox_debug_dump.h"
#include "shared/parvox_aci_debug_dump.h"
#include "test_parvox_tqk_diag.h"

namespace {

using namespace parvoxdiagtest;
using hostsim::parvox::DebugDump;
using hostsim::parvox::kDumpLineBytes;

// Every line of a cluster as the simulated firmware holds it, in walk order.
std::vector<uint8_t> ClusterBytes(uint16_t cluster) {
    std::vector<uint8_t> bytes;
    for (uint16_t t = 0; t < DebugDump::tables(cluster); t++) {
        for (uint32_t l = 0; l < DebugDump::lines(cluster, t); l++) {
            for (uint32_t b = 0; b < kDumpLineBytes; b++) {
                bytes.push_back(DebugDump::lineByte(cluster, t, l, b));
            }
        }
    }
    return bytes;
}

// Both clusters' lines in walk order.
std::vector<uint8_t> AllClusterBytes() {
    std::vector<uint8_t> bytes = ClusterBytes(0);
    const std::vector<uint8_t> second = ClusterBytes(1);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

// Walks the dump whose position the caller keeps, chunk by chunk through `acquire`, until no
// more data; the bytes it gave. A failed step or more than 50 chunks ends the walk with that
// step's status in `status` (KOR_TIMEOUT_ERROR for the chunk count).
using FullDumpStep = KOR_STATUS (*)(KOR_ADAPTER_HANDLE, void*, uint32_t*, uint8_t*, uint16_t*, uint16_t*, uint32_t*);
std::vector<uint8_t> FullWalk(KOR_ADAPTER_HANDLE handle, FullDumpStep acquire, uint16_t* cluster, uint16_t* table,
                              uint32_t* index, KOR_STATUS* status) {
    std::vector<uint8_t> dump;
    uint8_t more = 0;
    *status = KOR_SUCCESS;
    for (int chunks = 0;; chunks++) {
        if (chunks == 50) {
            *status = KOR_TIMEOUT_ERROR;
            break;
        }
        uint8_t buffer[2048];
        uint32_t size = sizeof(buffer);
        *status = acquire(handle, buffer, &size, &more, cluster, table, index);
        if (*status != KOR_SUCCESS) {
            break;
        }
        dump.insert(dump.end(), buffer, buffer + size);
        if (more == 0) {
            break;
        }
    }
    return dump;
}

class TqkDump : public TqkDiag {
protected:
    void SetUp() override {
        TqkDiag::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartTqk());
    }
    // Answers the dump commands with (next cluster, next table, next index) from the list.
    struct Next {
        uint16_t cluster, table;
        uint32_t index;
    };
    void Script(std::deque<Next> answers) {
        script_ = std::move(answers);
        gHook = [this](parvox_aci_desc* d, uint8_t*, uint16_t size, int* status) {
            if (d->opcode != PARVOX_ACI_OPC_GET_DEBUG_DUMP || script_.empty()) {
                return false;
            }
            const Next n = script_.front();
            script_.pop_front();
            parvox_desc_set16(d, 16, n.cluster);
            parvox_desc_set16(d, 18, n.table);
            parvox_desc_set32(d, 20, n.index);
            d->datalen = size;
            *status = PARVOX_SUCCESS;
            return true;
        };
    }
    std::deque<Next> script_;
};

TEST_F(TqkDump, ClusterTypesAndTheWalkToTheEndOfACluster) {
    EXPECT_EQ(_KorTqkAcquireFwDebugDump(handle_, nullptr, nullptr, nullptr, nullptr, nullptr), KOR_INVALID_PARAMETER);
    uint8_t buffer[1024];
    uint32_t size = sizeof(buffer);
    uint8_t more = 0;
    EXPECT_EQ(_KorTqkAcquireFwDebugDump(handle_, buffer, &size, &more, nullptr, nullptr), KOR_FEATURE_NOT_ENABLED)
        << "not initialised";
    ASSERT_EQ(_KorTqkInitializeFwDebugDump(handle_, 13), KOR_SUCCESS);
    std::vector<uint8_t> dump;
    int chunks = 0;
    do {
        size = sizeof(buffer);
        uint16_t table = 0;
        uint32_t index = 0;
        ASSERT_EQ(_KorTqkAcquireFwDebugDump(handle_, buffer, &size, &more, &table, &index), KOR_SUCCESS);
        dump.insert(dump.end(), buffer, buffer + size);
        ASSERT_LT(++chunks, 50);
    } while (more != 0);
    EXPECT_EQ(dump, ClusterBytes(0));
    EXPECT_EQ(chunks, 6) << "16 lines a chunk: 40 lines in three, 3 in one, 17 in two";
    EXPECT_EQ(Context(handle_)->DebugDumpInitialized, 0);
    size = sizeof(buffer);
    EXPECT_EQ(_KorTqkAcquireFwDebugDump(handle_, buffer, &size, &more, nullptr, nullptr), KOR_FEATURE_NOT_ENABLED)
        << "a finished walk needs a new initialisation";

    // Which types have a cluster.
    const struct {
        uint32_t type;
        KOR_STATUS availability, init;
        uint8_t available;
    } cases[] = {{13, KOR_SUCCESS, KOR_SUCCESS, 1},
                 {16, KOR_SUCCESS, KOR_SUCCESS, 1},
                 {14, KOR_SUCCESS, KOR_NOT_IMPLEMENTED, 0},
                 {17, KOR_SUCCESS, KOR_NOT_IMPLEMENTED, 0},
                 {18, KOR_INVALID_PARAMETER, KOR_INVALID_PARAMETER, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        uint8_t available = 0xAA;
        EXPECT_EQ(_KorTqkIsFwDebugDumpClusterAvailable(handle_, c.type, &available), c.availability);
        if (c.availability == KOR_SUCCESS) {
            EXPECT_EQ(available, c.available);
        }
        EXPECT_EQ(_KorTqkInitializeFwDebugDump(handle_, c.type), c.init);
    }
    EXPECT_EQ(Context(handle_)->DebugDumpClusterId, 1) << "type 16 is cluster 1";
    EXPECT_EQ(_KorTqkInitializeFwDebugDump(nullptr, 13), KOR_INVALID_ADAPTER_HANDLE);
    bool slotAnswer = false;
    EXPECT_EQ(KorIsFwDebugDumpClusterAvailable(handle_, 13, &slotAnswer), KOR_SUCCESS);
    EXPECT_TRUE(slotAnswer) << "the slot answers as the operation";
}

// What a caller of the access layer sees: the cluster type travels in the initialisation's
// slot, the walk through the chunk slot gives the cluster's lines, and the walk whose position
// the caller keeps gives both clusters through its slot.
TEST_F(TqkDump, ThePublicCallsChooseTheClusterAndWalkIt) {
    const struct {
        uint32_t type;
        KOR_STATUS init;
    } refused[] = {{14, KOR_NOT_IMPLEMENTED}, {0, KOR_NOT_IMPLEMENTED}, {18, KOR_INVALID_PARAMETER}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(KorInitializeFwDebugDump(handle_, c.type), c.init);
    }
    EXPECT_EQ(KorInitializeFwDebugDump(nullptr, 13), KOR_INVALID_PARAMETER);
    for (const uint32_t type : {13u, 16u}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(KorInitializeFwDebugDump(handle_, type), KOR_SUCCESS);
        std::vector<uint8_t> dump;
        uint8_t more = 0;
        int chunks = 0;
        do {
            uint8_t buffer[1024];
            uint32_t size = sizeof(buffer);
            ASSERT_EQ(KorAcquireFwDebugDump(handle_, buffer, &more, &size), KOR_SUCCESS);
            dump.insert(dump.end(), buffer, buffer + size);
            ASSERT_LT(++chunks, 50);
        } while (more != 0);
        EXPECT_EQ(dump, ClusterBytes(type == 13 ? 0 : 1));
        uint8_t buffer[16];
        uint32_t size = sizeof(buffer);
        EXPECT_EQ(KorAcquireFwDebugDump(handle_, buffer, &more, &size), KOR_FEATURE_NOT_ENABLED);
    }

    uint16_t cluster = 0, table = 0;
    uint32_t index = 0;
    KOR_STATUS status = KOR_SUCCESS;
    EXPECT_EQ(FullWalk(handle_, KorAcquireFullFwDebugDump, &cluster, &table, &index, &status), AllClusterBytes());
    EXPECT_EQ(status, KOR_SUCCESS);
    uint8_t buffer[16];
    uint32_t size = sizeof(buffer);
    uint8_t more = 0;
    EXPECT_EQ(KorAcquireFullFwDebugDump(handle_, buffer, &size, &more, &cluster, nullptr, &index),
              KOR_INVALID_PARAMETER);
}

TEST_F(TqkDump, AnswersThatDoNotAdvanceEndTheWalk) {
    const struct {
        const char* name;
        std::deque<Next> answers;  // the last one is judged
        KOR_STATUS status;
        uint16_t table;
        uint32_t index;
    } cases[] = {
        {"the same position", {{0, 0, 0}}, KOR_AQ_COMMAND_FAILED, 0, 0},
        {"a table ended without the next table", {{0, 0, 5}, {0, 0, 0xFFFFFFFF}}, KOR_AQ_COMMAND_FAILED, 0, 5},
        {"the next line", {{0, 0, 7}}, KOR_SUCCESS, 0, 7},
        {"the next table starts at line 0", {{0, 2, 0xFFFFFFFF}}, KOR_SUCCESS, 2, 0},
        {"the end", {{0, 0xFFFF, 0xFFFFFFFF}}, KOR_SUCCESS, 0xFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(_KorTqkInitializeFwDebugDump(handle_, 13), KOR_SUCCESS);
        const size_t steps = c.answers.size();
        Script(c.answers);
        uint8_t buffer[64];
        uint8_t more = 0;
        KOR_STATUS status = KOR_SUCCESS;
        for (size_t i = 0; i < steps; i++) {
            uint32_t size = sizeof(buffer);
            status = _KorTqkAcquireFwDebugDump(handle_, buffer, &size, &more, nullptr, nullptr);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(Context(handle_)->DebugDumpTableId, c.table);
        EXPECT_EQ(Context(handle_)->DebugDumpIndex, c.index);
        const bool walking = c.status == KOR_SUCCESS && c.table != 0xFFFF;
        EXPECT_EQ(Context(handle_)->DebugDumpInitialized, walking ? 1 : 0);
        EXPECT_EQ(more, walking ? 1 : 0);
    }
    // A stuck firmware is caught the same way.
    SetFault("dump_stuck", 1);
    gHook = nullptr;
    ASSERT_EQ(_KorTqkInitializeFwDebugDump(handle_, 16), KOR_SUCCESS);
    uint8_t buffer[256];
    uint32_t size = sizeof(buffer);
    uint8_t more = 1;
    EXPECT_EQ(_KorTqkAcquireFwDebugDump(handle_, buffer, &size, &more, nullptr, nullptr), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(more, 0);
}

TEST_F(TqkDump, FullDumpWalksEveryClusterWithTheCallersPosition) {
    uint16_t cluster = 0, table = 0;
    uint32_t index = 0;
    KOR_STATUS walked = KOR_SUCCESS;
    EXPECT_EQ(FullWalk(handle_, _KorTqkAcquireFullFwDebugDump, &cluster, &table, &index, &walked), AllClusterBytes());
    ASSERT_EQ(walked, KOR_SUCCESS);
    uint8_t more = 0;
    EXPECT_EQ(cluster, 0);
    EXPECT_EQ(table, 0);
    EXPECT_EQ(index, 0u);

    // The position rules on scripted answers: (answer) -> (status, position written back).
    const struct {
        const char* name;
        Next from, answer;
        KOR_STATUS status;
        Next to;
    } cases[] = {
        {"nothing moved", {1, 2, 3}, {1, 2, 3}, KOR_AQ_COMMAND_FAILED, {1, 2, 3}},
        {"a table ended, same table", {0, 1, 9}, {0, 1, 0xFFFFFFFF}, KOR_AQ_COMMAND_FAILED, {0, 1, 9}},
        {"a cluster ended, same cluster", {1, 1, 4}, {1, 0xFFFF, 0xFFFFFFFF}, KOR_AQ_COMMAND_FAILED, {1, 1, 4}},
        {"next line", {0, 1, 9}, {0, 1, 12}, KOR_SUCCESS, {0, 1, 12}},
        {"next table", {0, 1, 9}, {0, 2, 0xFFFFFFFF}, KOR_SUCCESS, {0, 2, 0}},
        {"next cluster", {0, 2, 9}, {1, 0xFFFF, 0xFFFFFFFF}, KOR_SUCCESS, {1, 0, 0}},
        {"the end", {1, 1, 9}, {0xFFFF, 0xFFFF, 0xFFFFFFFF}, KOR_SUCCESS, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script({c.answer});
        uint16_t cl = c.from.cluster, tb = c.from.table;
        uint32_t ix = c.from.index;
        uint8_t buffer[64];
        uint32_t size = sizeof(buffer);
        more = 7;
        EXPECT_EQ(_KorTqkAcquireFullFwDebugDump(handle_, buffer, &size, &more, &cl, &tb, &ix), c.status);
        EXPECT_EQ(cl, c.to.cluster);
        EXPECT_EQ(tb, c.to.table);
        EXPECT_EQ(ix, c.to.index);
        const bool end = c.answer.cluster == 0xFFFF;
        EXPECT_EQ(more, c.status == KOR_SUCCESS && !end ? 1 : 0);
    }

    // A chunk longer than the buffer it came into is refused.
    gHook = [](parvox_aci_desc* d, uint8_t*, uint16_t size, int* status) {
        d->datalen = (uint16_t)(size + 64);
        parvox_desc_set32(d, 20, 1);
        *status = PARVOX_SUCCESS;
        return d->opcode == PARVOX_ACI_OPC_GET_DEBUG_DUMP;
    };
    uint8_t chunk[64];
    uint16_t returned = 0;
    EXPECT_EQ(parvox_aci_get_debug_dump(hw_, 0, 0, 0, chunk, sizeof(chunk), &returned, nullptr, nullptr, nullptr),
              PARVOX_ERR_FW_RESP_INVALID);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(parvox_aci_get_debug_dump(hw_, 0, 0, 0, chunk, 0, &returned, nullptr, nullptr, nullptr),
              PARVOX_ERR_PARAM);
}

}  // namespace
