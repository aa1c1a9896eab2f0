// Simulated 40-gigabit functions for the NVM write side's tests: the function opened with the
// EEPROM and flash groups in either mode (tool driver on the rings, or the base driver), and
// what the simulated device holds, read beside the program (its flash, its firmware's view of
// the shadow RAM, the update flows it has open).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kor_os.h"
#include "model/flash_store.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_model.h"
#include "model/selk/selk_nvm_engine.h"
#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "test_selk_i_fixture.h"

namespace selktest {

constexpr char kWriteLocation[] = "0000:5e:00.0";

inline const char* WriteModeName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ToolDriver" : "BaseDriver";
}

class SelkWriteHost : public SelkHost {
protected:
    // Starts a host with the one function (and its knobs) and opens it for NVM work.
    void StartAndOpen(bool toolDriver, const std::map<std::string, int64_t>& knobs = {}, uint16_t deviceId = 0x1572) {
        ASSERT_NO_FATAL_FAILURE(Start(toolDriver, {SelkFunction(kBus, 0, deviceId, knobs)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        adapter_ = Adapter(handle_);
        context_ = Context(handle_);
        ASSERT_NE(context_, nullptr);
    }

    hostsim::selk::SelkModel& Model() {
        return dynamic_cast<hostsim::selk::SelkModel&>(
            host().function(*hostsim::PciLocation::parse(kWriteLocation))->model());
    }
    hostsim::selk::NvmEngine& Engine() { return Model().firmware().nvm(); }

    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        std::vector<uint8_t> bytes(length);
        EXPECT_TRUE(Model().flash().read(offset, bytes.data(), length));
        return bytes;
    }
    std::vector<uint8_t> WholeFlash() { return Flash(0, Model().flash().size()); }
    uint16_t ViewWord(uint32_t word) { return Engine().viewWord(word); }
    // Where the device's module behind `pointerWord` starts on flash.
    uint32_t ModuleStart(uint16_t pointerWord) {
        uint32_t bytes = 0;
        EXPECT_TRUE(hostsim::selk::pointerToBytes(ViewWord(pointerWord), &bytes)) << "word " << pointerWord;
        return bytes;
    }
    uint32_t UpdatesOpen() { return Model().ram().state().updatesOpen; }

    // Milliseconds of the host's virtual clock.
    // The host's clock in nanoseconds (real time plus the virtual waits): a wait that ends
    // at a deadline has let at least that much of it pass, however loaded the machine, while
    // the virtual part alone may fall short of it; a counted wait adds its virtual time.
    uint64_t NowMs() { return KorGetTimeStamp() / 1000000ull; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KorAdapter* adapter_ = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context_ = nullptr;
};

// The same with the mode as the test's parameter.
class SelkWriteModes : public SelkWriteHost, public ::testing::WithParamInterface<bool> {};

}  // namespace selktest
