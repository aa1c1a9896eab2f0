// The 10-gigabit FIFO windows and the FIFO, memory-shorts and ECC tests on simulated functions:
// each dword lands where the hardware keeps it, and each test passes on a sound memory and fails
// on the knob that breaks what it checks.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/parvox_diag_fifo.h"
#include "long_pass.h"
#include "private/parvox_i_fifo.h"
#include "model/parvox/parvox_model.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kFifoTqd = 0x1528;
constexpr uint32_t kFifoLaterFirstBytes = 0x60000;
constexpr uint32_t kFifoLaterBytes = 0x88000;

// A case that passes over the whole FIFO (several hundred thousand dwords, each a few window
// accesses) checks values: it runs in the g++ build, and the sanitizer build runs the cases
// that stop at their fault, which take the same code.
bool WholePassHere(bool wholePass) { return !wholePass || !lumora_test::kSanitizerBuild; }

class ParvoxFifo : public ParvoxDiagNode {
protected:
    KOR_ADAPTER_HANDLE Handle() { return node_->AdapterHandle; }
    // A dword as the device's window shows it: the window's address word with the read bit,
    // then its data register (the first window's data bytes cover a 32-byte line, the
    // second's 16; tqb's second window takes the address doubled).
    uint32_t WindowDword(bool first, uint32_t byte, bool doubled = false) {
        const uint32_t line = first ? 32 : 16;
        const uint32_t address = (byte & ~(line - 1)) * (doubled ? 2 : 1);
        SetDeviceRegister(first ? 0x3600 : 0xC600, address | 0x40000000);
        return DeviceRegister((first ? 0x3610 : 0xC610) + byte % line);
    }
};

TEST_F(ParvoxFifo, EachDwordLandsInItsWindowAtItsAddress) {
    const struct {
        uint16_t deviceId;
        uint32_t dword;
        bool first;           // the window the hardware keeps it behind
        uint32_t windowByte;  // its byte in that window
        bool doubled;
    } cases[] = {
        // tqa and tqb have no first window after bring-up: everything is behind the second.
        {kTqa, 0, false, 0, false},
        {kTqa, 0x50000 / 4 - 1, false, 0x50000 - 4, false},
        {kTqb, 5, false, 20, true},
        {kTqb, 0x28000 / 4 - 1, false, 0x28000 - 4, true},
        // Later: the first window's 32-byte lines (a dword in the upper half of a line), then
        // the second window from its own byte 0.
        {kFifoTqd, 0x1234 / 4 + 4, true, 0x1244, false},
        {kFifoTqd, kFifoLaterFirstBytes / 4 - 1, true, kFifoLaterFirstBytes - 4, false},
        {kFifoTqd, kFifoLaterFirstBytes / 4, false, 0, false},
        {kTqk, kFifoLaterBytes / 4 - 3, false, kFifoLaterBytes - kFifoLaterFirstBytes - 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " dword " << c.dword);
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, nlohmann::json::object()));
        const uint32_t value = 0xC0DE0000 | (c.dword & 0xFFFF);
        // The dwords beside it keep their own values: a write changes one dword of its line.
        const uint32_t before = c.dword - (c.dword != 0 ? 1 : 0);
        ASSERT_EQ(KorWriteFifo32(Handle(), before, 0x0BEF0BEF), KOR_SUCCESS);
        ASSERT_EQ(KorWriteFifo32(Handle(), c.dword, value), KOR_SUCCESS);
        EXPECT_EQ(WindowDword(c.first, c.windowByte, c.doubled), value);
        uint32_t read = 0;
        EXPECT_EQ(KorReadFifo32(Handle(), c.dword, &read), KOR_SUCCESS);
        EXPECT_EQ(read, value);
        if (before != c.dword) {
            EXPECT_EQ(KorReadFifo32(Handle(), before, &read), KOR_SUCCESS);
            EXPECT_EQ(read, 0x0BEF0BEFu);
        }
        Drop();
    }
}

TEST_F(ParvoxFifo, AnIndexAtTheFifoSizeIsRefusedWithoutTouchingTheWindows) {
    for (uint16_t deviceId : {kTqb, kFifoTqd}) {
        SCOPED_TRACE(deviceId);
        ASSERT_NO_FATAL_FAILURE(BringNode(deviceId, nlohmann::json::object()));
        const uint32_t size = KorGetFifoSize(Handle(), 0);
        ASSERT_EQ(size, deviceId == kTqb ? 0x28000u : kFifoLaterBytes);
        SetDeviceRegister(0x3600, 0x120);
        SetDeviceRegister(0xC600, 0x340);
        uint32_t read = 0xFEEDFEED;
        EXPECT_EQ(KorReadFifo32(Handle(), size / 4, &read), KOR_INVALID_PARAMETER);
        EXPECT_EQ(KorWriteFifo32(Handle(), size / 4, 1), KOR_INVALID_PARAMETER);
        EXPECT_EQ(read, 0xFEEDFEEDu);
        EXPECT_EQ(DeviceRegister(0x3600), 0x120u);
        EXPECT_EQ(DeviceRegister(0xC600), 0x340u);
        EXPECT_EQ(KorReadFifo32(Handle(), size / 4 - 1, &read), KOR_SUCCESS);
        Drop();
    }
}

TEST_F(ParvoxFifo, MemoryShortsTestFindsTwoDataLinesWiredTogether) {
    const struct {
        uint16_t deviceId;
        int64_t shorted;  // data lines a << 8 | b
        KOR_STATUS status;
        bool wholePass;
    } cases[] = {
        {kTqb, 0, KOR_SUCCESS, true},
        {kTqb, 4 << 8 | 5, BRUN_STATUS_FIFO_TEST_FAILED, false},        // writing 0x10 reads 0x30
        {kFifoTqd, 31 << 8 | 28, BRUN_STATUS_FIFO_TEST_FAILED, false},  // writing 0x10000000 reads 0x90000000
        // Two lines the walking ones never set alone are out of its reach.
        {kTqb, 1 << 8 | 2, KOR_SUCCESS, true},
    };
    for (const auto& c : cases) {
        if (!WholePassHere(c.wholePass)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " shorted " << c.shorted);
        nlohmann::json faults = nlohmann::json::object();
        if (c.shorted != 0) {
            faults["fifo_data_lines_shorted"] = c.shorted;
        }
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, faults));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestMemoryShorts, nullptr);
        EXPECT_EQ(BrunTestMemoryShorts(node_, nullptr), c.status);
        Drop();
    }
}

TEST_F(ParvoxFifo, EccTestFindsADwordWithBadCheckBits) {
    const struct {
        uint16_t deviceId;
        int64_t badDword;  // + 1; 0 none
        KOR_STATUS status;
    } cases[] = {
        {kFifoTqd, 0, KOR_SUCCESS},
        {kFifoTqd, 8 * 100 + 1, BRUN_STATUS_FIFO_TEST_FAILED},                   // first window
        {kTqk, kFifoLaterFirstBytes / 4 + 8 + 1, BRUN_STATUS_FIFO_TEST_FAILED},  // second window
        // The last one tested: after the test's adapter reset tqb counts 0x80000 bytes in the
        // first window and 0x28000 in the second.
        {kTqb, (0x80000 + 0x28000) / 4 - 8 + 1, BRUN_STATUS_FIFO_TEST_FAILED},
        // tqa's test only resets the adapter.
        {kTqa, 1, KOR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " bad dword + 1 " << c.badDword);
        nlohmann::json faults = nlohmann::json::object();
        if (c.badDword != 0) {
            faults["fifo_ecc_error"] = c.badDword;
        }
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, faults));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestEcc, nullptr);
        EXPECT_EQ(BrunTestEcc(node_, nullptr), c.status);
        // A complete pass leaves both ECC controls off.
        if (c.status == KOR_SUCCESS && c.deviceId != kTqa) {
            EXPECT_EQ(DeviceRegister(0x3F70), 0u);
            EXPECT_EQ(DeviceRegister(0xCF70), 0u);
        }
        Drop();
    }
}

TEST_F(ParvoxFifo, FifoTestRunsItsThreePartsAndAnswersTheFirstFailure) {
    const struct {
        const char* knob;
        int64_t value;
        KOR_STATUS status;
        bool wholePass;  // the ECC part comes after two passes over the whole FIFO
    } cases[] = {
        {nullptr, 0, KOR_SUCCESS, true},
        {"fifo_data_lines_shorted", 8 << 8 | 9, BRUN_STATUS_FIFO_TEST_FAILED, false},
        {"fifo_ecc_error", 16 + 1, BRUN_STATUS_FIFO_TEST_FAILED, true},
    };
    for (const auto& c : cases) {
        if (!WholePassHere(c.wholePass)) {
            continue;
        }
        SCOPED_TRACE(c.knob != nullptr ? c.knob : "clean");
        nlohmann::json faults = nlohmann::json::object();
        if (c.knob != nullptr) {
            faults[c.knob] = c.value;
        }
        ASSERT_NO_FATAL_FAILURE(BringNode(kTqb, faults));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestFifo, nullptr);
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestFifo(node_, &stop), c.status);
        Drop();
    }
}

}  // namespace

namespace {

using namespace parvoxitest;

// The paged analog registers of tqb and the single page of tqa, through the module's slots.
class ParvoxAnalog : public ParvoxDiagNode {
protected:
    const hostsim::parvox::AnalogRegisters& Analog() {
        return *dynamic_cast<hostsim::parvox::ParvoxModel&>(Function().model()).analog();
    }
    KOR_ADAPTER_HANDLE Handle() { return node_->AdapterHandle; }
};

TEST_F(ParvoxAnalog, APagedWriteLandsInItsPageAndReadsBackThere) {
    const struct {
        uint16_t deviceId;
        uint32_t page;
        uint32_t heldPage;  // the page the hardware keeps it in
    } cases[] = {
        {kTqb, 3, 3}, {kTqb, 14, 14}, {kTqa, 7, 0},  // tqa has one page: the page is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " page " << c.page);
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, nlohmann::json::object()));
        ASSERT_EQ(KorWriteAnalogRegister8(Handle(), c.page, 0x20, 0x5A), KOR_SUCCESS);
        EXPECT_EQ(Analog().value(c.heldPage, 0x20), 0x5A);
        if (c.heldPage != 0) {
            EXPECT_EQ(Analog().value(0, 0x20), 0);
        }
        uint8_t value = 0;
        EXPECT_EQ(KorReadAnalogRegister8(Handle(), c.page, 0x20, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0x5A);
        Drop();
    }
}

TEST_F(ParvoxAnalog, BadPagesAndAHeldSemaphoreAreRefusedUntouched) {
    const struct {
        uint16_t deviceId;
        const char* knob;
        int64_t value;
        uint32_t page;
        KOR_STATUS status;
    } cases[] = {
        {kTqb, nullptr, 0, 15, KOR_INVALID_PARAMETER},
        {kTqb, "swfw_fw_held", 0x100, 2, KOR_INVALID_PARAMETER},  // the firmware holds the MAC CSRs
        {kFifoTqd, nullptr, 0, 0, KOR_NOT_IMPLEMENTED},           // no analog registers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " page " << c.page);
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, nlohmann::json::object()));
        if (c.knob != nullptr) {
            SetFault(c.knob, c.value);
        }
        EXPECT_EQ(KorWriteAnalogRegister8(Handle(), c.page, 0x20, 0x77), c.status);
        uint8_t value = 0xEE;
        EXPECT_EQ(KorReadAnalogRegister8(Handle(), c.page, 0x20, &value), c.status);
        EXPECT_EQ(value, 0xEE);
        if (c.deviceId == kTqb) {
            for (uint32_t page = 0; page < hostsim::parvox::kAnalogPages; page++) {
                EXPECT_EQ(Analog().value(page, 0x20), 0);
            }
            EXPECT_NE(Analog().value(0, 1), c.page);
        }
        Drop();
    }
}

}  // namespace

namespace {

using namespace parvoxitest;

// The packet-buffer memories read through the module: the receive memory's dwords through the
// indirect pair, the transmit memory's through the four-dword window.
class ParvoxPacketBuffer : public ParvoxDiagNode {
protected:
    hostsim::parvox::PacketBufferMemory& Memory() {
        return *dynamic_cast<hostsim::parvox::ParvoxModel&>(Function().model()).packetBuffer();
    }
    KOR_ADAPTER_HANDLE Handle() { return node_->AdapterHandle; }
};

TEST_F(ParvoxPacketBuffer, EveryDwordReadsItsOwnValueOnBothSidesOfTheSplit) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqb, nlohmann::json::object()));
    const uint32_t total = KorGetTotalPacketBufferSize(Handle()) / 4;
    // Each dword of a line, the last two receive dwords, the first transmit dwords and the last.
    const uint32_t dwords[] = {0, 1, 2, 3, 538, 539, 540, 541, 543, 544, total - 1};
    for (uint32_t dword : dwords) {
        Memory().set(dword, 0xB0F0000 + dword);
    }
    for (uint32_t dword : dwords) {
        SCOPED_TRACE(dword);
        uint32_t value = 0;
        EXPECT_EQ(_KorParvoxReadPacketBuffer32(Handle(), dword, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0xB0F0000 + dword);
    }
    uint32_t value = 0x12345678;
    EXPECT_EQ(_KorParvoxReadPacketBuffer32(Handle(), total, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(value, 0x12345678u);
}

TEST_F(ParvoxPacketBuffer, AWindowThatNeverShowsReadyIsATimeOut) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kFifoTqd, {{"packet_buffer_window_stuck", 1}}));
    Memory().set(539, 0x539);
    Memory().set(540, 0x540);
    uint32_t value = 0;
    EXPECT_EQ(_KorParvoxReadPacketBuffer32(Handle(), 539, &value), KOR_SUCCESS);  // the indirect pair has no wait
    EXPECT_EQ(value, 0x539u);
    value = 0xDEAD;
    EXPECT_EQ(_KorParvoxReadPacketBuffer32(Handle(), 540, &value), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(value, 0xDEADu);
}

// tqa's packet buffers through the slot: receive dwords behind the 0x2F08 window, transmit ones
// behind 0x7F08, each line of four loaded on request; the split gives the two as dword ranges.
TEST_F(ParvoxPacketBuffer, TqaReadsEachSideThroughItsWindowAndTheSplitNamesTheRanges) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqa, nlohmann::json::object()));
    uint32_t start = 1, end = 0;
    ASSERT_EQ(KorGetPacketBufferSplit(Handle(), 0, &start, &end), KOR_SUCCESS);
    const uint32_t receive = end;
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(receive, 0x10000u / 4);
    ASSERT_EQ(KorGetPacketBufferSplit(Handle(), 1, &start, &end), KOR_SUCCESS);
    EXPECT_EQ(start, receive);
    EXPECT_EQ(end, KorGetTotalPacketBufferSize(Handle()) / 4);
    const uint32_t dwords[] = {0, 1, 3, 4, 0x1235, receive - 1, receive, receive + 6, end - 1};
    for (uint32_t dword : dwords) {
        Memory().set(dword, 0xA0000000 + dword);
    }
    for (uint32_t dword : dwords) {
        SCOPED_TRACE(dword);
        uint32_t value = 0;
        EXPECT_EQ(KorSetPacketBufferSplit(Handle(), dword, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0xA0000000 + dword);
    }
    uint32_t value = 0x77;
    EXPECT_EQ(KorSetPacketBufferSplit(Handle(), end, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(value, 0x77u);
}

TEST_F(ParvoxPacketBuffer, TqaWindowThatStaysBusyIsATimeOut) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqa, {{"packet_buffer_window_stuck", 1}}));
    Memory().set(7, 0x7);
    uint32_t value = 0xDEAD;
    EXPECT_EQ(KorSetPacketBufferSplit(Handle(), 7, &value), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(value, 0xDEADu);
}

}  // namespace
