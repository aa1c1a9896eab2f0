// A 10-gigabit node of the adapter list opened for traffic on a virtual-time host with the tool
// kernel driver (whose DMA blocks hold the rings), and what the data-path tests read of it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "diag/parvox_diag.h"
#include "diag/parvox_diag_loopback.h"
#include "kernel/tool_driver.h"
#include "test_parvox_i_fixture.h"
#include "wire/wire_port.h"

namespace parvoxitest {

constexpr uint8_t kBus = 0x41;

struct Generation {
    const char* name;
    uint16_t deviceId;
};
// One function of each generation the presets offer.
const Generation kGenerations[] = {{"tqa", 0x10C8},   {"tqb", 0x10FB},   {"Tqd", 0x1528}, {"Tqe", 0x1563},
                                   {"TQF_x", 0x15AB}, {"TQF_a", 0x15C2}, {"Tqk", 0x57B0}, {"Vqh", 0x126F}};

class ParvoxLoopback : public ParvoxHost {
protected:
    static hostsim::kernel::ToolMemory& Dma() { return hostsim::kernel::ToolDriverInterface::shared()->memory(); }

    void StartNode(uint16_t deviceId, const std::vector<nlohmann::json>& more = {}) {
        std::vector<nlohmann::json> functions = {ParvoxFunction(deviceId, kBus)};
        functions[0]["revision"] = "0x01";  // as the presets make them
        functions.insert(functions.end(), more.begin(), more.end());
        ASSERT_NO_FATAL_FAILURE(Start(functions, true));
        blocksBefore_ = Dma().blockCount();
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node_), KOR_SUCCESS);
        blocksOpen_ = Dma().blockCount();
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        ParvoxHost::TearDown();
    }
    KOR_STATUS Run(BRUN_TEST_ID id, void* argument = nullptr, char* buffer = nullptr) {
        volatile uint32_t stop = 0;
        return BrunPerformDiagnosticTest(node_, nullptr, 0, id, &stop, argument, buffer);
    }
    bool Supported(uint32_t id) {
        uint32_t ids[64] = {};
        uint32_t count = 64;
        EXPECT_EQ(_BrunParvoxGetSupportedTests(node_, &count, ids), KOR_SUCCESS);
        return std::find(ids, ids + count, id) != ids + count;
    }
    // A short MAC-loopback transfer through slot 21, with every frame checked.
    KOR_STATUS ShortMacLoopback(uint64_t packets) {
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketsToSend = packets;
        p.PacketSize = 200;
        p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p.DiagTestMaxMissingPackets = 10;
        p.VerifyReceiveData = 1;
        p.PacketVerifyPercentage = 100;
        p.ConfirmEveryTransmit = 1;
        p.ClearStatsCounts = 1;
        volatile uint32_t stop = 0;
        return _BrunParvoxTestMacLoopback(node_, &p, nullptr, 0, nullptr, &stop);
    }

    size_t blocksBefore_ = 0;  // DMA blocks before the adapter was opened
    size_t blocksOpen_ = 0;    // and once it was open, before any ring
    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
};

}  // namespace parvoxitest
