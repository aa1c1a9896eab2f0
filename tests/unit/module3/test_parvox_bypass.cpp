// Bypass adapters on the simulated host: which function is marked and carries the bypass
// slots, the mode fields and the watchdog of the controller's control word, and the clearing
// of its event log, all through the simulated controller on the pin register.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "private/parvox_i_bypass.h"
#include "shared/parvox_mac.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kBypassTqb = 0x155D;
constexpr uint16_t kBypassTqd = 0x155C;

// Every exchange with the controller, as the module sent it.
std::vector<uint32_t> gExchanges;
int gFailEepromReads = 0;
int gFailExchangesFrom = -1;  // the exchange (counted from 0) that fails from then on

int RecordedExchange(parvox_hw* hw, uint32_t command, uint32_t* status) {
    if (gFailExchangesFrom >= 0 && (int)gExchanges.size() >= gFailExchangesFrom) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    gExchanges.push_back(command);
    return parvox_bypass_rw_generic(hw, command, status);
}

int FailingEepromRead(parvox_hw* hw, uint32_t address, uint8_t* byte) {
    if (gFailEepromReads > 0) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    return parvox_bypass_rd_eep_generic(hw, address, byte);
}

std::vector<uint32_t> LogWrites() {
    std::vector<uint32_t> writes;
    for (uint32_t c : gExchanges) {
        if ((c & 0xFFFF0000) == 0xA0010000) {
            writes.push_back(c);
        }
    }
    return writes;
}

class ParvoxBypassAdapter : public ParvoxHost {
protected:
    void TearDown() override {
        gExchanges.clear();
        gFailEepromReads = 0;
        gFailExchangesFrom = -1;
        ParvoxHost::TearDown();
    }
    // Both bypass adapters, each with its two functions.
    void StartBoth() {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kBypassTqb, 0x41, 0), ParvoxFunction(kBypassTqb, 0x41, 1),
                                       ParvoxFunction(kBypassTqd, 0x43, 0), ParvoxFunction(kBypassTqd, 0x43, 1)}));
    }
    KOR_ADAPTER_HANDLE OpenRecorded(uint8_t bus, uint8_t function = 0) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(KOR_INIT_FLAG_EEPROM, &handle, Location(bus, function)), KOR_SUCCESS);
        if (handle != nullptr) {
            Context(handle)->Hw.mac.ops.bypass_rw = RecordedExchange;
            Context(handle)->Hw.mac.ops.bypass_rd_eep = FailingEepromRead;
        }
        gExchanges.clear();
        return handle;
    }
    // Writes one byte of the controller's EEPROM through its own write command.
    void ControllerWrite(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value) {
        uint32_t answer = 0;
        ASSERT_EQ(parvox_bypass_rw_generic(&Context(handle)->Hw, 0xA0010000 | address << 8 | value, &answer),
                  PARVOX_SUCCESS);
    }
};

// Only function 0 of a bypass device id is marked, gets its generation's pins and carries
// the six slots; function 1 of the same board is an ordinary function.
TEST_F(ParvoxBypassAdapter, FunctionZeroIsMarkedAndCarriesTheSlots) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    const struct {
        uint8_t bus, function;
        bool bypass;
        uint32_t firstPair[2];
        uint32_t lastPair[2];
    } cases[] = {
        {0x41, 0, true, {0x1, 0x100}, {0x40, 0x4000}},
        {0x41, 1, false, {0, 0}, {0, 0}},
        {0x43, 0, true, {0x8, 0x800}, {0x1, 0x100}},
        {0x43, 1, false, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LocationText(c.bus, c.function));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(KOR_INIT_FLAG_EEPROM, &handle, Location(c.bus, c.function)), KOR_SUCCESS);
        const KorAdapter* adapter = Adapter(handle);
        EXPECT_EQ(adapter->Bypass.Adapter, c.bypass ? 1 : 0);
        EXPECT_EQ(adapter->Bypass.InterfaceWord, c.bypass ? 0x20u : 0u);
        EXPECT_EQ(adapter->Bypass.PinMasks[0][0], c.firstPair[0]);
        EXPECT_EQ(adapter->Bypass.PinMasks[0][1], c.firstPair[1]);
        EXPECT_EQ(adapter->Bypass.PinMasks[3][0], c.lastPair[0]);
        EXPECT_EQ(adapter->Bypass.PinMasks[3][1], c.lastPair[1]);
        const KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
        for (const void* slot :
             {(const void*)ops.Reserved347, (const void*)ops.Reserved348, (const void*)ops.Reserved349,
              (const void*)ops.Reserved350, (const void*)ops.Reserved351, (const void*)ops.ClearBypassLog}) {
            EXPECT_EQ(slot != nullptr, c.bypass);
        }
    }
}

// A mode set changes only its field (mask and value by field), the controller keeps it, and
// a read maps a stored 0 to 4 on fields 1-5; out-of-range arguments never reach the
// controller. Both generations' pins.
TEST_F(ParvoxBypassAdapter, ModeFieldsRoundTripThroughTheController) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    for (uint8_t bus : {0x41, 0x43}) {
        SCOPED_TRACE(bus);
        KOR_ADAPTER_HANDLE handle = OpenRecorded(bus);
        ASSERT_NE(handle, nullptr);
        const struct {
            uint32_t field, index, written, read;
        } sets[] = {
            {3, 2, 0x200, 2}, {5, 3, 0x3000, 3}, {1, 1, 0x10, 1}, {0, 3, 0x3, 3}, {4, 4, 0, 4},
        };
        uint32_t expected = 0;
        for (const auto& s : sets) {
            SCOPED_TRACE(s.field);
            gExchanges.clear();
            // Through the unnamed slot, as a caller of the operation table reaches it.
            KOR_PARVOX_BYPASS_MODE_ARGUMENT argument = {s.field, s.index};
            ASSERT_EQ(Adapter(handle)->Operations.Reserved347(handle, &argument), KOR_SUCCESS);
            const uint32_t shift = s.field == 0 ? 0 : 2 + 2 * s.field;
            expected = (expected & ~(0x3u << shift)) | s.written;
            // The write exchange carries the whole word with the write bit.
            ASSERT_GE(gExchanges.size(), 2u);
            EXPECT_EQ(gExchanges[1] & 0x773F3, expected) << std::hex << gExchanges[1];
            EXPECT_EQ(gExchanges[1] & 0xE0000000, 0x20000000u);
            uint32_t mode = 99;
            ASSERT_EQ(_KorParvoxGetBypassMode(handle, s.field, &mode), KOR_SUCCESS);
            EXPECT_EQ(mode, s.read);
        }
        uint32_t mode = 99;
        ASSERT_EQ(_KorParvoxGetBypassMode(handle, 2, &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, 4u) << "field 2 was never set: stored 0 reads 4";
        ASSERT_EQ(_KorParvoxSetBypassMode(handle, 0, 4), KOR_SUCCESS);
        ASSERT_EQ(_KorParvoxGetBypassMode(handle, 0, &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, 0u) << "field 0 reads a stored 0 as 0";

        gExchanges.clear();
        EXPECT_EQ(_KorParvoxSetBypassMode(handle, 6, 0), KOR_INVALID_PARAMETER);
        EXPECT_EQ(_KorParvoxSetBypassMode(handle, 0, 5), KOR_INVALID_PARAMETER);
        EXPECT_EQ(_KorParvoxGetBypassMode(handle, 6, &mode), KOR_INVALID_PARAMETER);
        EXPECT_EQ(_KorParvoxGetBypassMode(handle, 0, nullptr), KOR_INVALID_PARAMETER);
        EXPECT_EQ(_KorParvoxGetBypassMode(nullptr, 0, &mode), KOR_INVALID_ADAPTER_HANDLE);
        EXPECT_TRUE(gExchanges.empty());
    }
}

// The watchdog's enable bit and time-out; a selection of 8 is refused untouched; a
// controller that loses writes fails the set (it never confirms) and keeps its word; a
// failed read is a configuration failure.
TEST_F(ParvoxBypassAdapter, WatchdogAndSetsThatNeverConfirm) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    KOR_ADAPTER_HANDLE handle = OpenRecorded(0x41);
    ASSERT_NE(handle, nullptr);
    uint32_t selection = 5;
    ASSERT_EQ(Adapter(handle)->Operations.Reserved348(handle, &selection), KOR_SUCCESS);
    uint8_t enable = 1;
    ASSERT_EQ(Adapter(handle)->Operations.Reserved349(handle, &enable), KOR_SUCCESS);
    KOR_PARVOX_BYPASS_WATCHDOG_ARGUMENT watchdog = {};
    ASSERT_EQ(Adapter(handle)->Operations.Reserved351(handle, &watchdog), KOR_SUCCESS);
    EXPECT_EQ(watchdog.Enabled, 1);
    EXPECT_EQ(watchdog.Selection, 5u);
    ASSERT_EQ(_KorParvoxEnableBypassWatchdog(handle, false), KOR_SUCCESS);
    ASSERT_EQ(_KorParvoxGetBypassWatchdog(handle, &watchdog.Enabled, &watchdog.Selection), KOR_SUCCESS);
    EXPECT_EQ(watchdog.Enabled, 0);
    EXPECT_EQ(watchdog.Selection, 5u) << "the time-out stays";

    gExchanges.clear();
    EXPECT_EQ(_KorParvoxSetBypassWatchdogTimeout(handle, 8), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(gExchanges.empty());

    SetFault("bypass_no_effect", 1);
    EXPECT_EQ(_KorParvoxSetBypassMode(handle, 3, 2), KOR_INVALID_PARAMETER);
    uint32_t mode = 0;
    SetFault("bypass_no_effect", 0);
    ASSERT_EQ(_KorParvoxGetBypassMode(handle, 3, &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, 4u) << "the lost write left field 3 as it was";

    gFailExchangesFrom = (int)gExchanges.size();
    EXPECT_EQ(_KorParvoxGetBypassMode(handle, 3, &mode), KOR_CONFIGURATION_FAILED);
    EXPECT_EQ(_KorParvoxGetBypassWatchdog(handle, &watchdog.Enabled, &watchdog.Selection), KOR_CONFIGURATION_FAILED);
}

// A caller of the access layer reaches the five unnamed slots by their positions and argument
// records alone: set and read a mode field and the watchdog; a missing argument is refused
// before the controller is asked; the ordinary function of the board has none of the slots.
TEST_F(ParvoxBypassAdapter, TheUnnamedSlotsThroughTheReservedPositionCall) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    for (uint8_t bus : {0x41, 0x43}) {
        SCOPED_TRACE(bus);
        KOR_ADAPTER_HANDLE handle = OpenRecorded(bus);
        ASSERT_NE(handle, nullptr);
        KOR_PARVOX_BYPASS_MODE_ARGUMENT set = {3, 2};
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_SET_BYPASS_MODE, &set), KOR_SUCCESS);
        KOR_PARVOX_BYPASS_MODE_ARGUMENT read = {3, 99};
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_GET_BYPASS_MODE, &read), KOR_SUCCESS);
        EXPECT_EQ(read.Mode, 2u);
        read = {2, 99};
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_GET_BYPASS_MODE, &read), KOR_SUCCESS);
        EXPECT_EQ(read.Mode, 4u) << "a field never set reads 4";
        uint32_t selection = 6;
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_SET_BYPASS_WATCHDOG_TIMEOUT, &selection),
                  KOR_SUCCESS);
        uint8_t enable = 1;
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_ENABLE_BYPASS_WATCHDOG, &enable), KOR_SUCCESS);
        KOR_PARVOX_BYPASS_WATCHDOG_ARGUMENT watchdog = {0, 0};
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_GET_BYPASS_WATCHDOG, &watchdog), KOR_SUCCESS);
        EXPECT_EQ(watchdog.Enabled, 1);
        EXPECT_EQ(watchdog.Selection, 6u);
        enable = 0;
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_ENABLE_BYPASS_WATCHDOG, &enable), KOR_SUCCESS);
        ASSERT_EQ(_KorCallReservedOperation(handle, KOR_PARVOX_SLOT_GET_BYPASS_WATCHDOG, &watchdog), KOR_SUCCESS);
        EXPECT_EQ(watchdog.Enabled, 0);
        EXPECT_EQ(watchdog.Selection, 6u);

        gExchanges.clear();
        for (uint32_t position : {KOR_PARVOX_SLOT_SET_BYPASS_MODE, KOR_PARVOX_SLOT_SET_BYPASS_WATCHDOG_TIMEOUT,
                                  KOR_PARVOX_SLOT_ENABLE_BYPASS_WATCHDOG, KOR_PARVOX_SLOT_GET_BYPASS_MODE,
                                  KOR_PARVOX_SLOT_GET_BYPASS_WATCHDOG}) {
            EXPECT_EQ(_KorCallReservedOperation(handle, position, nullptr), KOR_INVALID_PARAMETER) << position;
        }
        EXPECT_TRUE(gExchanges.empty());

        KOR_ADAPTER_HANDLE ordinary = nullptr;
        ASSERT_EQ(Open(KOR_INIT_FLAG_EEPROM, &ordinary, Location(bus, 1)), KOR_SUCCESS);
        EXPECT_EQ(_KorCallReservedOperation(ordinary, KOR_PARVOX_SLOT_GET_BYPASS_MODE, &read), KOR_NOT_IMPLEMENTED);
    }
}

// The log clear walks back from the newest entry to the first one already cleared (bit 27)
// or empty (bit 26 clear), across entry 0 to entry 43, and rewrites the entries' top bytes
// with bit 3 clear, the oldest first.
TEST_F(ParvoxBypassAdapter, LogClearWalksBackAndRewritesOldestFirst) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    KOR_ADAPTER_HANDLE handle = OpenRecorded(0x43);
    ASSERT_NE(handle, nullptr);
    // The new controller's log: head 0x10, entries 0-2 open (top byte 0x04), entry 43 erased.
    ASSERT_EQ(Adapter(handle)->Operations.ClearBypassLog(handle), KOR_SUCCESS);
    ASSERT_GE(gExchanges.size(), 2u);
    EXPECT_EQ(gExchanges[0], 0xA0000100u);
    EXPECT_EQ(gExchanges[1], 0x80000100u);
    EXPECT_EQ(LogWrites(), (std::vector<uint32_t>{0xA0011304, 0xA0011804, 0xA0011D04}));

    // Newest entry 0 with entry 43 open before it: the walk wraps to head + 215.
    ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, 0, 0));
    const uint32_t entry43 = 0x10 + 43 * 5;
    const uint8_t bytes[5] = {0x01, 0x02, 0x03, 0x14, 0x55};
    for (uint32_t i = 0; i < 5; i++) {
        ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, entry43 + i, bytes[i]));
    }
    gExchanges.clear();
    ASSERT_EQ(_KorParvoxClearBypassLog(handle), KOR_SUCCESS);
    EXPECT_EQ(LogWrites(), (std::vector<uint32_t>{0xA001EA14, 0xA0011304}));

    // A newest entry already cleared (bit 27 set): nothing is rewritten.
    ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, 0x10 + 3, 0x0C));
    gExchanges.clear();
    ASSERT_EQ(_KorParvoxClearBypassLog(handle), KOR_SUCCESS);
    EXPECT_TRUE(LogWrites().empty());

    // A status word naming an entry past the log, or a head that puts the entry outside the
    // EEPROM, is refused before any read of the entry and rewrites nothing.
    for (const auto& status : {std::pair<uint8_t, uint8_t>{44, 0x10}, {40, 0x40}}) {
        ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, 0, status.first));
        ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, 1, status.second));
        gExchanges.clear();
        EXPECT_EQ(_KorParvoxClearBypassLog(handle), KOR_EEPROM_READ_FAILED) << (int)status.first;
        EXPECT_EQ(gExchanges.size(), 2u) << "only the status was read";
    }
    ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, 0, 0));
    ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, 1, 0x10));

    // Failures: an EEPROM read, and an exchange.
    ASSERT_NO_FATAL_FAILURE(ControllerWrite(handle, 0x10 + 3, 0x04));
    gFailEepromReads = 1;
    EXPECT_EQ(_KorParvoxClearBypassLog(handle), KOR_EEPROM_READ_FAILED);
    gFailEepromReads = 0;
    gExchanges.clear();
    gFailExchangesFrom = 1;
    EXPECT_EQ(_KorParvoxClearBypassLog(handle), KOR_CONFIGURATION_FAILED);
}

}  // namespace
