// The Tqd's flash set-up and window slots on a simulated Tqd through the tool driver: the part
// identified over the flash access register's SPI lines, the flash opcode register set from
// it, the usable size from the part and the flash size register, the window reads and the
// region write that erases through the flash access register and programs through the window,
// and the PHY patch version read from the EMP image's chain.
#include <gtest/gtest.h>

#include <vector>

#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_tqd_nvm.h"
#include "private/parvox_i_tqd_flash.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kTqd = 0x1528;
constexpr uint8_t kTqdBus = 0x3E;

class TqdFlashSetup : public ParvoxHost {
protected:
    void OpenTqd(const nlohmann::json& faults = nlohmann::json::object()) {
        nlohmann::json f = ParvoxFunction(kTqd, kTqdBus);
        f["faults"] = faults;
        ASSERT_NO_FATAL_FAILURE(Start({f}, true));
        ASSERT_EQ(ParvoxHost::Open(kNvmFlags, &handle_, Location(kTqdBus)), KOR_SUCCESS);
    }
    std::string Where() const { return LocationText(kTqdBus, 0); }
    hostsim::FlashStore& Chip() {
        auto& model = static_cast<hostsim::parvox::ParvoxModel&>(Function(Where()).model());
        return model.directFlash()->store();
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(TqdFlashSetup, ThePartSizeAndOpcodesComeFromTheFlash) {
    ASSERT_NO_FATAL_FAILURE(OpenTqd());
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    const KorAdapter* adapter = Adapter(handle_);
    EXPECT_EQ(adapter->FlashInfo.FlashId, 0xEF40) << "the part's 0x9F answer";
    EXPECT_EQ(adapter->FlashInfo.PartSize, 0x100000u);
    EXPECT_EQ(size, 0x100000u) << "the part, smaller than the 0x1E0000 the size register allows";
    EXPECT_NE(adapter->FlashInfo.MappedAddress, nullptr);
    EXPECT_EQ(DeviceRegister(0x1013C, Where()), 0xC720u) << "chip and sector erase opcodes";
}

}  // namespace
