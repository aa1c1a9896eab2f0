// The external PHY's flash on the simulated TQF copper boards (0x15AD, 0x15C8): the page writer
// under the access layer's image writer (data words, the continue bit, the command word of the
// flash part, the idle wait), the whole-image read with its semaphore drops, its progress and its
// failures, and the PHY flash ownership of the boards arbitrated through the NVM ownership.
// The MAC's register slots are wrapped so that the MDIO cycles the module sends are decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "kor_phy_nvr_flash.h"
#include "kor_private_ops.h"
#include "model/flash_store.h"
#include "private/parvox_i_phy_flash.h"
#include "shared/parvox_api.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_registers.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kPhyFlashCopperX = 0x15AD;
constexpr uint16_t kPhyFlashCopperA = 0x15C8;
constexpr uint32_t kPhyFlashTokenBit = 0x40000000;
constexpr uint32_t kPhyFlashSmallPart = 0x1F2300;       // 256 KB, the common status scheme
constexpr uint32_t kPhyFlashPageBufferPart = 0x1F2400;  // the page-buffer part (flash id 0x2400)

struct PhyFlashMdioWrite {
    uint32_t device;
    uint32_t reg;
    uint16_t value;
};

// What the wrapped register slots saw and what they are told to do.
struct PhyFlashWire {
    KOR_SLOT_ReadMacRegister32 read = nullptr;
    KOR_SLOT_WriteMacRegister32 write = nullptr;
    int (*acquire)(parvox_hw*, uint32_t) = nullptr;
    uint32_t data = 0;
    uint32_t address[32] = {};
    std::vector<PhyFlashMdioWrite> writes;
    std::vector<uint32_t> reads;    // registers of device 0x1E read
    uint32_t commands = 0;          // MDIO cycles started
    bool stickReadCommand = false;  // the cycle that writes the read command never completes
    bool stuck = false;
    std::vector<uint32_t> masks;           // semaphore masks asked for
    std::vector<size_t> readsBeforeToken;  // per acquisition with the token bit: read commands sent before it
    int failAcquire = -1;                  // this acquisition with the token bit (counted from 0) fails
    int tokenAcquisitions = 0;
};
PhyFlashWire gPhyFlashWire;

KOR_STATUS PhyFlashRecordingWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (offset == PARVOX_MDIO_DATA) {
        gPhyFlashWire.data = value;
    } else if (offset == PARVOX_MDIO_COMMAND && (value & PARVOX_MDIO_BUSY) != 0) {
        ++gPhyFlashWire.commands;
        const uint32_t device = (value >> 16) & 0x1F;
        const uint32_t op = (value >> 26) & 3;
        gPhyFlashWire.stuck = gPhyFlashWire.stickReadCommand && op == 1 && device == KOR_NVR_MDIO_DEVICE &&
                              gPhyFlashWire.address[device] == KOR_NVR_REG_CONTROL &&
                              (uint16_t)gPhyFlashWire.data == KOR_NVR_CMD_READ;
        if (op == 0) {
            gPhyFlashWire.address[device] = value & 0xFFFF;
        } else if (op == 1) {
            gPhyFlashWire.writes.push_back({device, gPhyFlashWire.address[device], (uint16_t)gPhyFlashWire.data});
        } else if (op == 3 && device == KOR_NVR_MDIO_DEVICE) {
            gPhyFlashWire.reads.push_back(gPhyFlashWire.address[device]);
        }
    }
    return gPhyFlashWire.write(handle, offset, value);
}

KOR_STATUS PhyFlashRecordingRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    const KOR_STATUS status = gPhyFlashWire.read(handle, offset, value);
    if (offset == PARVOX_MDIO_COMMAND && gPhyFlashWire.stuck) {
        *value |= PARVOX_MDIO_BUSY;
    }
    return status;
}

int PhyFlashRecordingAcquire(parvox_hw* hw, uint32_t mask) {
    gPhyFlashWire.masks.push_back(mask);
    if ((mask & kPhyFlashTokenBit) != 0) {
        gPhyFlashWire.readsBeforeToken.push_back(
            std::count_if(gPhyFlashWire.writes.begin(), gPhyFlashWire.writes.end(), [](const PhyFlashMdioWrite& w) {
                return w.reg == KOR_NVR_REG_CONTROL && w.value == KOR_NVR_CMD_READ;
            }));
    }
    if ((mask & kPhyFlashTokenBit) != 0 && gPhyFlashWire.tokenAcquisitions++ == gPhyFlashWire.failAcquire) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    return gPhyFlashWire.acquire(hw, mask);
}

std::vector<uint8_t> gPhyFlashProgress;
void RecordPhyFlashProgress(uint8_t percent) { gPhyFlashProgress.push_back(percent); }

class ParvoxPhyFlash : public ParvoxHost {
protected:
    void TearDown() override {
        gPhyFlashWire = PhyFlashWire();
        gPhyFlashProgress.clear();
        ParvoxHost::TearDown();
    }
    // Ends this case's host, for the next case of a table.
    void NextCase() {
        for (KOR_ADAPTER_HANDLE handle : open_) {
            KorReleaseAdapter(handle);
        }
        open_.clear();
        Finish();
        gPhyFlashWire = PhyFlashWire();
        gPhyFlashProgress.clear();
    }

    // A function of the device with the flash part, opened and its flash detected; the MAC's
    // register slots and the semaphore are wrapped from then on.
    void OpenBoard(uint16_t device, uint32_t jedec, const nlohmann::json& faults = nlohmann::json::object()) {
        nlohmann::json knobs = faults;
        knobs["phy_flash_jedec"] = jedec;
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(device, 0x41, 0, knobs)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        KOR_PHY_FLASH_INFO info = {};
        ASSERT_EQ(KorGetPhyFlashInfo(handle_, &info), KOR_SUCCESS);
        KOR_ADAPTER_OPERATIONS& ops = Adapter(handle_)->Operations;
        gPhyFlashWire.read = ops.ReadMacRegister32;
        gPhyFlashWire.write = ops.WriteMacRegister32;
        ops.ReadMacRegister32 = PhyFlashRecordingRead;
        ops.WriteMacRegister32 = PhyFlashRecordingWrite;
        parvox_hw& hw = Context(handle_)->Hw;
        gPhyFlashWire.acquire = hw.mac.ops.acquire_swfw_sync;
        hw.mac.ops.acquire_swfw_sync = PhyFlashRecordingAcquire;
    }

    std::string FlashFile() { return Function().folder() + "/memory/phy_flash.bin"; }
    std::vector<uint8_t> Flash(size_t length) {
        hostsim::FlashStore flash(FlashFile(), 0);
        std::vector<uint8_t> bytes(length);
        EXPECT_TRUE(flash.read(0, bytes.data(), (uint32_t)length));
        return bytes;
    }
    void StoreFlash(const std::vector<uint8_t>& bytes) {
        hostsim::FlashStore flash(FlashFile(), 0);
        ASSERT_TRUE(flash.replace(0, bytes.data(), (uint32_t)bytes.size()));
    }
    // The software bits of the SW/FW sync this library left set (the PHY semaphores).
    uint32_t HeldPhySemaphore() {
        parvox_hw& hw = Context(handle_)->Hw;
        return DeviceRegister(parvox_map(&hw, PARVOX_MAP_SW_FW_SYNC)) & (PARVOX_SWFW_PHY0 | PARVOX_SWFW_PHY1);
    }
    // The writes to one NVR register, in order.
    static std::vector<uint16_t> Writes(uint32_t reg) {
        std::vector<uint16_t> values;
        for (const PhyFlashMdioWrite& w : gPhyFlashWire.writes) {
            if (w.device == KOR_NVR_MDIO_DEVICE && w.reg == reg) {
                values.push_back(w.value);
            }
        }
        return values;
    }
    static int TokenMasks() {
        int n = 0;
        for (uint32_t m : gPhyFlashWire.masks) {
            n += (m & kPhyFlashTokenBit) != 0;
        }
        return n;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

std::vector<uint8_t> PhyFlashPattern(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = (uint8_t)(i * 13 + seed + (i >> 8));
    }
    return bytes;
}

TEST_F(ParvoxPhyFlash, PagesGoOutAsSixtyFourWordsTheLastWithoutContinueInTheCommandOfTheFlashPart) {
    struct Case {
        const char* name;
        uint32_t jedec;
        uint32_t length;
        uint16_t program;
    };
    for (const Case& c : {Case{"common part, a page and a part", kPhyFlashSmallPart, 300, 0xC002},
                          Case{"page-buffer part", kPhyFlashPageBufferPart, 256, 0xC082},
                          Case{"one byte", kPhyFlashSmallPart, 1, 0xC002}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenBoard(kPhyFlashCopperX, c.jedec));
        const std::vector<uint8_t> image = PhyFlashPattern(c.length, 5);
        ASSERT_EQ(KorWritePhyFlashImage(handle_, image.data(), (uint32_t)image.size(), 1, nullptr), KOR_SUCCESS);

        const uint32_t pages = (c.length + 255) / 256;
        // Every command word is the page program, with bit 10 on all but each page's last word.
        std::vector<uint16_t> programs;
        for (uint16_t w : Writes(KOR_NVR_REG_CONTROL)) {
            if ((w & 0xFBFF) == c.program) {
                programs.push_back(w);
            }
        }
        ASSERT_EQ(programs.size(), pages * 64);
        for (size_t i = 0; i < programs.size(); ++i) {
            EXPECT_EQ(programs[i], (uint16_t)(i % 64 == 63 ? c.program : c.program | 0x400)) << "word " << i;
        }
        // The data words carry bytes k..k+3 little endian, low register first; past the image 0xFF.
        const std::vector<uint16_t> lows = Writes(KOR_NVR_REG_DATA_LOW);
        const std::vector<uint16_t> highs = Writes(KOR_NVR_REG_DATA_HIGH);
        auto byte = [&](size_t i) { return i < image.size() ? image[i] : (uint8_t)0xFF; };
        size_t word = 0;
        for (size_t i = 0; i + 1 < gPhyFlashWire.writes.size() && word < pages * 64; ++i) {
            const PhyFlashMdioWrite& w = gPhyFlashWire.writes[i];
            if (w.reg != KOR_NVR_REG_DATA_LOW || gPhyFlashWire.writes[i + 2].reg != KOR_NVR_REG_CONTROL ||
                (gPhyFlashWire.writes[i + 2].value & 0xFBFF) != c.program) {
                continue;
            }
            const size_t k = word * 4;
            EXPECT_EQ(w.value, (uint16_t)(byte(k) | byte(k + 1) << 8)) << "low word " << word;
            EXPECT_EQ(gPhyFlashWire.writes[i + 1].reg, KOR_NVR_REG_DATA_HIGH);
            EXPECT_EQ(gPhyFlashWire.writes[i + 1].value, (uint16_t)(byte(k + 2) | byte(k + 3) << 8))
                << "high word " << word;
            ++word;
        }
        EXPECT_EQ(word, pages * 64);
        if (c.length == 1) {
            EXPECT_EQ(lows.at(lows.size() - 64), (uint16_t)(0xFF00 | image[0]));
            EXPECT_EQ(highs.at(highs.size() - 64), 0xFFFF);
        }
        // One semaphore with the token bit per page, given back each time.
        EXPECT_EQ(TokenMasks(), (int)pages);
        EXPECT_EQ(HeldPhySemaphore(), 0u);
        // The flash holds the image.
        const std::vector<uint8_t> flash = Flash(image.size());
        EXPECT_TRUE(flash == image);
        NextCase();
    }
}

TEST_F(ParvoxPhyFlash, APageWaitsForTheFlashToGoIdleAndFailsWhenItStaysBusy) {
    struct Case {
        int64_t busyReads;
        KOR_STATUS expected;
    };
    // 60 looks 100 us apart: a flash busy for 6 ms is too slow although every word was accepted.
    for (const Case& c : {Case{20, KOR_SUCCESS}, Case{70, KOR_TIMEOUT_ERROR}}) {
        SCOPED_TRACE(c.busyReads);
        ASSERT_NO_FATAL_FAILURE(
            OpenBoard(kPhyFlashCopperX, kPhyFlashSmallPart, {{"phy_flash_busy_reads", c.busyReads}}));
        const std::vector<uint8_t> image = PhyFlashPattern(256, 9);
        const uint64_t before = KorGetTimeStamp();
        EXPECT_EQ(KorWritePhyFlashImage(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), c.expected);
        EXPECT_EQ(Writes(KOR_NVR_REG_DATA_LOW).size(), 64u);
        if (c.expected == KOR_TIMEOUT_ERROR) {
            EXPECT_GE(KorGetTimeStamp() - before, 60u * 100000u);
        }
        NextCase();
    }
}

TEST_F(ParvoxPhyFlash, APageWithoutTheSemaphoreSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard(kPhyFlashCopperX, kPhyFlashSmallPart));
    gPhyFlashWire.failAcquire = 0;
    const std::vector<uint8_t> image = PhyFlashPattern(256, 1);
    EXPECT_EQ(KorWritePhyFlashImage(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), KOR_RESOURCE_BUSY);
    EXPECT_TRUE(Writes(KOR_NVR_REG_DATA_LOW).empty());
    EXPECT_EQ(HeldPhySemaphore(), 0u);
}

TEST_F(ParvoxPhyFlash, TheImageReadDropsTheSemaphoreEachKibAndReportsItsProgress) {
    for (uint16_t device : {kPhyFlashCopperX, kPhyFlashCopperA}) {
        SCOPED_TRACE(device);
        ASSERT_NO_FATAL_FAILURE(OpenBoard(device, kPhyFlashSmallPart));
        const std::vector<uint8_t> stored = PhyFlashPattern(2048, device);
        ASSERT_NO_FATAL_FAILURE(StoreFlash(stored));
        std::vector<uint8_t> buffer(2047, 0);  // not a whole word: the last byte is not stored past it
        buffer.push_back(0xA5);
        const uint64_t before = KorGetTimeStamp();
        ASSERT_EQ(_KorParvoxReadExternalPhyFlashImage(handle_, buffer.data(), 2047, RecordPhyFlashProgress),
                  KOR_SUCCESS);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2047, stored.begin()));
        EXPECT_EQ(buffer[2047], 0xA5);
        // Taken at the start and again after the words at 0 and 1024, each time given back. On
        // 0x15C8 every PHY register access of the flash ownership's preparation and release takes
        // the token as well, before the first read and after the last: the takes between the
        // reads are the image read's own.
        std::vector<size_t> between;
        for (size_t reads : gPhyFlashWire.readsBeforeToken) {
            if (reads > 0 && reads < 512) {
                between.push_back(reads);
            }
        }
        EXPECT_EQ(between, (std::vector<size_t>{1, 257}));
        EXPECT_GE(std::count(gPhyFlashWire.readsBeforeToken.begin(), gPhyFlashWire.readsBeforeToken.end(), 0u), 1);
        if (device == kPhyFlashCopperX) {
            EXPECT_EQ(TokenMasks(), 3);  // its register accesses take no token
        }
        EXPECT_EQ(HeldPhySemaphore(), 0u);
        EXPECT_GE(KorGetTimeStamp() - before, 2u * 50000000u);
        EXPECT_EQ(gPhyFlashProgress, (std::vector<uint8_t>{0, 12, 25, 37, 50, 62, 75, 87, 100}));
        // Per word one read command and the two data registers, low first.
        const std::vector<uint16_t> commands = Writes(KOR_NVR_REG_CONTROL);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), KOR_NVR_CMD_READ), 512);
        size_t lows = 0;
        for (size_t i = 0; i < gPhyFlashWire.reads.size(); ++i) {
            if (gPhyFlashWire.reads[i] == KOR_NVR_REG_DATA_LOW) {
                ++lows;
                EXPECT_EQ(gPhyFlashWire.reads.at(i + 1), KOR_NVR_REG_DATA_HIGH);
            }
        }
        EXPECT_EQ(lows, 512u);
        EXPECT_EQ(Adapter(handle_)->PhyFlashInfo.OwnershipHeld, 0);
        NextCase();
    }
}

TEST_F(ParvoxPhyFlash, AnEmptyReadSendsNoCommandAndReportsDone) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard(kPhyFlashCopperX, kPhyFlashSmallPart));
    EXPECT_EQ(_KorParvoxReadExternalPhyFlashImage(handle_, nullptr, 0, RecordPhyFlashProgress), KOR_SUCCESS);
    const std::vector<uint16_t> commands = Writes(KOR_NVR_REG_CONTROL);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), KOR_NVR_CMD_READ), 0);
    EXPECT_EQ(gPhyFlashProgress, std::vector<uint8_t>{100});
    EXPECT_EQ(HeldPhySemaphore(), 0u);
}

TEST_F(ParvoxPhyFlash, AFailedReadGivesBackTheSemaphoreAndTheOwnershipWithItsStatus) {
    struct Case {
        const char* name;
        nlohmann::json faults;
        int failAcquire;  // the acquisition with the token bit that fails
        bool stuckCycle;  // the MDIO cycle that writes the read command never completes
        KOR_STATUS expected;
    };
    const Case cases[] = {
        // The semaphore lost at the 1 KiB boundary: a status that names it, not the bare -16.
        {"semaphore lost at 1 KiB", nlohmann::json::object(), 2, false, KOR_RESOURCE_BUSY},
        {"semaphore refused at the start", nlohmann::json::object(), 0, false, KOR_RESOURCE_BUSY},
        {"read command not written", nlohmann::json::object(), -1, true, 0xC86A2007},
        {"interface stays busy", {{"phy_nvr_busy_reads", 5000}}, -1, false, KOR_TIMEOUT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenBoard(kPhyFlashCopperX, kPhyFlashSmallPart));
        for (const auto& [knob, value] : c.faults.items()) {
            SetFault(knob, value.get<int64_t>());
        }
        gPhyFlashWire.failAcquire = c.failAcquire;
        gPhyFlashWire.stickReadCommand = c.stuckCycle;
        std::vector<uint8_t> buffer(2048);
        EXPECT_EQ(_KorParvoxReadExternalPhyFlashImage(handle_, buffer.data(), (uint32_t)buffer.size(), nullptr),
                  c.expected);
        EXPECT_EQ(HeldPhySemaphore(), 0u);
        EXPECT_EQ(Adapter(handle_)->PhyFlashInfo.OwnershipHeld, 0);
        NextCase();
    }
}

TEST_F(ParvoxPhyFlash, TheBoardsOfEachKindGetTheirPhyFlashSlots) {
    struct Case {
        uint16_t device;
        bool flash;      // the PHY's own flash: the NVR set and the page writer
        bool ownership;  // the NVM-ownership pair
    };
    for (const Case& c : {Case{kPhyFlashCopperX, true, false}, Case{kPhyFlashCopperA, true, false},
                          Case{0x15AC, false, true}, Case{0x15CE, false, true}, Case{0x15AB, false, false}}) {
        SCOPED_TRACE(c.device);
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(c.device)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        const KorAdapter* adapter = Adapter(handle_);
        const KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
        EXPECT_EQ(ops.ReadPhyFlashImage == _KorParvoxReadExternalPhyFlashImage, c.flash);
        EXPECT_EQ(adapter->PrivateOperations->WriteExternalPhyFlashPage == _KorParvoxWriteExternalPhyFlashPage,
                  c.flash);
        EXPECT_EQ(adapter->PhyNvmType, c.flash ? 2u : 0u);
        EXPECT_EQ(ops.AcquirePhyFlashOwnership == _KorParvoxAcquirePhyFlashOwnership, c.ownership);
        EXPECT_EQ(ops.ReleasePhyFlashOwnership == _KorParvoxReleasePhyFlashOwnership, c.ownership);
        NextCase();
    }
}

TEST_F(ParvoxPhyFlash, TheVersionWordsComeFromTheImageInTheFlashAfterAPhyResetAndTheAlarmTellsTheHeat) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard(kPhyFlashCopperX, kPhyFlashSmallPart));
    std::vector<uint8_t> image = PhyFlashPattern(64, 3);
    const uint8_t head[] = {'N', 'V', 'R', 'F', 0x07, 0x04, 0x21, 0x00, 0x0B, 0x00};  // 4.7, 2.1, 11
    std::copy(std::begin(head), std::end(head), image.begin());
    ASSERT_EQ(KorWritePhyFlashImage(handle_, image.data(), (uint32_t)image.size(), 1, nullptr), KOR_SUCCESS);
    ASSERT_EQ(_KorNvrResetPhy(handle_), KOR_SUCCESS);
    uint16_t version = 0;
    uint16_t revision = 0;
    ASSERT_EQ(KorReadPhyRegister16Ex(handle_, KOR_NVR_MDIO_DEVICE, KOR_NVR_REG_FIRMWARE_VERSION, &version),
              KOR_SUCCESS);
    ASSERT_EQ(KorReadPhyRegister16Ex(handle_, KOR_NVR_MDIO_DEVICE, 0xC885, &revision), KOR_SUCCESS);
    EXPECT_EQ(version, 0x0407);
    EXPECT_EQ(revision, 0x0021);
    char text[32] = {};
    uint32_t size = sizeof(text);
    ASSERT_EQ(KorGetPhyFirmwareVersionExString(handle_, 0, text, &size), KOR_SUCCESS);
    EXPECT_STREQ(text, "4.7.2.1.B");

    // The PHY's alarm bit 14 is the board's over-temperature.
    bool hot = true;
    ASSERT_EQ(KorCheckOverheating(handle_, &hot), KOR_SUCCESS);
    EXPECT_FALSE(hot);
    ASSERT_EQ(KorWritePhyRegister16Ex(handle_, KOR_NVR_MDIO_DEVICE, 0xCC00, 0x4000), KOR_SUCCESS);
    ASSERT_EQ(KorCheckOverheating(handle_, &hot), KOR_SUCCESS);
    EXPECT_TRUE(hot);
}

}  // namespace
