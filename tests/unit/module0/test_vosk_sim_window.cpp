// The simulated gigabit adapter's register window in configuration space, reached as the
// programs reach it: opened by a configuration write, which only the tool driver makes.
#include <gtest/gtest.h>

#include "../sim/test_kernel_support.h"
#include "kernel/tool_driver.h"
#include "model/vosk/vosk_model.h"

using namespace hostsim::kernel;

namespace {

class VoskSimWindow : public simtest::KernelHostTest {
protected:
    void SetUp() override {
        nlohmann::json d = hostsim::Host::preset("gigabit");
        d["settings"]["tool_driver"] = {{"installed", true}, {"loaded", true}};
        makeHost(d);
        simtest::TestSignature s("kor", "Ostra Corporation ", true);
        ASSERT_EQ(0, vmk_MgmtUserInit(&s.signature, 0, &handle_));
    }
    void TearDown() override {
        if (handle_ != 0) {
            vmk_MgmtUserDestroy(handle_);
        }
        KernelHostTest::TearDown();
    }
    // One configuration dword request (4 read, 5 write) of the function at BUS:00.0.
    uint32_t config(uint64_t function, uint8_t bus, uint32_t offset, uint32_t value = 0) {
        ToolRequest r;
        memset(&r, 0, sizeof(r));
        r.Function = function;
        r.DataSize = 32;
        ToolLocation l{};
        l.Bus = bus;
        memcpy(reinterpret_cast<uint8_t*>(&r) + 24, &l, sizeof(l));
        ToolPut32(r, 40, offset / 4);
        ToolPut32(r, 44, value);
        EXPECT_EQ(0, vmk_MgmtUserCallbackInvokeInt(handle_, 0, 17, 1, &r));
        EXPECT_EQ(0u, ToolGet32(r, 16));
        return ToolGet32(r, 44);
    }
    VMK_MGMT_HANDLE handle_ = 0;
};

TEST_F(VoskSimWindow, ToolDriverConfigurationWritesOpenTheWindowOnGqaiOnly) {
    using hostsim::vosk::kConfigWindowAddress;
    using hostsim::vosk::kConfigWindowData;
    using hostsim::vosk::kConfigWindowEnable;
    EXPECT_EQ(0xFFFFFFFFu, config(4, 0x18, kConfigWindowData));  // closed
    config(5, 0x18, kConfigWindowAddress, kConfigWindowEnable | hostsim::vosk::kRegStatus);
    EXPECT_EQ(kConfigWindowEnable | hostsim::vosk::kRegStatus, config(4, 0x18, kConfigWindowAddress));
    uint32_t status = 0;
    ASSERT_TRUE(active("0000:18:00.0").readRegister(hostsim::vosk::kRegStatus, &status));
    EXPECT_EQ(status, config(4, 0x18, kConfigWindowData));
    // A write through the window reaches the register.
    config(5, 0x18, kConfigWindowAddress, kConfigWindowEnable | hostsim::vosk::kRegLedCtl);
    config(5, 0x18, kConfigWindowData, 0x0F0F0F0F);
    uint32_t led = 0;
    ASSERT_TRUE(active("0000:18:00.0").readRegister(hostsim::vosk::kRegLedCtl, &led));
    EXPECT_EQ(0x0F0F0F0Fu, led);
    // gqc has no window: the dwords are plain configuration space.
    config(5, 0x19, kConfigWindowAddress, kConfigWindowEnable | hostsim::vosk::kRegStatus);
    EXPECT_NE(status, config(4, 0x19, kConfigWindowData));
}

}  // namespace
