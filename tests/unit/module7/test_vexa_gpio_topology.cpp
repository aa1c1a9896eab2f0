// The GPIO pins of the link topology on a simulated board: the module's GPIO operations find
// the expander through the netlist's GPIO controller, drive and read its pins (which the board
// keeps), refuse what the board does not have with the firmware's codes, and the
// identification EEPROM's write drives exactly the pin its lookup names.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "kor_status.h"
#include "model/function.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_internal.h"
#include "shared/vexa_phy.h"
#include "test_vexa_bringup_fixture.h"

namespace {

constexpr uint8_t kControllerPart = 0x47;
constexpr uint8_t kExpanderPart = 0x21;
constexpr uint8_t kControllerTypeContext = 0x4A;  // node type 10, context 4
// Selectors are arguments of the lookup, not pin numbers: the firmware answers a selector with the
// node and pin that carry the signal.
constexpr uint8_t kExpanderSelector = 0x14;
constexpr uint16_t kIdEepromNode = 0x0120;
// Packed like the controller's value above: the low four bits are node type 8, the high four are
// context 4.
constexpr uint8_t kIdEepromTypeContext = 0x48;
constexpr uint8_t kWriteProtectSelector = 11;

// Runs one simulated adapter at bus 0xA0 and looks at its pins from two sides: through the
// module's calls (Pin) and in the file the board keeps (StoredPins). Comparing both shows that a
// value really reached the board.
class VexaGpioTopology : public vexatest::VexaHost {
protected:
    // A failed ASSERT here only leaves this helper, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Open(const std::map<std::string, int64_t>& settings) {
        StartHost({vexatest::VexaFunction(0xA0, 0, 0x1592, settings)});
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(0xA0, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
    }
    // The adapter is released while its simulated host still exists; the base class takes the host
    // down afterwards.
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    // Dereferences the lookup without a check, so it may be used only after Open has started the
    // host with a function on this bus.
    hostsim::Function& Function() {
        hostsim::PciLocation location;
        location.bus = 0xA0;
        return *host().function(location);
    }
    // Changes a fault setting while the adapter is open. It stays in force until it is set again,
    // so a test that makes an opcode fail has to set it back to 0.
    void SetKnob(const std::string& name, int64_t value) {
        Function().update([&](hostsim::FunctionDescription& d) { d.faults[name] = value; });
    }
    // The handle of the netlist node of type 10 with this part, as the shared code's search
    // finds it (0 when there is none).
    uint16_t FindGpioNode(uint8_t part) {
        // The search sends its commands on the tools queue, so the queue is held around it and
        // given back whether or not the node was found.
        EXPECT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        uint16_t node = 0;
        const int status =
            vexa_search_topo_node(&_KorVexaGetContext(handle_)->Hw, VEXA_TOPO_NODE_EXPANDER, part, &node);
        _KorVexaReleaseToolsAq(handle_);
        return status == VEXA_SUCCESS ? node : 0;
    }
    // A failed read is recorded as a test failure and returns false, the same value as a low pin.
    bool Pin(uint16_t node, uint8_t pin) {
        bool high = false;
        EXPECT_EQ(KorGetGpioPinValue(handle_, node, pin, &high), KOR_SUCCESS) << "pin " << (int)pin;
        return high;
    }
    // The pin levels the board keeps in its folder, read beside the firmware (bit i = pin i).
    uint16_t StoredPins() {
        hostsim::FlashStore store(Function().folder() + "/memory/gpio_expander.bin", 2);
        uint8_t bits[2] = {};
        EXPECT_TRUE(store.read(0, bits, 2));
        // The second byte holds pins 8 to 15. With pins 0, 11 and 15 low the file has FE 77, which
        // gives 0x77FE.
        return (uint16_t)(bits[0] | bits[1] << 8);
    }
    // The adapter loses power and comes back; the module opens it again.
    void PowerCycle() {
        // The handle is released before the power goes and replaced by the new one, so node
        // numbers found earlier are used with a fresh adapter.
        ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        dynamic_cast<hostsim::vexa::VexaModel&>(Function().model()).powerCycle();
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(0xA0, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

// As 13 is odd, the first 256 bytes are all different, so a byte stored at the wrong place shows
// in a comparison. Seed 0x3C starts 3C, 31, 26.
std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        bytes[i] = (uint8_t)(seed ^ (i * 13));
    }
    return bytes;
}

TEST_F(VexaGpioTopology, PinsOfTheExpanderFoundThroughItsController) {
    ASSERT_NO_FATAL_FAILURE(Open({{"netlist_gpio_expander", 1}}));
    const uint16_t controller = FindGpioNode(kControllerPart);
    const uint16_t expander = FindGpioNode(kExpanderPart);
    ASSERT_NE(controller, 0);
    ASSERT_NE(expander, 0);
    ASSERT_NE(controller, expander);

    uint16_t node = 0;
    // Preset to a value that is no pin of the expander, so a lookup that stored nothing would not
    // pass for pin 0.
    uint8_t pin = 0xFF;
    ASSERT_EQ(KorGetGpioNode(handle_, controller, kControllerTypeContext, kExpanderSelector, &node, &pin), KOR_SUCCESS);
    EXPECT_EQ(node, expander) << "the controller's lookup names the netlist's expander";

    // A new board's pins read high; driving some low leaves the others as they were.
    EXPECT_EQ(StoredPins(), 0xFFFF);
    // Pin 0 and pin 15 are the two ends of the range, and pin 11 lies in the second stored byte.
    // Each is read high first, so the low level seen later is the work of the write.
    for (uint8_t p : {0, 11, 15}) {
        EXPECT_TRUE(Pin(node, p));
        EXPECT_EQ(KorSetGpioPinValue(handle_, node, p, false), KOR_SUCCESS);
    }
    for (uint8_t p = 0; p < 16; ++p) {
        EXPECT_EQ(Pin(node, p), p != 0 && p != 11 && p != 15) << "pin " << (int)p;
    }
    // The three cleared bits are 0x8801, so the stored value is 0x77FE.
    EXPECT_EQ(StoredPins(), 0xFFFF & ~(1u << 0 | 1u << 11 | 1u << 15)) << "the board keeps what was driven";
    // Raising pin 11 again leaves a mix of driven levels, so the reopened adapter has to show one
    // raised and two low pins.
    EXPECT_EQ(KorSetGpioPinValue(handle_, node, 11, true), KOR_SUCCESS);
    EXPECT_TRUE(Pin(node, 11));

    // The next run sees the pins as this one left them.
    ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
    ASSERT_EQ(KorInitializeAdapter(vexatest::Location(0xA0, 0), nullptr, &handle_, vexatest::kUpdateFlags),
              KOR_SUCCESS);
    EXPECT_FALSE(Pin(node, 0));
    EXPECT_TRUE(Pin(node, 11));
    EXPECT_FALSE(Pin(node, 15));
    // A power cycle brings the pull-ups back.
    ASSERT_NO_FATAL_FAILURE(PowerCycle());
    EXPECT_TRUE(Pin(node, 0));
    EXPECT_TRUE(Pin(node, 15));
    EXPECT_EQ(StoredPins(), 0xFFFF);
}

TEST_F(VexaGpioTopology, RefusalsCarryTheFirmwaresCodes) {
    ASSERT_NO_FATAL_FAILURE(Open({{"netlist_gpio_expander", 1}}));
    const uint16_t controller = FindGpioNode(kControllerPart);
    const uint16_t expander = FindGpioNode(kExpanderPart);
    ASSERT_NE(controller, 0);
    struct Lookup {
        const char* what;
        uint16_t reference;
        uint8_t selector;
        // These are firmware return codes. 18 and 6 are reported as a missing GPIO, while 5 stays
        // a general command failure.
        int64_t failCode;  // the firmware refuses every lookup with this code (0: it answers)
        KOR_STATUS expected;
    };
    const Lookup lookups[] = {
        {"a selector the controller has no pin for", controller, 3, 0, KOR_GPIO_NOT_FOUND},
        {"a node without pins", 0x0777, kExpanderSelector, 0, KOR_GPIO_NOT_FOUND},
        {"a lookup refused as out of range", controller, kExpanderSelector, 18, KOR_GPIO_NOT_FOUND},
        {"a lookup refused as no such resource", controller, kExpanderSelector, 6, KOR_GPIO_NOT_FOUND},
        {"a lookup failing otherwise", controller, kExpanderSelector, 5, KOR_AQ_COMMAND_FAILED},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.what);
        // The failing opcode is set only for rows with a code; with 0 the firmware carries out the
        // lookup and refuses by itself.
        SetKnob("fw_fail_opcode", l.failCode != 0 ? 0x06E1 : 0);
        SetKnob("fw_fail_retval", l.failCode);
        // Both outputs start with values that no row expects from a lookup, so a store on a
        // failing path is noticed.
        uint16_t node = 0xABCD;
        uint8_t pin = 0xEE;
        EXPECT_EQ(KorGetGpioNode(handle_, l.reference, kControllerTypeContext, l.selector, &node, &pin), l.expected);
        EXPECT_EQ(node, 0xABCD) << "nothing is reported on failure";
        EXPECT_EQ(pin, 0xEE);
    }
    // Without this the last row's refusal would still hold for the calls below.
    SetKnob("fw_fail_opcode", 0);

    uint16_t node = 0;
    EXPECT_EQ(KorGetGpioNode(handle_, controller, kControllerTypeContext, kExpanderSelector, &node, nullptr),
              KOR_INVALID_PARAMETER);
    bool high = true;
    // Pins run from 0 to 15, so 16 is the first bad one. It fits the command's field and is
    // refused by the firmware, hence a command failure and not an invalid parameter.
    EXPECT_EQ(KorGetGpioPinValue(handle_, expander, 16, &high), KOR_AQ_COMMAND_FAILED) << "the expander has 16 pins";
    EXPECT_EQ(KorSetGpioPinValue(handle_, expander, 16, false), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(KorGetGpioPinValue(handle_, controller, 0, &high), KOR_AQ_COMMAND_FAILED)
        << "the controller has no pins of its own";
    // A node or pin the command's fields cannot carry is refused, not cut down to another one.
    EXPECT_EQ(KorSetGpioPinValue(handle_, expander, 0x100 | 11, false), KOR_INVALID_PARAMETER);
    // Cut to 16 bits this node would be the expander itself, and 0x100 | 11 cut to 8 bits would be
    // pin 11. Either call would then drive a real pin.
    EXPECT_EQ(KorSetGpioPinValue(handle_, 0x10000 | expander, 11, false), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetGpioPinValue(handle_, 0x10000 | expander, 11, &high), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetGpioPinValue(handle_, expander, 0x100 | 11, &high), KOR_INVALID_PARAMETER);
    EXPECT_EQ(StoredPins(), 0xFFFF) << "no refused command drove a pin";
    // A count left above 0 would mean that some failing call kept the queue.
    EXPECT_EQ(_KorVexaGetContext(handle_)->ToolsQRefCount, 0) << "every path gave the tools queue back";
}

TEST_F(VexaGpioTopology, BoardWithoutTheExpander) {
    ASSERT_NO_FATAL_FAILURE(Open({}));
    EXPECT_EQ(FindGpioNode(kControllerPart), 0);
    EXPECT_EQ(FindGpioNode(kExpanderPart), 0);
    bool high = false;
    // Access to a pin on an absent node is a command failure, while the lookup below reports the
    // GPIO as not found.
    EXPECT_EQ(KorGetGpioPinValue(handle_, 0x0130, 5, &high), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(KorSetGpioPinValue(handle_, 0x0130, 5, false), KOR_AQ_COMMAND_FAILED);
    uint16_t node = 0;
    uint8_t pin = 0;
    EXPECT_EQ(KorGetGpioNode(handle_, 0x0140, kControllerTypeContext, kExpanderSelector, &node, &pin),
              KOR_GPIO_NOT_FOUND);
}

TEST_F(VexaGpioTopology, IdEepromWriteDrivesTheWriteProtectPinItsLookupNames) {
    ASSERT_NO_FATAL_FAILURE(Open({{"netlist_id_eeprom", 0x43}}));
    ASSERT_TRUE(KorIsPhyIdNvmSupported(handle_));
    uint16_t node = 0;
    uint8_t wp = 0;
    ASSERT_EQ(KorGetGpioNode(handle_, kIdEepromNode, kIdEepromTypeContext, kWriteProtectSelector, &node, &wp),
              KOR_SUCCESS);
    // The expander is on this board although only the EEPROM was asked for in the settings.
    EXPECT_EQ(node, FindGpioNode(kExpanderPart)) << "the signal is a pin of the board's expander";

    // Another pin of the expander low does not unprotect the EEPROM.
    const uint8_t other = (uint8_t)(wp ^ 1);
    ASSERT_EQ(KorSetGpioPinValue(handle_, node, other, false), KOR_SUCCESS);
    // The byte write reports success although the protected chip drops the byte; only reading it
    // back shows that nothing changed.
    EXPECT_EQ(KorWritePhyIdNvm8(handle_, 7, 0x5A), KOR_SUCCESS);
    uint8_t value = 0;
    EXPECT_EQ(KorReadPhyIdNvm8(handle_, 7, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xFF) << "a byte write leaves the write protection alone";

    const std::vector<uint8_t> image = Pattern(40, 0x3C);
    ASSERT_EQ(KorWritePhyIdNvmImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
    std::vector<uint8_t> back(image.size());
    ASSERT_EQ(KorReadPhyIdNvmImage(handle_, back.data(), (uint32_t)back.size(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(back, image);
    EXPECT_TRUE(Pin(node, wp)) << "protected again after the write";
    EXPECT_FALSE(Pin(node, other)) << "the write touched no other pin";
    EXPECT_EQ(StoredPins(), 0xFFFF & ~(1u << other));

    // A pin that some earlier agent left low is written through and left as it was found.
    ASSERT_EQ(KorSetGpioPinValue(handle_, node, wp, false), KOR_SUCCESS);
    const std::vector<uint8_t> second = Pattern(8, 0xC1);
    // The write-protect pin is already low here. The write must put back the level it found, not
    // simply drive the pin high at its end.
    ASSERT_EQ(KorWritePhyIdNvmImage(handle_, second.data(), (uint32_t)second.size(), nullptr), KOR_SUCCESS);
    EXPECT_FALSE(Pin(node, wp));
    // Clears the first image out of the buffer and shortens it, so old bytes cannot make the
    // comparison pass.
    back.assign(second.size(), 0);
    ASSERT_EQ(KorReadPhyIdNvmImage(handle_, back.data(), (uint32_t)back.size(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(back, second);
}

TEST_F(VexaGpioTopology, IdEepromWriteStopsWhenThePinCannotBeDriven) {
    ASSERT_NO_FATAL_FAILURE(Open({{"netlist_id_eeprom", 0x43}}));
    ASSERT_TRUE(KorIsPhyIdNvmSupported(handle_));
    struct Case {
        const char* what;
        uint16_t opcode;
        KOR_STATUS expected;
    };
    // The rows follow the steps that come before the first byte is written: look up the pin, read
    // its level, drive it low. A failure at any of them has to end the write with the chip
    // untouched.
    const Case cases[] = {
        {"the lookup fails", 0x06E1, KOR_AQ_COMMAND_FAILED},
        {"the pin cannot be read", 0x06ED, KOR_AQ_COMMAND_FAILED},
        {"the pin cannot be driven", 0x06EC, KOR_AQ_COMMAND_FAILED},
    };
    const std::vector<uint8_t> image = Pattern(6, 0x77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetKnob("fw_fail_opcode", c.opcode);
        SetKnob("fw_fail_retval", 5);
        EXPECT_EQ(KorWritePhyIdNvmImage(handle_, image.data(), (uint32_t)image.size(), nullptr), c.expected);
        // The refusal is lifted before the checks, so they see the board through a firmware that
        // answers.
        SetKnob("fw_fail_opcode", 0);
        std::vector<uint8_t> back(image.size());
        ASSERT_EQ(KorReadPhyIdNvmImage(handle_, back.data(), (uint32_t)back.size(), nullptr), KOR_SUCCESS);
        EXPECT_EQ(back, std::vector<uint8_t>(image.size(), 0xFF)) << "nothing was written";
        EXPECT_EQ(StoredPins(), 0xFFFF) << "the write protection is still on";
    }
}

TEST_F(VexaGpioTopology, RefusedEepromBytesGiveTheReadOrWriteFailure) {
    ASSERT_NO_FATAL_FAILURE(Open({{"netlist_id_eeprom", 0x43}}));
    ASSERT_TRUE(KorIsPhyIdNvmSupported(handle_));
    const std::vector<uint8_t> image = Pattern(4, 0x11);
    // A known image goes in first, so the read after each refused call can tell an untouched chip
    // from a changed one.
    ASSERT_EQ(KorWritePhyIdNvmImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
    struct Case {
        const char* what;
        uint16_t opcode;  // the I2C command the firmware refuses
        std::function<KOR_STATUS()> call;
        KOR_STATUS expected;
    };
    // Serves as the target of the refused reads and the source of the refused writes. It differs
    // from the stored image, so a write that got through would show.
    std::vector<uint8_t> buffer(4, 0xA5);
    uint8_t value = 0xA5;
    // The calls capture buffer and value by reference, so both have to be declared before this
    // table and outlive it.
    const Case cases[] = {
        {"image read", 0x06E2, [&] { return KorReadPhyIdNvmImage(handle_, buffer.data(), 4, nullptr); },
         KOR_MPHY_READ_FAILED},
        {"byte read", 0x06E2, [&] { return KorReadPhyIdNvm8(handle_, 1, &value); }, KOR_MPHY_READ_FAILED},
        {"image write", 0x06E3, [&] { return KorWritePhyIdNvmImage(handle_, buffer.data(), 4, nullptr); },
         KOR_MPHY_WRITE_FAILED},
        {"byte write", 0x06E3, [&] { return KorWritePhyIdNvm8(handle_, 1, 0x00); }, KOR_MPHY_WRITE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetKnob("fw_fail_opcode", c.opcode);
        EXPECT_EQ(c.call(), c.expected);
        SetKnob("fw_fail_opcode", 0);
        EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0xA5)) << "a refused read stores nothing";
        EXPECT_EQ(value, 0xA5);
        // The image write has already lowered the pin when its first byte is refused, so this
        // checks that the failing path raises it again.
        EXPECT_EQ(StoredPins(), 0xFFFF) << "the write protection is back on";
        std::vector<uint8_t> back(4);
        ASSERT_EQ(KorReadPhyIdNvmImage(handle_, back.data(), 4, nullptr), KOR_SUCCESS);
        EXPECT_EQ(back, image);
    }
}

}  // namespace
