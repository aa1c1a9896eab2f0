// Flash operations with logic of their own: the flash-information fallbacks, the composed
// reads, ownership, the module and chip checks, and the verify fallback.
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;
using kor_ops_test::g_device;

// Exercises the flash calls through an adapter whose slots are empty or filled with small fakes. A
// call checks its handle and arguments, then uses a slot or falls back to the adapter record or to
// another slot. Tests install the slots they need, so 0xC86A0003 usually marks a call that passed
// its checks and found nothing behind them. The fakes report back through the fixture's device, or
// through a global where a callback has no handle.
class FlashOpsTest : public AdapterTest {};

TEST_F(FlashOpsTest, ComposedReadsServeRefusedOffsetsByteByByte) {
    installFlash(64);
    adapter->Operations.ReadFlash32 = kor_ops_test::FakeReadFlash32;
    adapter->Operations.ReadFlash16 = kor_ops_test::FakeReadFlash16;

    uint32_t value32 = 0;
    // The slot answers 0xC86A200F, which makes the call build the value from ReadFlash8, lowest
    // offset in the lowest byte. The fixture fills byte i with i * 7 + 3, so offsets 5 to 8 hold
    // 0x26, 0x2D, 0x34 and 0x3B and the result is 0x3B342D26.
    ASSERT_EQ(KorReadFlash32(handle, 5, &value32), KOR_SUCCESS);
    const auto& f = device.flash;
    // The top byte is widened before its shift, because a byte of 0x80 or more, promoted to int,
    // would be shifted into the sign bit.
    EXPECT_EQ(value32, (uint32_t)(f[5] | f[6] << 8 | f[7] << 16 | (uint32_t)f[8] << 24));
    uint16_t value16 = 0;
    ASSERT_EQ(KorReadFlash16(handle, 9, &value16), KOR_SUCCESS);
    EXPECT_EQ(value16, (uint16_t)(f[9] | f[10] << 8));

    // The third byte fails: its status, and the caller's value stays as it was.
    device.failingFlashBytes = {12};
    value32 = 0xA5A5A5A5;
    // Offset 10 needs bytes 10 to 13. The value must be gathered apart from the caller's variable
    // and stored only once all four bytes are in.
    EXPECT_EQ(KorReadFlash32(handle, 10, &value32), 0xC86A2052u);
    EXPECT_EQ(value32, 0xA5A5A5A5u);

    // Any other answer of the slot is passed on unchanged.
    device.readFlash32Answer = 0xC86A2019;
    // Bytes 0 to 3 are readable here, so byte reads would succeed; the failure shows that this
    // status does not start them.
    EXPECT_EQ(KorReadFlash32(handle, 0, &value32), 0xC86A2019u);
    adapter->Operations.ReadFlash32 = nullptr;
    EXPECT_EQ(KorReadFlash32(handle, 0, &value32), 0xC86A0003u);
    EXPECT_EQ(KorReadFlash32(kor_ops_test::StrayHandle(), 0, &value32), 0xC86A2001u);
}

TEST_F(FlashOpsTest, FlashInformationFallbacksReportThePartLookup) {
    installFlash(0x1000);
    // Window and part get different sizes, so that the two size calls cannot be mistaken for each
    // other.
    adapter->FlashInfo.WindowSize = 0x800;
    uint32_t size = 0;
    uint16_t id = 0;
    EXPECT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x800u);
    EXPECT_EQ(_KorGetFlashPartSizeFromInfo(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x1000u);
    EXPECT_EQ(KorGetFlashId(handle, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 0xEF40);

    // An id meaning "no flash": the size is still copied, the lookup's failure reported.
    for (uint16_t noFlash : {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF}) {
        adapter->FlashInfo.FlashId = noFlash;
        // Cleared in each round, so the 0x800 below was written by the failing call and is not
        // left over.
        size = 0;
        EXPECT_EQ(KorGetFlashSize(handle, &size), 0xC86A200Du) << noFlash;
        EXPECT_EQ(size, 0x800u);
        KOR_FLASH_INFO info = {};
        EXPECT_EQ(KorGetFlashInfo(handle, &info), 0xC86A200Du);
    }
    adapter->FlashInfo.FlashId = 0xEF40;
    KOR_FLASH_INFO info = {};
    EXPECT_EQ(KorGetFlashInfo(handle, &info), KOR_SUCCESS);
    EXPECT_EQ(info.PartSize, 0x1000u);
    EXPECT_EQ(KorGetFlashSize(handle, nullptr), 1u);
    EXPECT_EQ(KorGetFlashSize(kor_ops_test::StrayHandle(), &size), 0xC86A2001u);
}

TEST_F(FlashOpsTest, OwnershipFlagsFollowTheSlotAndSwitchAccessKinds) {
    // A failed acquire must leave the flag at 0, or a later release would call the slot for an
    // ownership never taken.
    EXPECT_EQ(KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_READ), 0xC86A0003u);
    EXPECT_EQ(adapter->FlashInfo.ReadOwnershipHeld, 0);
    adapter->Operations.AcquireFlashOwnership = kor_ops_test::FakeAcquire;
    adapter->Operations.ReleaseFlashOwnership = kor_ops_test::FakeRelease;

    // Releasing without ownership neither calls the slot nor fails.
    EXPECT_EQ(KorReleaseFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(device.releaseCalls, 0);

    ASSERT_EQ(KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_READ), KOR_SUCCESS);
    EXPECT_EQ(adapter->FlashInfo.ReadOwnershipHeld, 1);
    EXPECT_EQ(KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_READ), KOR_SUCCESS);  // already held
    EXPECT_EQ(device.acquireCalls, 1);

    // Write while read is held: read is given back first.
    ASSERT_EQ(KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE), KOR_SUCCESS);
    EXPECT_EQ(device.releaseCalls, 1);
    // The second read request is missing from the list because it was answered from the flag.
    EXPECT_EQ(device.acquiredAccess, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(adapter->FlashInfo.ReadOwnershipHeld, 0);
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 1);

    EXPECT_EQ(KorReleaseFlashOwnership(handle), KOR_SUCCESS);
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
    EXPECT_EQ(KorAcquireFlashOwnership(kor_ops_test::StrayHandle(), 0), 0xC86A2001u);
}

// Notes the module, so a test can tell an update that reached the slot from one refused ahead of
// it.
KOR_STATUS RecordUpdate(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t, const uint8_t*, uint32_t) {
    g_device->updatedModules.push_back(module);
    return KOR_SUCCESS;
}
KOR_STATUS RecordUpdateEx(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t, const uint8_t*, uint32_t,
                          KOR_UPDATE_FLAGS flags) {
    g_device->updatedModules.push_back(module);
    g_device->lastUpdateFlags = flags;
    return KOR_SUCCESS;
}
// Takes any range, so a refused erase was stopped before the slot.
KOR_STATUS EraseOk(KOR_ADAPTER_HANDLE, uint32_t, uint32_t) { return KOR_SUCCESS; }
bool SupportsModule5(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module) { return module == 5; }

TEST_F(FlashOpsTest, ModuleUpdatesAcceptOnlyKnownModulesAndSupportedChips) {
    installFlash(0x100);
    adapter->Operations.UpdateFlashModule = RecordUpdate;
    adapter->Operations.UpdateFlashModuleEx = RecordUpdateEx;
    const uint8_t data[4] = {1, 2, 3, 4};
    struct Case {
        uint32_t module;
        bool ex;
        KOR_STATUS expected;
    };
    // Known ids are not a plain range: 38 is refused between 37 and 39, and 0xFF08 right after
    // 0xFF07. The Ex call takes 0xFF07, the plain one refuses it.
    const Case cases[] = {
        {0, false, KOR_SUCCESS},
        {37, false, KOR_SUCCESS},
        {38, false, 1},
        {39, false, KOR_SUCCESS},
        {40, false, 1},
        {0xFF07, false, 1},
        {0xFF07, true, KOR_SUCCESS},
        {0xFF0D, true, KOR_SUCCESS},
        {0xFF0E, true, KOR_SUCCESS},
        {38, true, 1},
        {0xFF08, true, 1},
    };
    for (const Case& c : cases) {
        device.updatedModules.clear();
        const KOR_STATUS status = c.ex ? KorUpdateFlashModuleEx(handle, c.module, data, 4, 0x80)
                                       : KorUpdateFlashModule(handle, c.module, data, 4);
        EXPECT_EQ(status, c.expected) << std::hex << c.module << " ex " << c.ex;
        EXPECT_EQ(device.updatedModules.size(), c.expected == KOR_SUCCESS ? 1u : 0u) << c.module;
    }
    // Refused cases never reach the slot, so these are the flags of the last accepted Ex case,
    // 0xFF0E.
    EXPECT_EQ(device.lastUpdateFlags, 0x80u);
    EXPECT_EQ(KorUpdateFlashModule(handle, 1, nullptr, 4), 1u);
    EXPECT_EQ(KorUpdateFlashModule(handle, 1, data, 0), 1u);

    // The large part is refused for module writes and for erases reaching past 128 KB.
    adapter->FlashInfo.FlashId = KOR_FLASH_ID_NO_BULK_WRITE;
    adapter->Operations.EraseFlashRegion = EraseOk;
    EXPECT_EQ(KorUpdateFlashModule(handle, 1, data, 4), 0xC86A2053u);
    // No slot for shared images is installed, so getting this status and not 0xC86A0003 shows that
    // the chip check runs first.
    EXPECT_EQ(KorWriteSharedFlashImageEx(handle, data, 4, 0, nullptr), 0xC86A2053u);
    // The limit applies to the end of the range: 0x1F000 + 0x1000 is 0x20000, exactly 128 KB, and
    // passes; one byte more does not.
    EXPECT_EQ(KorEraseFlashRegion(handle, 0x1F000, 0x1000), KOR_SUCCESS);
    EXPECT_EQ(KorEraseFlashRegion(handle, 0x1F000, 0x1001), 0xC86A200Fu);

    // A module that cannot describe its part (its flash behind the firmware) is not refused;
    // a part that is no flash is.
    adapter->Operations.GetFlashInfo = [](KOR_ADAPTER_HANDLE, KOR_FLASH_INFO*) -> KOR_STATUS { return 0xC86A2031; };
    device.updatedModules.clear();
    // The record still holds the refused id, so success shows that with a GetFlashInfo slot
    // installed the id in the record does not decide.
    EXPECT_EQ(KorUpdateFlashModule(handle, 1, data, 4), KOR_SUCCESS);
    EXPECT_EQ(device.updatedModules.size(), 1u);
    adapter->Operations.GetFlashInfo = [](KOR_ADAPTER_HANDLE, KOR_FLASH_INFO*) -> KOR_STATUS {
        return KOR_FLASH_DOES_NOT_EXIST;
    };
    EXPECT_EQ(KorUpdateFlashModule(handle, 1, data, 4), KOR_FLASH_DOES_NOT_EXIST);
    // Still the one update from the call before, as the list was not cleared in between.
    EXPECT_EQ(device.updatedModules.size(), 1u);
}

// The slot for the module read stays empty throughout, so the answers other than 0xC86A0003 come
// from checks ahead of it. An adapter that cannot say which modules it supports is treated as
// supporting none.
TEST_F(FlashOpsTest, ReadFlashModuleChecksTheModuleBeforeTheSlot) {
    uint8_t buffer[8] = {};
    EXPECT_EQ(KorReadFlashModule(handle, 5, 0, buffer, 8), 0xC86A201Fu);  // nothing supported
    adapter->Operations.IsFlashModuleSupported = SupportsModule5;
    EXPECT_EQ(KorReadFlashModule(handle, 4, 0, buffer, 8), 0xC86A201Fu);
    EXPECT_EQ(KorReadFlashModule(handle, 5, 0, nullptr, 8), 1u);
    EXPECT_EQ(KorReadFlashModule(handle, 5, 0, buffer, 0), 1u);
    EXPECT_EQ(KorReadFlashModule(handle, 5, 0, buffer, 8), 0xC86A0003u);
    EXPECT_EQ(KorReadFlashModule(kor_ops_test::StrayHandle(), 5, 0, buffer, 8), 0xC86A2001u);
}

// Global because the progress callback gets a percentage and no context; a test must clear it
// before use.
std::vector<uint8_t> g_progress;
void RecordProgress(uint8_t percent) { g_progress.push_back(percent); }
// Has no parameter for a module, so the call that falls back to it must name one itself.
KOR_STATUS VerifyMismatch(KOR_ADAPTER_HANDLE, uint32_t, const uint8_t*, uint32_t, uint32_t* offset,
                          KOR_PROGRESS_CALLBACK) {
    *offset = 17;
    return 0xC86A2010;
}
// An installed slot that declines with the status an empty one would give, leaving both outputs
// untouched.
KOR_STATUS VerifyNvmNotImplemented(KOR_ADAPTER_HANDLE, const uint8_t*, uint32_t, uint32_t*, uint32_t*,
                                   KOR_PROGRESS_CALLBACK) {
    return 0xC86A0003;
}

TEST_F(FlashOpsTest, VerifyNvmFallsBackToTheWholeFlashAndNamesModule40) {
    const uint8_t image[4] = {};
    uint32_t module = 0;
    uint32_t offset = 0;
    EXPECT_EQ(KorVerifyNvm(handle, nullptr, 4, &module, &offset, nullptr), 1u);
    // No verify at all: "Not Implemented" and no module named.
    EXPECT_EQ(KorVerifyNvm(handle, image, 4, &module, &offset, nullptr), 0xC86A0003u);
    EXPECT_EQ(module, 0u);

    adapter->Operations.VerifyNvm = VerifyNvmNotImplemented;
    adapter->Operations.VerifyFlash = VerifyMismatch;
    // VerifyNvm is tried first; its 0xC86A0003 leads on to VerifyFlash, whose status and offset
    // come back as they are.
    EXPECT_EQ(KorVerifyNvm(handle, image, 4, &module, &offset, nullptr), 0xC86A2010u);
    EXPECT_EQ(module, KOR_FLASH_MODULE_ALL);
    EXPECT_EQ(offset, 17u);
}

TEST_F(FlashOpsTest, SharedImageWriteReportsCompletionAndResetLevelDefaultsToZero) {
    installFlash(0x100);
    g_progress.clear();
    // An empty image counts as done even with no slot behind the call, and is reported once as
    // 100. With two bytes to write, the empty slot makes the call fail.
    EXPECT_EQ(KorWriteSharedFlashImage(handle, nullptr, 0, RecordProgress), KOR_SUCCESS);
    EXPECT_EQ(g_progress, (std::vector<uint8_t>{100}));
    const uint8_t image[2] = {};
    EXPECT_EQ(KorWriteSharedFlashImage(handle, image, 2, RecordProgress), 0xC86A0003u);

    uint32_t level = 9;
    EXPECT_EQ(KorGetRequiredResetLevel(handle, &level), KOR_SUCCESS);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(KorGetRequiredResetLevel(handle, nullptr), 1u);
    // A bad handle is answered with 1 here, like a null pointer, where the flash calls above give
    // 0xC86A2001.
    EXPECT_EQ(KorGetRequiredResetLevel(kor_ops_test::StrayHandle(), &level), 1u);
}

}  // namespace
