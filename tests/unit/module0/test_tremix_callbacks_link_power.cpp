// The gigabit module's link-mode, LED, EEE, thermal, firmware, identification and mPHY
// callbacks on simulated adapters, with the blinks timed on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_serial_flash.h"
#include "private/tremix_i_callbacks.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "test_tremix_fixture.h"
#include "test_vosk_sim_support.h"

namespace {

using namespace tremixtest;

// Reads a register through the public call. The check is non-fatal because ASSERT macros cannot be
// used in a function that returns a value; the result starts at 0 in case the read fails.
uint32_t CbReg(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS) << std::hex << offset;
    return value;
}

// A failed write ends this helper only, and the calling test goes on.
void CbSet(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    ASSERT_EQ(KorWriteMacRegister32(handle, offset, value), KOR_SUCCESS) << std::hex << offset;
}

class TremixCallbacks : public TremixHost {
protected:
    // Starts a host with one function and opens it for NVM access, without traffic. Its checks do
    // not stop the test, so callers compare the handle with null before they use it.
    KOR_ADAPTER_HANDLE OpenOne(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        Start(false, {TremixFunction(kBus, deviceId, faults)});
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        return handle;
    }
    // The model is looked up by a written-out PCI address, so the host must be started and have
    // its function at 0000:18:00.0 before this is called.
    hostsim::vosk::VoskModel& Sim() {
        return vosktest::Model(host().function(*hostsim::PciLocation::parse("0000:18:00.0")));
    }
    // Virtual time in whole milliseconds, rounded down: 1999999 ns reads as 1.
    uint64_t NowMs() { return Sim().nowNs() / 1000000; }
};

struct MediaCase {
    const char* name;
    uint16_t deviceId;
    int64_t linkModeKnob;  // 0: as the board is built
    uint32_t interfaceType;
    // When this is not KOR_SUCCESS, modeCount is not looked at.
    KOR_STATUS modesStatus;
    uint32_t modeCount;
    uint32_t media;
    uint32_t speeds;
};

// googletest finds this overload by the argument's type and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const MediaCase& c, std::ostream* out) { *out << c.name; }

class TremixMedia : public TremixCallbacks, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(TremixMedia, InterfaceModesMediaAndSpeedsFollowTheTypeAndTheBoard) {
    const MediaCase& c = GetParam();
    nlohmann::json faults = nlohmann::json::object();
    if (c.linkModeKnob != 0) {
        faults["link_mode"] = c.linkModeKnob;
    }
    KOR_ADAPTER_HANDLE h = OpenOne(c.deviceId, faults);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(KorGetInterfaceType(h), c.interfaceType);
    uint32_t codes[8] = {};
    // Goes in as the room in codes and comes back as the number of modes written.
    uint32_t count = 8;
    EXPECT_EQ(Adapter(h)->Operations.GetLinkModeString(h, codes, &count), c.modesStatus);
    if (c.modesStatus == KOR_SUCCESS) {
        ASSERT_EQ(count, c.modeCount);
        // Codes run upwards from 2, so a type with three modes gives 2, 3, 4 and ends at SerDes,
        // while four modes end at 1000BASE-KX.
        const uint32_t expected[4] = {2, 3, 4, 5};
        EXPECT_EQ(memcmp(codes, expected, count * sizeof(uint32_t)), 0);
        EXPECT_STREQ(KorGetNameString(codes[count - 1]), count == 4 ? "1000BASE-KX" : "SerDes");
    }
    EXPECT_EQ(KorGetMediaType(h), c.media);
    uint32_t speeds = 0;
    EXPECT_EQ(KorGetLinkCapabilities(h, &speeds), KOR_SUCCESS);
    EXPECT_EQ(speeds, c.speeds);
}

// The knob changes the answers of one and the same device: 0x1521 is tried as built, with 2 and
// with 3. Speeds 0x42F are the copper set 0x2F with bit 10 added, and the backplane and fibre rows
// keep just 0x20.
const MediaCase kMediaCases[] = {
    {"CopperGqai", 0x1521, 0, 2, KOR_SUCCESS, 4, 0, 0x2F},
    {"KxBoardGqai", 0x1521, 2, 5, KOR_SUCCESS, 4, 3, 0x20},
    {"SgmiiGqai", 0x1521, 3, 3, KOR_SUCCESS, 4, 0, 0x2F},
    {"CopperGqagWith2500", 0x15F2, 0, 2, KOR_SUCCESS, 4, 0, 0x42F},
    {"GqmThreeModes", 0x10A7, 0, 2, KOR_SUCCESS, 3, 0, 0x2F},
    // gqaj 0x1F45 without the 2.5 Gb/s strap: the gigabit backplane.
    {"KxGqaj", 0x1F45, 0, 5, KOR_SUCCESS, 4, 3, 0x20},
    // Below type 63 the slot answers "Unknown" and the access layer names the media.
    {"FibreGqd", 0x1001, 0, 1, KOR_FEATURE_UNSUPPORTED_BY_ADAPTER, 0, 1, 0x20},
};

INSTANTIATE_TEST_SUITE_P(Boards, TremixMedia, ::testing::ValuesIn(kMediaCases),
                         [](const ::testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

TEST_F(TremixCallbacks, LinkModeSwitchWritesTheModesRegistersAndRefusesKxBelowType66) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1521);
    ASSERT_NE(h, nullptr);
    // Both registers are seeded with the very bit that SGMII has to clear, so the zeros found
    // below come from the switch and not from the reset state.
    CbSet(h, 0x34, 0x4);
    CbSet(h, 0x4208, 0x40000);
    // In spite of its name this call switches the port to the given mode; the interface type read
    // afterwards follows it.
    ASSERT_EQ(KorGetLinkModeName(h, 3), KOR_SUCCESS);  // SGMII
    EXPECT_EQ(CbReg(h, 0x18) & 0x00C00000, 0x00800000u);
    EXPECT_EQ(CbReg(h, 0x34) & 0x4, 0u);
    // The mask covers bits 16 and 18: bit 16 must have been set and the seeded bit 18 cleared,
    // which leaves 0x10000.
    EXPECT_EQ(CbReg(h, 0x4208) & 0x50000, 0x10000u);
    EXPECT_EQ(KorGetInterfaceType(h), 3u);
    ASSERT_EQ(KorGetLinkModeName(h, 4), KOR_SUCCESS);  // SerDes
    EXPECT_EQ(CbReg(h, 0x18) & 0x00C00000, 0x00C00000u);
    EXPECT_EQ(CbReg(h, 0x34) & 0x4, 0x4u);
    ASSERT_EQ(KorGetLinkModeName(h, 2), KOR_SUCCESS);  // Copper
    EXPECT_EQ(CbReg(h, 0x18) & 0x00C00000, 0u);
    Finish();

    KOR_ADAPTER_HANDLE gqm = OpenOne(0x10A7);
    ASSERT_NE(gqm, nullptr);
    // Called through the slot to see its own refusal, the value 1, for mode 5, which this type's
    // list of three modes does not contain.
    EXPECT_EQ(Adapter(gqm)->Operations.GetLinkModeName(gqm, 5, nullptr), 1u);
    EXPECT_EQ(CbReg(gqm, 0x18) & 0x00C00000, 0u) << "nothing written for the refused mode";
}

TEST_F(TremixCallbacks, GqnBcnFilterContextRecordStatusSwitchAndPhyValues) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x10C9);
    ASSERT_NE(h, nullptr);
    KorAdapter* adapter = Adapter(h);
    // With four queues, queue 5 becomes 5 % 4 = 1, and filter 9 lands in slot 1.
    Context(h)->RxQueueCount = 4;
    // The BCN ethertype, then another one, each in its filter slot (queue and filter taken
    // modulo the counts), then off.
    ASSERT_EQ(adapter->Operations.SetupBcnFilter(h, 5, 9, 0x8886, 1), KOR_SUCCESS);
    // The upper half holds the ethertype and bit 0 the enable.
    EXPECT_EQ(CbReg(h, 0xB200), 0x88860001u);
    EXPECT_EQ(CbReg(h, 0x35A4), 3u);
    // The queue sits from bit 16 up, so the whole word is 0xB4018886. Bit 28 is set for the BCN
    // ethertype only: the filter for 0x1234 below starts from 0xA4000000 and comes to 0xA4021234.
    EXPECT_EQ(CbReg(h, 0x5CB0 + 4 * 1), 0xB4008886u | 1u << 16);
    ASSERT_EQ(adapter->Operations.SetupBcnFilter(h, 2, 3, 0x1234, 1), KOR_SUCCESS);
    EXPECT_EQ(CbReg(h, 0x5CB0 + 4 * 3), 0xA4000000u | 2u << 16 | 0x1234u);
    ASSERT_EQ(adapter->Operations.SetupBcnFilter(h, 2, 3, 0x1234, 0), KOR_SUCCESS);
    EXPECT_EQ(CbReg(h, 0xB200), 0u);
    EXPECT_EQ(CbReg(h, 0x5CB0 + 4 * 3), 0u);
    // Without queues there is no remainder to take, so the call must refuse instead of dividing by
    // zero.
    Context(h)->RxQueueCount = 0;
    EXPECT_EQ(adapter->Operations.SetupBcnFilter(h, 0, 0, 0x8886, 1), KOR_NOT_IMPLEMENTED);

    // The context record: a change in a compared byte sets the flag; the first u16, byte 29
    // and (above type 62) the u16 at 24 are not compared.
    struct Case {
        size_t at;
        bool changes;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{24, false}, Case{25, false}, Case{29, false},
                          Case{2, true}, Case{23, true}, Case{35, true}}) {
        // Each round first stores an all-zero record as the base for the comparison. That update
        // may itself raise the flag, so the flag is cleared before the one byte is changed.
        uint8_t record[36] = {};
        ASSERT_EQ(KorUpdatePacketContextInfo(h, record), KOR_SUCCESS);
        adapter->AdapterSettings[29] = 0;
        record[c.at] = 0x77;
        ASSERT_EQ(KorUpdatePacketContextInfo(h, record), KOR_SUCCESS);
        // The flag lives in byte 29 of the stored record itself. The new record is stored whole
        // and the flag is raised only on a change: a change at byte 2 leaves 1 there, while 0x77
        // given at byte 29 is not compared and simply stays.
        EXPECT_EQ(adapter->AdapterSettings[29], c.changes ? 1 : (c.at == 29 ? 0x77 : 0)) << c.at;
        // For the round on byte 29 the line above has already checked the stored value, so byte 0
        // is checked for zero instead.
        EXPECT_EQ(adapter->AdapterSettings[c.at == 29 ? 0 : c.at], c.at == 29 ? 0 : 0x77) << "stored";
    }

    // Bit 16 of 0x100C by read-modify-write.
    CbSet(h, 0x100C, 0x5);
    // This call writes, whatever its name says: 1 sets the bit and 0 clears it. The seeded 0x5 has
    // to survive both.
    ASSERT_EQ(KorReadStatusRegisterValue(h, 1), KOR_SUCCESS);
    EXPECT_EQ(CbReg(h, 0x100C), 0x10005u);
    ASSERT_EQ(KorReadStatusRegisterValue(h, 0), KOR_SUCCESS);
    EXPECT_EQ(CbReg(h, 0x100C), 0x5u);

    // The PHY value normalisation by PHY kind.
    struct Normalize {
        uint32_t phyType;
        uint16_t kind, in, out;
        bool handled;
    };
    // M88 kind 22 keeps the low byte, 0x1234 to 0x34, and kind 29 the low six bits, 0x12FF to
    // 0x3F. YQF kind 31 shifts right by five, 0x1234 to 0x91. The integrated M88 answers true for
    // kind 22 yet changes nothing, so a true result does not mean that the value is different.
    const Normalize cases[] = {
        {GEMLO_PHY_M88, 22, 0x1234, 0x34, true},
        {GEMLO_PHY_M88, 29, 0x12FF, 0x3F, true},
        {GEMLO_PHY_M88, 31, 0x1234, 0x1234, false},
        {GEMLO_PHY_M88_INTEGRATED, 22, 0x1234, 0x1234, true},
        {GEMLO_PHY_M88_INTEGRATED, 31, 0x1234, 0x1234, false},
        {GEMLO_PHY_YQF, 31, 0x1234, 0x91, true},
        {GEMLO_PHY_YQF, 22, 0x1234, 0x1234, false},
    };
    for (const Normalize& c : cases) {
        // The PHY type is overwritten in the context, so a single adapter serves for all kinds.
        Context(h)->Hw.phy.type = c.phyType;
        uint16_t value = c.in;
        EXPECT_EQ(adapter->Operations.NormalizePhyRegisterValue(h, c.kind, &value), c.handled) << c.phyType;
        EXPECT_EQ(value, c.out) << c.phyType << " kind " << c.kind;
    }
}

TEST_F(TremixCallbacks, EeeItemsChangeOnlyTheirBitsAndReadOnlyItemsStay) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1521);
    ASSERT_NE(h, nullptr);
    CbSet(h, 0xE34, 0x12345678);
    CbSet(h, 0xE30, 0xA0000000);
    // 0x7F is one bit too wide for the field at bits 16 to 21. It must be cut to 0x3F and not
    // spill into bit 22: 0x12345678 becomes 0x123F5678.
    ASSERT_EQ(KorConfigureEee(h, 11, 0x7F), KOR_SUCCESS);
    EXPECT_EQ(CbReg(h, 0xE34), (0x12345678u & ~0x003F0000u) | 0x003F0000u) << "6 bits of item 11";
    // Writing a read-only item succeeds and changes nothing; an unknown item such as 16 is
    // answered with 1 instead.
    for (uint32_t readOnly : {6u, 7u, 8u}) {
        ASSERT_EQ(KorConfigureEee(h, readOnly, 1), KOR_SUCCESS);
    }
    // Bits 29..31 are the port's low-power-idle state, which no write sets: this port is not
    // started, so they read 0 whatever was written.
    EXPECT_EQ(CbReg(h, 0xE30), 0u);
    EXPECT_EQ(KorConfigureEee(h, 16, 1), 1u);
    uint32_t out = 0xFF;
    EXPECT_EQ(KorGetEeeLpiStatus(h, 16, &out), 1u);
    // Every item reads back its field: the writable ones as written, the read-only ones from
    // the register.
    struct Item {
        uint32_t item, value, expected;
    };
    const Item items[] = {{1, 1, 1},       {2, 1, 1},        {5, 1, 1},  {6, 1, 0},  {7, 1, 0},        {8, 0, 0},
                          {9, 0xAB, 0xAB}, {10, 0x21, 0x21}, {12, 1, 1}, {14, 3, 3}, {15, 0x2A, 0x2A}, {17, 5, 0}};
    // Seeded so that a write to this register by any item in the loop would show. Item 17 takes
    // the 5 without complaint on this type, reads back 0 and leaves the register alone.
    CbSet(h, 0xE3C, 0xFF);
    for (const Item& i : items) {
        ASSERT_EQ(KorConfigureEee(h, i.item, i.value), KOR_SUCCESS) << i.item;
        ASSERT_EQ(KorGetEeeLpiStatus(h, i.item, &out), KOR_SUCCESS) << i.item;
        EXPECT_EQ(out, i.expected) << "item " << i.item;
    }
    EXPECT_EQ(CbReg(h, 0xE3C), 0xFFu) << "gqag's third register is not touched elsewhere";
}

TEST_F(TremixCallbacks, EeeDefaultsOnGqagIncludeItsThirdRegister) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x15F2);
    ASSERT_NE(h, nullptr);
    // The whole register is compared below, so it is cleared first; bits left from before would
    // otherwise show up in the result.
    CbSet(h, 0xE34, 0);
    ASSERT_EQ(KorSetEeeSupport(h), KOR_SUCCESS);
    EXPECT_EQ(CbReg(h, 0xE3C) & 0xFF, 59u);
    // The low field of 60 and the four fields above it add up to 0x0BC0003C.
    EXPECT_EQ(CbReg(h, 0xE34), 60u | 1u << 22 | 1u << 23 | 3u << 24 | 2u << 26);
}

TEST_F(TremixCallbacks, BlinksTakeTheirTimeOnTheVirtualClockAndRestoreTheLedControl) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1521);
    ASSERT_NE(h, nullptr);
    // A known LED control value, which every blink on this adapter must put back.
    CbSet(h, 0xE00, 0x07068302);
    uint64_t before = NowMs();
    EXPECT_EQ(KorBlinkAdapterLed(h, 0, 100), 1u) << "no time: set-up only";
    EXPECT_LT(NowMs() - before, 100u);
    EXPECT_EQ(CbReg(h, 0xE00), 0x07068302u);
    before = NowMs();
    ASSERT_EQ(KorBlinkAdapterLed(h, 2, 250), KOR_SUCCESS);  // the hardware's blink mode
    EXPECT_GE(NowMs() - before, 2000u);
    // The upper bound lies one interval above the two seconds, so a blink that runs one interval
    // too long fails.
    EXPECT_LT(NowMs() - before, 2250u);
    EXPECT_EQ(CbReg(h, 0xE00), 0x07068302u);
    // A period under 1600 ms is raised to it, with steps of 100 ms over a total of 6400 ms:
    // three full periods of 16 patterns.
    before = NowMs();
    ASSERT_EQ(KorBlinkAdapterLedEx(h, 1, 1000, 0), KOR_SUCCESS);
    EXPECT_GE(NowMs() - before, 3u * 1600u);
    EXPECT_LT(NowMs() - before, 3u * 1600u + 100u);
    EXPECT_EQ(CbReg(h, 0xE00), 0x07068302u);
    Finish();

    // gqag's own blink: the seconds, then the LED control as it was.
    KOR_ADAPTER_HANDLE gqag = OpenOne(0x15F2);
    ASSERT_NE(gqag, nullptr);
    const uint32_t saved = CbReg(gqag, 0xE00);
    before = NowMs();
    ASSERT_EQ(KorBlinkAdapterLed(gqag, 1, 100), KOR_SUCCESS);
    EXPECT_GE(NowMs() - before, 1000u);
    EXPECT_EQ(CbReg(gqag, 0xE00), saved);
    Finish();

    // Software blinking (a legacy type): off and on each interval until the seconds are
    // reached, at least one switch.
    KOR_ADAPTER_HANDLE legacy = OpenOne(0x1004);
    ASSERT_NE(legacy, nullptr);
    before = NowMs();
    ASSERT_EQ(KorBlinkAdapterLed(legacy, 1, 300), KOR_SUCCESS);
    // Off and on take 300 ms each, 600 ms a round. After one round the second is not yet reached,
    // after two it is, so the blink ends at 1200 ms.
    EXPECT_GE(NowMs() - before, 1200u);
    EXPECT_LT(NowMs() - before, 1300u);
}

TEST_F(TremixCallbacks, GqajPatternedBlinkIsSlowerAndRestoresItsControl) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1F45);
    ASSERT_NE(h, nullptr);
    // The patterned blink changes this register on gqaj, so it has to be restored along with the
    // LED control.
    CbSet(h, 0x8130, 0xABCD);
    const uint32_t led = CbReg(h, 0xE00);
    const uint64_t before = NowMs();
    ASSERT_EQ(KorBlinkAdapterLedEx(h, 1, 3200, 0), KOR_SUCCESS);
    // Step 200 ms, total 12800 x 5, one write of 1000 ms per period of 3200 ms.
    EXPECT_GE(NowMs() - before, 19u * 1000u);
    // 12800 x 5 is 64000 ms, or 20 periods of 3200 ms. The window from 19 s to just under 20 s
    // admits 19 of them, as the blink on 0x1521 runs three full periods out of 6400 / 1600 = 4.
    EXPECT_LT(NowMs() - before, 20u * 1000u);
    EXPECT_EQ(CbReg(h, 0x8130), 0xABCDu);
    EXPECT_EQ(CbReg(h, 0xE00), led);
}

TEST_F(TremixCallbacks, ThermalStatesFromTheStatusAndTheArmedThresholds) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1521);
    ASSERT_NE(h, nullptr);
    struct Case {
        uint32_t status, low, mid, high, state;
        bool overheating;
    };
    // Status bit 13 belongs to the threshold at 0x810C, bit 21 to 0x8108 and bit 29 to 0x8104, and
    // bit 24 of a threshold arms it. State 3 needs the crossing and its own threshold armed; the
    // overheating answer needs the crossing alone. Of the two low bits, bit 0 wins over bit 1: 0x3
    // gives state 2.
    const Case cases[] = {
        {0x0, 0, 0, 0, 0, false},
        {0x1, 0, 0, 0, 2, false},
        {0x3, 0, 0, 0, 2, false},
        {0x2, 0, 0, 0, 1, false},
        {0x2000, 0, 0, 1u << 24, 3, true},
        {0x2000, 0, 0, 0, 0, true},  // crossed but not armed
        {0x200000, 0, 1u << 24, 0, 3, true},
        {0x20000000, 1u << 24, 0, 0, 3, true},
        {0x20000000, 0, 1u << 24, 1u << 24, 0, true},  // the other thresholds armed
    };
    for (const Case& c : cases) {
        CbSet(h, 0x8110, c.status);
        CbSet(h, 0x8104, c.low);
        CbSet(h, 0x8108, c.mid);
        CbSet(h, 0x810C, c.high);
        uint32_t state = 0xFF;
        ASSERT_EQ(_KorTremixGetThermalSensorState(h, &state), KOR_SUCCESS);
        EXPECT_EQ(state, c.state) << std::hex << c.status;
        // Starts as the opposite of the expected answer, so a call that writes nothing fails.
        bool hot = !c.overheating;
        ASSERT_EQ(KorCheckOverheating(h, &hot), KOR_SUCCESS);
        EXPECT_EQ(hot, c.overheating) << std::hex << c.status;
    }
    // Fibre is reported as state 4 before the status counts: the registers still hold the last
    // row's crossing.
    Context(h)->Hw.phy.media_type = GEMLO_MEDIA_FIBER;
    uint32_t state = 0;
    ASSERT_EQ(_KorTremixGetThermalSensorState(h, &state), KOR_SUCCESS);
    EXPECT_EQ(state, 4u);
    uint8_t data[KOR_TREMIX_THERMAL_DATA_SIZE] = {};
    ASSERT_EQ(KorReadThermalData(h, data), KOR_SUCCESS);
    // The data handed out is the copy kept in the adapter's context.
    EXPECT_EQ(memcmp(data, Context(h)->Hw.mac.thermal, sizeof(data)), 0);
}

TEST_F(TremixCallbacks, FirmwareStatusAndVersionOfTheFlashParts) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1533);
    ASSERT_NE(h, nullptr);
    // Starts true, so the false below must have been written by the call. The second adapter then
    // starts from that false and has to turn it to true.
    bool corrupted = true;
    ASSERT_EQ(KorGetFirmwareStatus(h, &corrupted), KOR_SUCCESS);
    EXPECT_FALSE(corrupted);
    char text[30] = {};
    ASSERT_EQ(KorGetFirmwareVersion(h, text), KOR_SUCCESS);
    EXPECT_STREQ(text, "REV:3.18");
    Finish();

    KOR_ADAPTER_HANDLE bad = OpenOne(0x1533, {{"fw_invalid", 1}});
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(KorGetFirmwareStatus(bad, &corrupted), KOR_SUCCESS);
    EXPECT_TRUE(corrupted);
    Finish();

    KOR_ADAPTER_HANDLE otp = OpenOne(0x1532);  // gqac: no flash
    ASSERT_NE(otp, nullptr);
    EXPECT_EQ(KorGetFirmwareVersion(otp, text), KOR_FLASH_DOES_NOT_EXIST);
}

TEST_F(TremixCallbacks, IdentificationRegistersDecodeReversedFields) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1521);
    ASSERT_NE(h, nullptr);
    KOR_TREMIX_IDENTIFICATION id = {};
    ASSERT_EQ(_KorTremixDecodeIdentificationRegisters(h, &id), KOR_SUCCESS) << "the device's own value";
    EXPECT_EQ(id.Valid, 1);
    EXPECT_EQ(id.Family, 9);

    // Bits 0, 2, 3, 12, 22, 35, 36, 49 and 50.
    CbSet(h, 0x5B7C, 0x0040100D);
    CbSet(h, 0x5B80, 0x00060018);
    ASSERT_EQ(_KorTremixDecodeIdentificationRegisters(h, &id), KOR_SUCCESS);
    // 0x5B80 supplies the upper 32 bits and 0x5B7C the lower ones.
    EXPECT_EQ(id.Value, 0x000600180040100Dull);
    // Fields are read with their lowest bit as the highest. Bits 0 and 1 hold 1 and 0, which gives
    // binary 10, or 2. Bits 2 to 5 hold 1, 1, 0, 0, which gives binary 1100, or family 12.
    EXPECT_EQ(id.Field0, 2);
    EXPECT_EQ(id.Family, 12);
    EXPECT_EQ(id.Field6, 0);
    EXPECT_EQ(id.Field12, 0x200);
    EXPECT_EQ(id.Field22High, 0x200u);
    EXPECT_EQ(id.Field22Low, 1);
    EXPECT_EQ(id.A, 0);
    EXPECT_EQ(id.AFlag, 1);
    EXPECT_EQ(id.B, 1);
    EXPECT_EQ(id.BFlag, 0);
    EXPECT_EQ(id.Bit50, 1);

    CbSet(h, 0x5B7C, 0x3C);  // family 15: filled, not valid
    // The upper half still holds the previous value and would otherwise stay in the decoded
    // fields.
    CbSet(h, 0x5B80, 0);
    EXPECT_EQ(_KorTremixDecodeIdentificationRegisters(h, &id), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(id.Valid, 0);
    EXPECT_EQ(id.Family, 15);
    // A value of zero is refused with the same status as a family that is not valid.
    CbSet(h, 0x5B7C, 0);
    EXPECT_EQ(_KorTremixDecodeIdentificationRegisters(h, &id), KOR_NOT_IMPLEMENTED);
    Finish();

    KOR_ADAPTER_HANDLE legacy = OpenOne(0x1004);
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(_KorTremixDecodeIdentificationRegisters(legacy, &id), KOR_NOT_IMPLEMENTED);
}

TEST_F(TremixCallbacks, MphyWalkWritesDataRecordsAfterTheirAddressOnly) {
    // The host is started here without OpenOne, because the records must be in the EEPROM before
    // the adapter is opened.
    Start(false, {TremixFunction(kBus, 0x1F45)});
    hostsim::vosk::VoskModel& sim = Sim();
    const uint16_t p = 0x300;
    const uint16_t records[] = {
        15,  0,                                    // length, spare
        9,   0x0015, 0x4000,                       // address 0x40000015
        900, 0x1A20, 0x1306,                       // its data
        900, 0x1111, 0x2222,                       // data without an address: skipped
        9,   0xC024, 0x4000,                       // address 0x40000024, no line override
        900, 0x001C, 0x1E00, 900, 0x3333, 0x4444,  // past the length
    };
    // Word 0x27 points to the list. Its first word is the length, and the records of three words
    // each start at its third word.
    sim.eeprom().setWord(0x27, p);
    for (uint32_t i = 0; i < sizeof(records) / sizeof(records[0]); i++) {
        sim.eeprom().setWord(p + i, records[i]);
    }
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &h), KOR_SUCCESS);
    ASSERT_EQ(KorSetMphyGbeMode(h, 0), KOR_SUCCESS);
    // The low half comes first in a record, so 0x1A20, 0x1306 makes 0x13061A20. The model indexes
    // its registers without the 0x40000000 part of the address.
    EXPECT_EQ(sim.mphyRegister(0x15), 0x13061A20u);
    // The length of 15 still admits the record that starts at word 14 and shuts out the next one
    // at word 17, which would have left 0x44443333 here.
    EXPECT_EQ(sim.mphyRegister(0x24), 0x1E00001Cu);
    uint32_t value = 0;
    ASSERT_EQ(KorReadMphyRegister(h, 0x40000015, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x13061A20u);

    // No records: nothing to do.
    sim.eeprom().setWord(0x27, 0xFFFF);
    // A pointer of 0xFFFF means that there is no list. Both mode calls count that as success, and
    // the registers keep what the first walk wrote.
    EXPECT_EQ(KorSetMphyGbeMode(h, 0), KOR_SUCCESS);
    EXPECT_EQ(KorSetMphySapisMode(h, 0), KOR_SUCCESS);
    EXPECT_EQ(sim.mphyRegister(0x15), 0x13061A20u);
    EXPECT_EQ(sim.mphyRegister(0x24), 0x1E00001Cu);
    EXPECT_EQ(CbReg(h, 0x24), 0x50000000u);
}

}  // namespace

namespace {

using namespace tremixtest;

// The bit-banged flash bus of a part whose firmware never grants the pins (gqai's FLA here
// answers no grant): every access gives up after the polls, withdraws the request and drives
// no pin.
TEST_F(TremixCallbacks, BitBangWithoutGrantFailsAndLeavesThePinsAlone) {
    KOR_ADAPTER_HANDLE h = OpenOne(0x1521);
    ASSERT_NE(h, nullptr);
    // Switches this adapter to the bit-bang registers by hand, and has to come before the first
    // flash access below.
    _KorTremixSetSpiBitBangRegisters(Adapter(h));
    // Starts the pin register from zero, so whatever an access leaves behind is visible in it.
    CbSet(h, 0x1C, 0);
    uint64_t before = NowMs();
    uint8_t byte = 0;
    EXPECT_EQ(_KorSpiReadFlash8(h, 0, &byte), KOR_TIMEOUT_ERROR);
    // The wait passes on the virtual clock: 10000 x 100 us is one second.
    EXPECT_GE(NowMs() - before, 1000u) << "10000 polls 100 us apart";
    EXPECT_EQ(CbReg(h, 0x1C), 0u) << "no request left, no chip select, clock or data driven";
    // The image read and the status write need the same grant, so they must fail in the same way
    // and leave the pin register at zero as well.
    uint8_t image[4] = {};
    EXPECT_EQ(KorSerialReadFlashImage(h, sizeof(image), image), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(_KorSerialFlashWriteStatusRegister(h, 1), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(CbReg(h, 0x1C), 0u);
}

// A gqaj brought up for traffic runs its chipset PHY's gigabit records; a bring-up without
// traffic leaves the chipset PHY as it is.
TEST_F(TremixCallbacks, TrafficBringUpPutsTheChipsetPhyInGigabitMode) {
    for (const bool traffic : {true, false}) {
        SCOPED_TRACE(traffic ? "traffic" : "NVM only");
        Start(true, {TremixFunction(kBus, 0x1F45)});
        hostsim::vosk::VoskModel& sim = Sim();
        const uint16_t p = 0x300;
        // One address and its data, with a length of 6 that reaches the data record starting at
        // word 5.
        const uint16_t records[] = {6, 0, 9, 0x0015, 0x4000, 900, 0x1A20, 0x1306};
        sim.eeprom().setWord(0x27, p);
        for (uint32_t i = 0; i < sizeof(records) / sizeof(records[0]); i++) {
            sim.eeprom().setWord(p + i, records[i]);
        }
        KOR_ADAPTER_HANDLE h = nullptr;
        ASSERT_EQ(Open(traffic ? KOR_INIT_FLAG_TX_RX | kNvmFlags : kNvmFlags, &h), KOR_SUCCESS);
        // No mode call is made in this test, so the value can only come from Open itself; without
        // traffic the register keeps its 0.
        EXPECT_EQ(sim.mphyRegister(0x15), traffic ? 0x13061A20u : 0u);
        // Each pass starts its own host, so this one must end before the loop goes round.
        Finish();
    }
}

}  // namespace
