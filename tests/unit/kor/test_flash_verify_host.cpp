// Base-driver register access on a function of a simulated host, reached through its
// native base driver.
#include <cerrno>

#include "host/host.h"
#include "kor_basedriver_flash.h"
#include "host/virtual_clock.h"
#include "model/function.h"
#include "model/selk/selk_model.h"
#include "seam/host_paths.h"
#include "test_module_fixture.h"

namespace {

// The generic base-driver channel is tested on the claimed function with the plain model
// (bytes kept as they are written), not with its family's model.
class BaseDriverAccess : public kortest::AdapterHost {
protected:
    void SetUp() override {
        hostsim::registerDeviceModel("40g", [](hostsim::Function&) { return nullptr; });
        hostsim::registerConfigDwords("40g", {});
        AdapterHost::SetUp();
        ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &handle_, 0), KOR_SUCCESS);
    }
    void TearDown() override {
        KorReleaseAdapter(handle_);
        AdapterHost::TearDown();
        hostsim::selk::registerSelkModel();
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

// ---- Flash through the base driver: the window behind the NVM requests ------------------------

namespace {

constexpr uint32_t kFlashBytes = 0x40;
constexpr uint32_t kWindowBytes = 0x100;

KOR_STATUS FlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = kFlashBytes;
    return KOR_SUCCESS;
}
KOR_STATUS WindowSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = kWindowBytes;
    return KOR_SUCCESS;
}

// The claimed adapter with its flash reached through the base-driver operations, as a module
// installs them in base-driver mode.
class BaseDriverFlash : public BaseDriverAccess {
protected:
    void SetUp() override {
        BaseDriverAccess::SetUp();
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle_);
        adapter->Operations.GetFlashSize = FlashSize;
        adapter->Operations.GetFlashWindowSize = WindowSize;
        adapter->Operations.ReadFlash8 = _KorBaseDriverReadFlash8;
        adapter->Operations.ReadFlash32 = _KorBaseDriverReadFlash32;
        adapter->FlashInfo.PartSize = kFlashBytes;
        adapter->FlashInfo.FlashId = 0xEF40;  // a part of the flash-part table
        // Known bytes in the flash, written through the base driver.
        for (uint32_t i = 0; i < kFlashBytes; ++i) {
            image_.push_back((uint8_t)(0x30 + i * 5));
            ASSERT_EQ(_KorBaseDriverWriteFlash8(handle_, i, image_.back()), KOR_SUCCESS);
        }
    }
    std::vector<uint8_t> image_;
};

TEST_F(BaseDriverFlash, AFlashAccessIsOneRequestWhoseBusyAnswerIsTheResult) {
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    ASSERT_EQ(_KorBaseDriverReadFlash32(handle_, 4, &d), KOR_SUCCESS);
    EXPECT_EQ(d,
              (uint32_t)image_[4] | (uint32_t)image_[5] << 8 | (uint32_t)image_[6] << 16 | (uint32_t)image_[7] << 24);
    ASSERT_EQ(_KorBaseDriverReadFlash16(handle_, 2, &w), KOR_SUCCESS);
    EXPECT_EQ(w, (uint16_t)(image_[2] | image_[3] << 8));

    // On a virtual-time host every wait shows in the clock's offset.
    const std::string dir = tmp_.str() + "/host";
    hostsim::Host::open(dir)->updateSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
    KorSeamSetHostRoot(dir.c_str());
    hostsim::VirtualClock clock(dir);

    // The driver answers "flash is busy" (EBUSY) to every request.
    setFault("nvm_errno", EBUSY);
    uint64_t before = clock.offsetNs();
    EXPECT_EQ(_KorBaseDriverReadFlash8(handle_, 0, &b), 0xC86A2045u);
    EXPECT_EQ(_KorBaseDriverWriteFlash16(handle_, 8, 0x1234), 0xC86A2045u);
    EXPECT_EQ(_KorBaseDriverReadFlash32(handle_, 0, &d), 0xC86A2045u);
    EXPECT_EQ(clock.offsetNs(), before);  // no wait: one request each

    // A register request waits the busy answers out: 10 ms between its 1000 requests.
    before = clock.offsetNs();
    EXPECT_EQ(_KorBaseDriverReadRegister32(handle_, 0x40, &d), 0xC86A2045u);
    EXPECT_EQ(clock.offsetNs() - before, 999ull * 10 * 1000 * 1000);

    setFault("nvm_errno", 0);
    ASSERT_EQ(_KorBaseDriverReadFlash16(handle_, 8, &w), KOR_SUCCESS);
    EXPECT_EQ(w, (uint16_t)(image_[8] | image_[9] << 8));
}

TEST_F(BaseDriverFlash, BulkReadAndComparisonGoThroughTheFlashOperations) {
    std::vector<uint8_t> read(kFlashBytes, 0);
    uint32_t size = kFlashBytes;
    ASSERT_EQ(_KorBaseDriverReadFlashImage(handle_, read.data(), &size, nullptr), KOR_SUCCESS);
    EXPECT_EQ(read, image_);
    // A count that ends inside a dword stores only the bytes it asks for.
    std::vector<uint8_t> part(8, 0xEE);
    ASSERT_EQ(_KorBaseDriverReadFlashData(handle_, 0x20, 6, part.data(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 6),
              std::vector<uint8_t>(image_.begin() + 0x20, image_.begin() + 0x26));
    EXPECT_EQ(part[6], 0xEE);
    EXPECT_EQ(part[7], 0xEE);

    uint32_t mismatch = 0xFFFF;
    ASSERT_EQ(_KorBaseDriverVerifyFlash(handle_, 0, image_.data(), kFlashBytes, &mismatch, nullptr), KOR_SUCCESS);
    EXPECT_EQ(mismatch, 0xFFFFu);
    std::vector<uint8_t> other = image_;
    other[0x2B] ^= 0x80;
    other[0x30] ^= 0x01;
    EXPECT_EQ(_KorBaseDriverVerifyFlash(handle_, 0, other.data(), kFlashBytes, &mismatch, nullptr), 0xC86A2010u);
    EXPECT_EQ(mismatch, 0x2Bu);
    // A failing read is named with its offset too.
    setFault("nvm_errno", 5);
    EXPECT_EQ(_KorBaseDriverVerifyFlash(handle_, 0, image_.data(), kFlashBytes, &mismatch, nullptr), 0xC86A2052u);
    EXPECT_EQ(mismatch, 0u);
    setFault("nvm_errno", 0);
}

}  // namespace
