// The combined image write under the early firmware, on a simulated 100-gigabit adapter in
// virtual time: asked to check for it, the write reads the firmware's version text, and when
// it names the early firmware the workaround runs on the NVM module before it is written (on
// the factory PFA, which lacks the second MAC table, its status ends the write before the NVM
// module, and no checksum is recalculated); under any other firmware, or without the check,
// the image's module is written as it stands; a version that cannot be read stops the write
// before the NVM module.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_identity.h"
#include "private/vexa_i_image_write.h"
#include "shared/vexa_common.h"
#include "shared/vexa_nvm.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_registers.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_register_spy.h"

namespace {

namespace sim = hostsim::vexa;
using namespace vexatest;

constexpr uint8_t kBus = 0xAE;
constexpr uint16_t kDeviceId = 0x1592;
// The check and the workaround concern the NVM module only: the Option ROM and the netlist
// are left out of the write.
constexpr uint32_t kWriteFlags = KOR_VEXA_UPDATE_SKIP_ACTIVATION | KOR_VEXA_UPDATE_NO_RESET |
                                 KOR_VEXA_UPDATE_SKIP_OPTION_ROM | KOR_VEXA_UPDATE_SKIP_NETLIST;
const std::array<uint8_t, 6> kImageMac = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x00};
const uint8_t kDeviceMac[6] = {0x00, 0x1e, 0x6c, 0x00, 0x00, 0x00};

// The image of a newer NVM whose shadow-RAM copies carry another MAC address than the device.
std::vector<uint8_t> Image() {
    sim::FactoryImageOptions o;
    o.deviceId = kDeviceId;
    o.sharedMacType = sim::identifyDevice(kDeviceId).sharedMacType;
    o.mac = kImageMac;
    o.versions.nvmVersion = 0x4030;
    o.versions.etrack = 0x80019000u;
    return sim::flattenImage(sim::buildFactoryImage(o), o.flashSize);
}

const char* gVersionText = nullptr;  // what the firmware-version read answers (null: it fails)
KOR_STATUS FirmwareVersion(KOR_ADAPTER_HANDLE, void* text) {
    if (gVersionText == nullptr) {
        return KOR_AQ_COMMAND_FAILED;
    }
    snprintf(static_cast<char*>(text), KOR_VEXA_FW_VERSION_TEXT_SIZE, "%s", gVersionText);
    return KOR_SUCCESS;
}

bool Holds(const std::vector<uint8_t>& bytes, const uint8_t* pattern) {
    return std::search(bytes.begin(), bytes.end(), pattern, pattern + 6) != bytes.end();
}

class VexaEarlyFirmware : public VexaHost {
protected:
    void TearDown() override {
        spy_.reset();
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            handle_ = nullptr;
        }
        VexaHost::TearDown();
    }
    void Open() {
        StartHost({VexaFunction(kBus, 0, kDeviceId)});
        ASSERT_EQ(KorInitializeAdapter(Location(kBus, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        _KorGetAdapterFromHandle(handle_)->Operations.GetFirmwareVersion = FirmwareVersion;
        // Counts the checksum recalculations the firmware is asked for.
        spy_ = std::make_unique<ScopedSpy>(handle_);
        (*spy_)->beforeWrite = [this](uint32_t offset, uint32_t value) {
            if (offset == VEXA_CSR_DESC + 16) {
                argument_ = value;
            }
            if (offset == VEXA_CSR_DESC) {
                opcode_ = (uint16_t)(value >> 16);
            }
            if (offset == VEXA_CSR_CTRL && (value & VEXA_CSR_CTRL_PENDING) != 0 && opcode_ == VEXA_AQC_NVM_CHECKSUM &&
                (argument_ & 0xFF) == VEXA_CHECKSUM_RECALC) {
                ++recalculations_;
            }
        };
    }
    // The free bank of the NVM module.
    std::vector<uint8_t> FreeNvmBank() {
        const sim::ModuleGeometry& m = *sim::factoryModule(sim::kModuleNvm);
        hostsim::Function& fn = *host().function(hostsim::PciLocation{0, kBus, 0, 0});
        hostsim::FlashStore store(fn.folder() + "/memory/flash.bin", hostsim::kFlashSize16M);
        std::vector<uint8_t> bank(m.bankSize, 0);
        uint16_t control = 0;
        EXPECT_TRUE(store.read(0, &control, 2));
        const bool second = (control & m.bankBit) != 0;
        EXPECT_TRUE(store.read(m.firstBank + (second ? 0 : m.bankSize), bank.data(), m.bankSize));
        return bank;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    std::unique_ptr<ScopedSpy> spy_;
    uint16_t opcode_ = 0;
    uint32_t argument_ = 0;
    int recalculations_ = 0;
};

TEST_F(VexaEarlyFirmware, TheWorkaroundRunsUnderTheEarlyFirmwareOnly) {
    const std::vector<uint8_t> image = Image();
    struct Case {
        const char* what;
        const char* version;
        bool check;  // the caller asks for the early-firmware check
        KOR_STATUS result;
    } cases[] = {
        // The workaround copies the port-address table, then stops at the next table the
        // factory PFA lacks: the write ends with the search's status before the NVM module.
        {"early firmware", "FW:1.7 API:1.3 DBG build", true, KOR_EEPROM_IMAGE_BAD},
        {"a later firmware", "FW:4.40 API:1.7.11 ", true, KOR_SUCCESS},
        {"early firmware, no check asked", "FW:1.7 API:1.3 DBG build", false, KOR_SUCCESS},
        {"no version", nullptr, true, KOR_AQ_COMMAND_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Open());
        gVersionText = c.version;
        recalculations_ = 0;
        const std::vector<uint8_t> before = FreeNvmBank();
        const uint32_t flags = kWriteFlags | (c.check ? KOR_VEXA_UPDATE_CHECK_EARLY_FW : 0);
        EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), flags, nullptr), c.result);
        EXPECT_EQ(recalculations_, 0) << "no write here asks for a new checksum";
        const std::vector<uint8_t> bank = FreeNvmBank();
        if (c.result != KOR_SUCCESS) {
            EXPECT_EQ(bank, before) << "the NVM module was not written";
        } else {
            EXPECT_TRUE(Holds(bank, kImageMac.data())) << "the image's module as it stands";
            EXPECT_FALSE(Holds(bank, kDeviceMac));
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
