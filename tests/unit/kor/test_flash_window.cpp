// Flash access through the memory-mapped flash window: the window is read and written at
// the mapped address with the OS layer's register accessors. Here the program runs in
// tool-driver mode on a simulated host and the window lies over the mapped register file of
// one of its functions, so what the window functions read and write is checked against that
// function's registers.
#include <vector>

#include "host/active_host.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "model/function.h"

namespace {

constexpr uint32_t kWindowRegister = 0x40;  // the register the window starts at
constexpr uint32_t kFlashBytes = 0x10;      // the reported flash size
const hostsim::PciLocation kFunction{0, 0x5e, 0, 0};

KOR_STATUS ReportedSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = kFlashBytes;
    return KOR_SUCCESS;
}

struct Ownership {
    KOR_STATUS answer = KOR_SUCCESS;
    std::vector<uint32_t> taken;  // access of every acquisition
    int released = 0;
};
Ownership* g_ownership = nullptr;

KOR_STATUS Acquire(KOR_ADAPTER_HANDLE, uint32_t access) {
    g_ownership->taken.push_back(access);
    return g_ownership->answer;
}
KOR_STATUS Release(KOR_ADAPTER_HANDLE) {
    ++g_ownership->released;
    return KOR_SUCCESS;
}

class FlashWindow : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
        ASSERT_NO_FATAL_FAILURE(StartOs(description, 0x01000001));
        ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
        _KorOsSpecSetZtDriverMode();
        KOR_DEVICE_LOCATION location = {};
        location.Bus = kFunction.bus;
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter_), KOR_SUCCESS);
        adapter_->ValidStamp = _KorGetAdapterStamp(adapter_);
        handle_ = adapter_;
        ASSERT_EQ(_KorInitializeAdapterOs(location, &device_, adapter_, 0), KOR_SUCCESS);
        uint32_t length = 0x10000;
        ASSERT_EQ(KorMmapAddress(&mapped_, device_.Bars[0].Address, &length), KOR_SUCCESS);
        ASSERT_NE(mapped_, nullptr);
        adapter_->RegisterBase = (uintptr_t)mapped_;
        adapter_->Operations.GetFlashSize = ReportedSize;
        adapter_->Operations.AcquireFlashOwnership = Acquire;
        adapter_->Operations.ReleaseFlashOwnership = Release;
        adapter_->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped_) + kWindowRegister;
        g_ownership = &ownership_;
    }
    void TearDown() override {
        if (adapter_ != nullptr) {
            adapter_->FlashInfo.MappedAddress = nullptr;
            if (mapped_ != nullptr) {
                KorUnmapAddress(mapped_, device_.Bars[0].Address, 0x10000);
            }
            if (adapter_->OsContext != nullptr) {
                _KorReleaseAdapterOs(adapter_);
            }
            _KorFreeAdapter(adapter_);
        }
        g_ownership = nullptr;
        if (hostsim::activeHost() != nullptr) {
            host().updateSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 0; });
            _KorOsSpecExitZtDriver();
        }
        SimulatedHostTest::TearDown();
    }
    void setRegister(uint32_t offset, uint32_t value) {
        ASSERT_TRUE(host().function(kFunction)->writeRegister(offset, value));
    }
    uint32_t hostRegister(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(host().function(kFunction)->readRegister(offset, &value));
        return value;
    }

    KorAdapter* adapter_ = nullptr;
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_DEVICE device_{};
    void* mapped_ = nullptr;
    Ownership ownership_;
};

TEST_F(FlashWindow, ReadsAndWritesLandAtTheMappedAddressPlusTheOffset) {
    setRegister(kWindowRegister, 0xA1B2C3D4);
    setRegister(kWindowRegister + 4, 0x11223344);
    uint32_t d = 0;
    uint16_t w = 0;
    uint8_t b = 0;
    ASSERT_EQ(KorMemReadFlash32(handle_, 4, &d), KOR_SUCCESS);
    EXPECT_EQ(d, 0x11223344u);
    ASSERT_EQ(KorMemReadFlash16(handle_, 2, &w), KOR_SUCCESS);
    EXPECT_EQ(w, 0xA1B2u);
    ASSERT_EQ(KorMemReadFlash8(handle_, 1, &b), KOR_SUCCESS);
    EXPECT_EQ(b, 0xC3u);

    ASSERT_EQ(KorMemWriteFlash8(handle_, 0, 0x5A), KOR_SUCCESS);
    EXPECT_EQ(hostRegister(kWindowRegister), 0xA1B2C35Au);
    ASSERT_EQ(KorMemWriteFlash32(handle_, 8, 0xCAFEF00D), KOR_SUCCESS);
    EXPECT_EQ(hostRegister(kWindowRegister + 8), 0xCAFEF00Du);
    // The plain forms take no ownership.
    EXPECT_TRUE(ownership_.taken.empty());
}

TEST_F(FlashWindow, ChecksBeforeAnyAccess) {
    uint32_t d = 0;
    uint16_t w = 0;
    uint8_t b = 0;
    const struct {
        const char* Name;
        KOR_STATUS Got;
        KOR_STATUS Expected;
    } cases[] = {
        // Alignment: a dword on a multiple of 4, a word not across two dwords.
        {"dword at 2", KorMemReadFlash32(handle_, 2, &d), KOR_FLASH_INDEX_BAD},
        {"word at 2", KorMemReadFlash16(handle_, 2, &w), KOR_SUCCESS},
        {"word at 3", KorMemReadFlash16(handle_, 3, &w), KOR_FLASH_INDEX_BAD},
        // The reported size bounds every access, the last bytes included.
        {"dword ending at the size", KorMemReadFlash32(handle_, kFlashBytes - 4, &d), KOR_SUCCESS},
        {"dword one byte past", KorMemReadFlash32(handle_, kFlashBytes - 3, &d), KOR_INVALID_PARAMETER},
        {"byte at the size", KorMemReadFlash8(handle_, kFlashBytes, &b), KOR_INVALID_PARAMETER},
        {"write past the size", KorMemWriteFlash16(handle_, kFlashBytes - 1, 0), KOR_INVALID_PARAMETER},
        {"offset that wraps", KorMemReadFlash8(handle_, 0xFFFFFFFF, &b), KOR_INVALID_PARAMETER},
        // Writes have no alignment rule.
        {"unaligned write", KorMemWriteFlash16(handle_, 3, 0), KOR_SUCCESS},
        {"no out value", KorMemReadFlash8(handle_, 0, nullptr), KOR_INVALID_PARAMETER},
        {"stray handle", KorMemReadFlash32(nullptr, 0, &d), KOR_INVALID_ADAPTER_HANDLE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Got, c.Expected) << c.Name;
    }
    // An unmapped window refuses every access.
    adapter_->FlashInfo.MappedAddress = nullptr;
    EXPECT_EQ(KorMemReadFlash8(handle_, 0, &b), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorMemWriteFlash8(handle_, 0, 0), KOR_INVALID_PARAMETER);
}

TEST_F(FlashWindow, OwnedFormsTakeOwnershipUnlessTheCallerHoldsIt) {
    setRegister(kWindowRegister, 0x01020304);
    uint32_t d = 0;
    ASSERT_EQ(_KorMemReadFlash32Owned(handle_, 0, &d), KOR_SUCCESS);
    EXPECT_EQ(d, 0x01020304u);
    ASSERT_EQ(_KorMemWriteFlash8Owned(handle_, 0, 0x7F), KOR_SUCCESS);
    EXPECT_EQ(ownership_.taken, (std::vector<uint32_t>{KOR_FLASH_ACCESS_READ, KOR_FLASH_ACCESS_WRITE}));
    EXPECT_EQ(ownership_.released, 2);
    EXPECT_EQ(hostRegister(kWindowRegister), 0x0102037Fu);

    // Held already: nothing is taken or given back.
    ownership_ = {};
    adapter_->FlashInfo.ReadOwnershipHeld = 1;
    adapter_->FlashInfo.WriteOwnershipHeld = 1;
    uint16_t w = 0;
    EXPECT_EQ(_KorMemReadFlash16Owned(handle_, 0, &w), KOR_SUCCESS);
    EXPECT_EQ(_KorMemWriteFlash32Owned(handle_, 4, 0), KOR_SUCCESS);
    EXPECT_TRUE(ownership_.taken.empty());
    EXPECT_EQ(ownership_.released, 0);
    adapter_->FlashInfo.ReadOwnershipHeld = 0;
    adapter_->FlashInfo.WriteOwnershipHeld = 0;

    // Ownership refused: its status, no access and nothing given back; an adapter without
    // ownership to take is accessed as it is.
    ownership_ = {};
    ownership_.answer = 0xC86A2044;
    EXPECT_EQ(_KorMemWriteFlash16Owned(handle_, 0, 0xFFFF), 0xC86A2044u);
    EXPECT_EQ(hostRegister(kWindowRegister), 0x0102037Fu);
    EXPECT_EQ(ownership_.released, 0);
    ownership_.answer = KOR_NOT_IMPLEMENTED;
    uint8_t b = 0;
    EXPECT_EQ(_KorMemReadFlash8Owned(handle_, 3, &b), KOR_SUCCESS);
    EXPECT_EQ(b, 0x01u);
    EXPECT_EQ(ownership_.released, 0);
    // A failing access is returned after ownership was given back.
    ownership_ = {};
    EXPECT_EQ(_KorMemReadFlash32Owned(handle_, 1, &d), KOR_FLASH_INDEX_BAD);
    EXPECT_EQ(ownership_.released, 1);
}

}  // namespace
