// The Rask PHY's EEPROM on a simulated host: the access layer's bridge protocol (byte access
// with the 17th address bit, the completion wait, image transfers with progress, detection,
// erase) and the PHY-flash ownership around it, then the same through the public operations
// that the 100-gigabit module's installer put into the slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_rask_eeprom.h"
#include "long_pass.h"
#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/flash_store.h"
#include "model/rask_eeprom.h"
#include "private/vexa_i_rask_phy.h"
#include "test_vexa_bringup_fixture.h"

// A whole-EEPROM pass is 128 K bridge operations, each a firmware command through the
// simulated host; a sanitizer build runs them many times slower, so the tests that make one
// run in the g++ build only.

namespace {

namespace sim = hostsim::vexa;

constexpr uint8_t kBus = 0xA0;

class VexaRaskEeprom : public vexatest::VexaHost {
protected:
    static nlohmann::json Rask(uint8_t bus, std::map<std::string, int64_t> faults = {}) {
        faults["netlist_phy_part"] = sim::kPartRask;
        return vexatest::VexaFunction(bus, 0, 0x1592, faults);
    }
    void Start(std::map<std::string, int64_t> faults = {}) {
        ASSERT_NO_FATAL_FAILURE(StartHost({Rask(kBus, faults)}));
        ASSERT_NO_FATAL_FAILURE(Open(kBus));
    }
    // Opens the function on `bus`; the tests below work on it.
    void Open(uint8_t bus) {
        Close();
        bus_ = bus;
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(bus, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        adapter_ = _KorGetAdapterFromHandle(handle_);
    }
    void Close() {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            handle_ = nullptr;
        }
    }
    void TearDown() override {
        Close();
        VexaHost::TearDown();
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, bus_, 0, 0}); }
    void SetFault(const std::string& knob, int64_t value) {
        Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    // The EEPROM as the simulated PHY keeps it.
    std::vector<uint8_t> Eeprom(uint32_t offset, uint32_t length) {
        hostsim::FlashStore store(hostsim::RaskEeprom::path(Fn()), hostsim::kRaskEepromSize);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(store.read(offset, bytes.data(), length));
        return bytes;
    }
    uint8_t EepromByte(uint32_t offset) { return Eeprom(offset, 1)[0]; }
    void StoreEeprom(uint32_t offset, const std::vector<uint8_t>& bytes) {
        hostsim::FlashStore store(hostsim::RaskEeprom::path(Fn()), hostsim::kRaskEepromSize);
        ASSERT_TRUE(store.replace(offset, bytes.data(), (uint32_t)bytes.size()));
    }
    uint16_t Register(uint32_t device, uint32_t reg) {
        uint16_t value = 0xFFFF;
        EXPECT_EQ(KorReadPhyRegister16Ex(handle_, device, reg, &value), KOR_SUCCESS);
        return value;
    }
    uint16_t Arbitration() { return Register(KOR_VEXA_RASK_MDIO_DEVICE, KOR_VEXA_RASK_REG_EEPROM_ARBITRATION); }
    // Nothing of the EEPROM access is held any more: the access layer's flag, the module's
    // arbitration and the PHY's arbitration register.
    void ExpectOwnershipGivenBack() {
        EXPECT_EQ(adapter_->PhyFlashInfo.OwnershipHeld, 0);
        EXPECT_EQ(adapter_->RaskEepromAccessPrepared, 0);
        EXPECT_EQ(Arbitration(), hostsim::kRaskArbitrationDefault);
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KorAdapter* adapter_ = nullptr;
    uint8_t bus_ = kBus;
};

std::vector<uint8_t> Pattern(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = (uint8_t)(i * 7 + (i >> 8) + (i >> 16) * 3);
    }
    return bytes;
}

std::vector<uint8_t> g_progress;
void RecordProgress(uint8_t percent) { g_progress.push_back(percent); }

TEST_F(VexaRaskEeprom, BytesAreReachedAtTheirSeventeenBitAddress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The bridge's own bits of its command and write-data registers survive every access.
    ASSERT_EQ(KorWritePhyRegister16Ex(handle_, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_WRITE_DATA, 0x5A00),
              KOR_SUCCESS);
    struct Case {
        uint32_t address;
        uint8_t value;
        uint16_t addressRegister;
        bool bit16;
    };
    const Case cases[] = {{0x00000, 0x11, 0x0000, false},
                          {0x01234, 0x22, 0x1234, false},
                          {0x0FFFF, 0x33, 0xFFFF, false},
                          {0x10005, 0x44, 0x0005, true},
                          {0x1FFFF, 0x55, 0xFFFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_EQ(_KorRaskWritePhyEeprom8(handle_, c.address, c.value), KOR_SUCCESS);
        EXPECT_EQ(Register(KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_ADDRESS), c.addressRegister);
        const uint16_t command = Register(KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_COMMAND);
        EXPECT_EQ((command & KOR_RASK_BRIDGE_ADDRESS_BIT16) != 0, c.bit16);
        EXPECT_EQ(command & KOR_RASK_BRIDGE_READ, 0) << "a write clears the read bit";
        EXPECT_EQ(command & 0xFF, hostsim::kRaskBridgeDeviceAddress);
        EXPECT_EQ(Register(KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_WRITE_DATA), 0x5A00 | c.value);
        EXPECT_EQ(EepromByte(c.address), c.value);
    }
    // The low 64 KB did not take the bytes meant for the high half.
    EXPECT_EQ(EepromByte(0x0005), 0xFF);
    EXPECT_EQ(EepromByte(0x1234), 0x22);
    StoreEeprom(0x10006, {0x99});
    StoreEeprom(0x00006, {0x66});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        uint8_t value = 0;
        ASSERT_EQ(_KorRaskReadPhyEeprom8(handle_, c.address, &value), KOR_SUCCESS);
        EXPECT_EQ(value, c.value);
        const uint16_t command = Register(KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_COMMAND);
        EXPECT_EQ((command & KOR_RASK_BRIDGE_ADDRESS_BIT16) != 0, c.bit16);
        EXPECT_NE(command & KOR_RASK_BRIDGE_READ, 0);
    }
    uint8_t high = 0;
    uint8_t low = 0;
    ASSERT_EQ(_KorRaskReadPhyEeprom8(handle_, 0x10006, &high), KOR_SUCCESS);
    ASSERT_EQ(_KorRaskReadPhyEeprom8(handle_, 0x00006, &low), KOR_SUCCESS);
    EXPECT_EQ(high, 0x99);
    EXPECT_EQ(low, 0x66);
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, AddressesPastTheEepromAreRefusedWithoutTouchingIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(KorWritePhyRegister16Ex(handle_, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_ADDRESS, 0x7777), KOR_SUCCESS);
    for (uint32_t address : {0x20000u, 0x20005u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(address);
        uint8_t value = 0xAB;
        EXPECT_EQ(_KorRaskReadPhyEeprom8(handle_, address, &value), KOR_INVALID_PARAMETER);
        EXPECT_EQ(value, 0xAB);
        EXPECT_EQ(_KorRaskWritePhyEeprom8(handle_, address, 0x12), KOR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Register(KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_ADDRESS), 0x7777) << "the bridge was not used";
    EXPECT_EQ(Eeprom(0, 8), std::vector<uint8_t>(8, 0xFF)) << "no wrapped write at the start";
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, TheBridgeServesOnlyWhileTheToolHoldsTheEeprom) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Without the arbitration the PHY's firmware owns the bridge: the operation fails.
    EXPECT_EQ(_KorRaskWritePhyEepromByte(handle_, 0x40, 0x12), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(EepromByte(0x40), 0xFF);
    // Held by the caller: the byte operations use it and leave it held.
    ASSERT_EQ(KorAcquirePhyFlashOwnership(handle_), KOR_SUCCESS);
    ASSERT_EQ(adapter_->RaskEepromAccessPrepared, 1);
    EXPECT_EQ(_KorRaskWritePhyEeprom8(handle_, 0x40, 0x12), KOR_SUCCESS);
    uint8_t value = 0;
    EXPECT_EQ(_KorRaskReadPhyEeprom8(handle_, 0x40, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x12);
    EXPECT_EQ(adapter_->PhyFlashInfo.OwnershipHeld, 1);
    EXPECT_EQ(adapter_->RaskEepromAccessPrepared, 1);
    EXPECT_EQ(Arbitration(), hostsim::kRaskArbitrationDefault | 1);
    ASSERT_EQ(KorReleasePhyFlashOwnership(handle_), KOR_SUCCESS);
    ExpectOwnershipGivenBack();
    // Not held: each byte operation takes it and gives it back.
    EXPECT_EQ(_KorRaskWritePhyEeprom8(handle_, 0x41, 0x34), KOR_SUCCESS);
    ExpectOwnershipGivenBack();
    EXPECT_EQ(_KorRaskReadPhyEeprom8(handle_, 0x41, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x34);
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, AnOperationThatNeverCompletesTimesOutAndGivesOwnershipBack) {
    ASSERT_NO_FATAL_FAILURE(
        StartHost({Rask(0xA0, {{"rask_eeprom_stuck", 1}}), Rask(0xA1, {{"rask_eeprom_absent", 1}})}));
    // Stuck in progress: polled 200 times 200 us apart after a first 100 us.
    ASSERT_NO_FATAL_FAILURE(Open(0xA0));
    ASSERT_EQ(KorAcquirePhyFlashOwnership(handle_), KOR_SUCCESS);
    for (bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "write");
        uint8_t value = 0;
        const uint64_t before = KorGetTimeStamp();
        EXPECT_EQ(read ? _KorRaskReadPhyEepromByte(handle_, 0x10, &value)
                       : _KorRaskWritePhyEepromByte(handle_, 0x10, 1),
                  KOR_TIMEOUT_ERROR);
        const uint64_t us = (KorGetTimeStamp() - before) / KorGetTimeStampsPerMicrosecond();
        // At least the waits (the commands themselves may take time of their own).
        EXPECT_GE(us, 100u + 200u * 200u);
    }
    ASSERT_EQ(KorReleasePhyFlashOwnership(handle_), KOR_SUCCESS);
    // Both failures give the ownership they took back: stuck, and an EEPROM that does not answer.
    for (uint8_t bus : {0xA0, 0xA1}) {
        SCOPED_TRACE(bus);
        ASSERT_NO_FATAL_FAILURE(Open(bus));
        uint8_t value = 0;
        EXPECT_EQ(_KorRaskReadPhyEeprom8(handle_, 0x10, &value), KOR_TIMEOUT_ERROR);
        ExpectOwnershipGivenBack();
        EXPECT_EQ(_KorRaskWritePhyEeprom8(handle_, 0x10, 0x5A), KOR_TIMEOUT_ERROR);
        ExpectOwnershipGivenBack();
    }
    EXPECT_EQ(EepromByte(0x10), 0xFF) << "the EEPROM that did not answer kept its byte";
}

TEST_F(VexaRaskEeprom, AStatusThatCannotBeReadIsNoCompletion) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SetFault("fw_fail_opcode", 0x06E4);  // the firmware's MDIO read
    uint16_t ignored = 0;
    const KOR_STATUS readFailure =
        KorReadPhyRegister16Ex(handle_, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_STATUS, &ignored);
    ASSERT_NE(readFailure, KOR_SUCCESS);
    uint8_t data = 0x77;
    EXPECT_EQ(_KorRaskWaitForEepromOperationCompletion(handle_, &data), readFailure);
    EXPECT_EQ(data, 0x77);
    SetFault("fw_fail_opcode", 0);
}

TEST_F(VexaRaskEeprom, ImagesAreWrittenFromByteZeroWithProgress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Progress every 200 bytes of the count.
    const std::vector<uint8_t> image = Pattern(401);
    g_progress.clear();
    ASSERT_EQ(_KorRaskWritePhyEepromImage(handle_, image.data(), (uint32_t)image.size(), 1, RecordProgress),
              KOR_SUCCESS);
    EXPECT_EQ(g_progress, (std::vector<uint8_t>{0, 49, 99}));
    EXPECT_EQ(Eeprom(0, 402), [&] {
        std::vector<uint8_t> expected = image;
        expected.push_back(0xFF);
        return expected;
    }());
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, AWholeImageIsReadWithProgressIntoALargerBuffer) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("a whole-EEPROM pass");
    ASSERT_NO_FATAL_FAILURE(Start());
    // The EEPROM's bytes, the last ones at the top of its address range; the rest of the
    // buffer stays as it was.
    const std::vector<uint8_t> whole = Pattern(KOR_RASK_EEPROM_SIZE);
    StoreEeprom(0, whole);
    std::vector<uint8_t> buffer(KOR_RASK_EEPROM_SIZE + 16, 0xEE);
    g_progress.clear();
    ASSERT_EQ(_KorRaskReadPhyEepromImage(handle_, buffer.data(), (uint32_t)buffer.size(), RecordProgress), KOR_SUCCESS);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), buffer.begin()));
    EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 16, buffer.end()), std::vector<uint8_t>(16, 0xEE));
    ASSERT_EQ(g_progress.size(), (KOR_RASK_EEPROM_SIZE + 199) / 200);
    EXPECT_EQ(g_progress.front(), 0);
    EXPECT_EQ(g_progress.back(), 99);
    EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, ImageSizesOutsideTheEepromAreRefusedBeforeTheBridgeIsUsed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(KorWritePhyRegister16Ex(handle_, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_ADDRESS, 0x7777), KOR_SUCCESS);
    std::vector<uint8_t> buffer(KOR_RASK_EEPROM_SIZE + 1, 0xEE);
    g_progress.clear();
    EXPECT_EQ(_KorRaskReadPhyEepromImage(handle_, buffer.data(), 0x1FFFF, RecordProgress), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorRaskReadPhyEepromImage(handle_, nullptr, KOR_RASK_EEPROM_SIZE, RecordProgress),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorRaskWritePhyEepromImage(handle_, buffer.data(), 0x20001, 1, RecordProgress), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorRaskWritePhyEepromImage(handle_, nullptr, 16, 1, RecordProgress), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(g_progress.empty());
    EXPECT_EQ(buffer, std::vector<uint8_t>(KOR_RASK_EEPROM_SIZE + 1, 0xEE));
    EXPECT_EQ(Register(KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_ADDRESS), 0x7777) << "the bridge was not used";
    EXPECT_EQ(Arbitration(), hostsim::kRaskArbitrationDefault);
    // A short image is written from byte 0 and nothing beyond it.
    const std::vector<uint8_t> image = {0xA1, 0xB2, 0xC3};
    ASSERT_EQ(_KorRaskWritePhyEepromImage(handle_, image.data(), 3, 1, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Eeprom(0, 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xFF}));
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, AFailingByteEndsTheTransferAndOwnershipIsGivenBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<uint8_t> image = Pattern(600);
    SetFault("rask_eeprom_fail_at", 5);
    EXPECT_EQ(_KorRaskWritePhyEepromImage(handle_, image.data(), (uint32_t)image.size(), 1, nullptr),
              KOR_TIMEOUT_ERROR);
    EXPECT_EQ(Eeprom(0, 4), std::vector<uint8_t>(image.begin(), image.begin() + 4));
    EXPECT_EQ(Eeprom(4, 8), std::vector<uint8_t>(8, 0xFF)) << "nothing after the failed byte";
    ExpectOwnershipGivenBack();
    // A read that fails part way: the bytes before the failed one, the failure's status, and
    // ownership given back. The failed write before it left the bridge idle, not busy.
    StoreEeprom(0, Pattern(600));
    SetFault("rask_eeprom_fail_at", 300);
    std::vector<uint8_t> buffer(KOR_RASK_EEPROM_SIZE, 0xEE);
    EXPECT_EQ(_KorRaskReadPhyEepromImage(handle_, buffer.data(), (uint32_t)buffer.size(), nullptr), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 299), Eeprom(0, 299));
    EXPECT_EQ(buffer[300], 0xEE) << "the read stopped at the failed byte";
    ExpectOwnershipGivenBack();
    // An erase that fails part way stops there.
    StoreEeprom(0, Pattern(64));
    SetFault("rask_eeprom_fail_at", 33);
    EXPECT_EQ(_KorRaskErasePhyEeprom(handle_), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(Eeprom(0, 32), std::vector<uint8_t>(32, 0));
    const std::vector<uint8_t> rest = Pattern(64);
    EXPECT_EQ(Eeprom(32, 32), std::vector<uint8_t>(rest.begin() + 32, rest.end()));
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, DetectionFindsTheEepromByItsStatusOrByReadingIt) {
    struct Case {
        const char* knob;
        KOR_STATUS status;
        bool present;
    };
    // Known to the PHY, the EEPROM is not read (a stuck bridge does not matter); unknown, a
    // read of its first byte decides.
    const Case cases[] = {{nullptr, KOR_SUCCESS, true},
                          {"rask_eeprom_stuck", KOR_SUCCESS, true},
                          {"rask_eeprom_unknown", KOR_SUCCESS, true},
                          {"rask_eeprom_absent", KOR_TIMEOUT_ERROR, false}};
    std::vector<nlohmann::json> functions;
    uint8_t bus = 0xA0;
    for (const Case& c : cases) {
        std::map<std::string, int64_t> faults;
        if (c.knob != nullptr) {
            faults[c.knob] = 1;
        }
        functions.push_back(Rask(bus++, faults));
    }
    ASSERT_NO_FATAL_FAILURE(StartHost(functions));
    bus = 0xA0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob == nullptr ? "known" : c.knob);
        ASSERT_NO_FATAL_FAILURE(Open(bus++));
        EXPECT_EQ(_KorRaskDetectPhyEeprom(handle_), c.status);
        EXPECT_EQ(adapter_->PhyEepromInfo.Valid, c.present ? 1 : 0);
        EXPECT_EQ(adapter_->PhyEepromInfo.Size, c.present ? KOR_RASK_EEPROM_SIZE : 0u);
        ExpectOwnershipGivenBack();
    }
}

TEST_F(VexaRaskEeprom, ThePublicOperationsReachTheEepromThroughTheInstalledSlots) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const KOR_ADAPTER_OPERATIONS& ops = adapter_->Operations;
    EXPECT_EQ(ops.ReadPhyEeprom8, &_KorRaskReadPhyEeprom8);
    EXPECT_EQ(ops.WritePhyEeprom8, &_KorRaskWritePhyEeprom8);
    EXPECT_EQ(ops.ReadPhyEepromImage, &_KorRaskReadPhyEepromImage);
    EXPECT_EQ(ops.WritePhyEepromImage, &_KorRaskWritePhyEepromImage);
    EXPECT_EQ(ops.ErasePhyEeprom, &_KorRaskErasePhyEeprom);
    EXPECT_EQ(ops.GetPhyEepromInfo, &_KorRaskGetPhyEepromInfo);

    KOR_PHY_EEPROM_INFO info = {};
    ASSERT_EQ(KorGetPhyEepromInfo(handle_, &info), KOR_SUCCESS);
    EXPECT_EQ(info.Valid, 1);
    EXPECT_EQ(info.Size, KOR_RASK_EEPROM_SIZE);
    uint32_t size = 0;
    ASSERT_EQ(KorGetPhyEepromSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, KOR_RASK_EEPROM_SIZE);

    ASSERT_EQ(KorWritePhyEeprom8(handle_, 0x1ABCD, 0x3C), KOR_SUCCESS);
    uint8_t value = 0;
    ASSERT_EQ(KorReadPhyEeprom8(handle_, 0x1ABCD, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x3C);
    EXPECT_EQ(EepromByte(0x1ABCD), 0x3C);
    EXPECT_EQ(KorReadPhyEeprom8(handle_, KOR_RASK_EEPROM_SIZE, &value), KOR_INVALID_PARAMETER);
    ExpectOwnershipGivenBack();

    // A caller that holds PHY-flash ownership keeps it through an image transfer.
    ASSERT_EQ(KorAcquirePhyFlashOwnership(handle_), KOR_SUCCESS);
    const std::vector<uint8_t> image = Pattern(300);
    EXPECT_EQ(KorWritePhyEepromImage(handle_, image.data(), (uint32_t)image.size(), 1, nullptr), KOR_SUCCESS);
    EXPECT_EQ(adapter_->PhyFlashInfo.OwnershipHeld, 1);
    EXPECT_EQ(adapter_->RaskEepromAccessPrepared, 1);
    EXPECT_EQ(Eeprom(0, 300), image);
    ASSERT_EQ(KorReleasePhyFlashOwnership(handle_), KOR_SUCCESS);
    ExpectOwnershipGivenBack();

    EXPECT_EQ(KorWritePhyEepromImage(handle_, image.data(), KOR_RASK_EEPROM_SIZE + 1, 1, nullptr),
              KOR_INVALID_PARAMETER);
    // The erase slot, stopped by a failing byte after the first 200.
    SetFault("rask_eeprom_fail_at", 201);
    EXPECT_EQ(KorErasePhyEeprom(handle_), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(Eeprom(0, 201), [&] {
        std::vector<uint8_t> expected(200, 0);
        expected.push_back(image[200]);  // the failed byte kept what the image wrote
        return expected;
    }());
    ExpectOwnershipGivenBack();
}

TEST_F(VexaRaskEeprom, EraseWritesZeroToEveryByte) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("a whole-EEPROM pass");
    ASSERT_NO_FATAL_FAILURE(Start());
    StoreEeprom(0, Pattern(256));
    StoreEeprom(KOR_RASK_EEPROM_SIZE - 256, Pattern(256));
    EXPECT_EQ(KorErasePhyEeprom(handle_), KOR_SUCCESS);
    EXPECT_EQ(Eeprom(0, KOR_RASK_EEPROM_SIZE), std::vector<uint8_t>(KOR_RASK_EEPROM_SIZE, 0));
    ExpectOwnershipGivenBack();
}

}  // namespace
