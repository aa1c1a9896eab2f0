// Base-driver register access on a function of a simulated host, reached through its
// native base driver.
#include "host/host.h"
#include "kor_basedriver_flash.h"
#include "model/function.h"
#include "test_module_fixture.h"

namespace {

class BaseDriverAccess : public kortest::AdapterHost {
protected:
    void SetUp() override {
        AdapterHost::SetUp();
        ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &handle_, 0), KOR_SUCCESS);
    }
    void TearDown() override {
        KorReleaseAdapter(handle_);
        AdapterHost::TearDown();
    }
    // Sets a fault knob of the claimed function.
    void setFault(const std::string& knob, int64_t value) {
        auto host = hostsim::Host::open(tmp_.str() + "/host");
        const KOR_DEVICE_LOCATION l = Claimed();
        for (hostsim::Function* f : host->functions()) {
            const auto& loc = f->description().location;
            if (loc.bus == l.Bus && loc.device == KorLocationDevice(l) && loc.function == KorLocationFunction(l)) {
                f->update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
            }
        }
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(BaseDriverAccess, RegisterRequestsWaitOutBusyAnswers) {
    ASSERT_EQ(_KorBaseDriverWriteRegister32(handle_, 0x40, 0xCAFEF00D), KOR_SUCCESS);
    setFault("nvm_busy", 3);
    uint32_t value = 0;
    ASSERT_EQ(_KorBaseDriverReadRegister32(handle_, 0x40, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xCAFEF00Du);
    // A failure other than "busy" is answered at once.
    setFault("nvm_errno", 5);
    EXPECT_NE(_KorBaseDriverReadRegister32(handle_, 0x40, &value), KOR_SUCCESS);
    EXPECT_EQ(_KorBaseDriverReadRegister32(handle_, 0x40, nullptr), 1u);
}

}  // namespace
