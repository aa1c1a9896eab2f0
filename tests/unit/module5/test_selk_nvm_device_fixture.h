// A simulated 40-gigabit function opened for NVM work, in base-driver or tool-driver mode, with
// access to what the simulated firmware holds: its view of the shadow RAM and the flash chip.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kor_os.h"
#include "model/flash_store.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_model.h"
#include "private/selk_i_nvm.h"
#include "test_selk_i_fixture.h"

namespace selktest {

constexpr const char* kSelkLocation = "0000:5e:00.0";

class SelkNvmDevice : public SelkHost, public ::testing::WithParamInterface<bool> {
protected:
    bool ToolDriver() const { return GetParam(); }

    void OpenDevice(const std::vector<nlohmann::json>& functions = {SelkFunction()}) {
        ASSERT_NO_FATAL_FAILURE(Start(ToolDriver(), functions));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        adapter_ = Adapter(handle_);
    }

    hostsim::selk::SelkModel& Model(const char* location = kSelkLocation) {
        return static_cast<hostsim::selk::SelkModel&>(host().function(*hostsim::PciLocation::parse(location))->model());
    }
    // The firmware's view of the shadow RAM, as every NVM read of the module sees it.
    uint16_t* Sr(const char* location = kSelkLocation) { return Model(location).ram().state().shadowRam; }
    // Keeps the software checksum valid after a test changed words of the view.
    void FixChecksum(const char* location = kSelkLocation) {
        uint16_t* sr = Sr(location);
        std::vector<uint16_t> words(sr, sr + hostsim::selk::kShadowRamWords);
        sr[hostsim::selk::kWordChecksum] = hostsim::selk::shadowRamChecksum(words);
    }
    void SetFlash(uint32_t offset, const std::vector<uint8_t>& bytes, const char* location = kSelkLocation) {
        ASSERT_TRUE(Model(location).flash().replace(offset, bytes.data(), (uint32_t)bytes.size()));
    }
    std::vector<uint8_t> FlashBytes(uint32_t offset, uint32_t length, const char* location = kSelkLocation) {
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(Model(location).flash().read(offset, bytes.data(), length));
        return bytes;
    }
    // The host's clock in nanoseconds (real time plus the virtual waits): a wait that ends
    // at a deadline has let at least that much of it pass, however loaded the machine, while
    // the virtual part alone may fall short of it; a counted wait adds its virtual time.
    uint64_t NowMs() { return KorGetTimeStamp() / 1000000ull; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KorAdapter* adapter_ = nullptr;
};

inline std::string ModeName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ToolDriver" : "BaseDriver";
}

}  // namespace selktest
