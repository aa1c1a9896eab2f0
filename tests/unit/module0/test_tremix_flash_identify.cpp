// Flash identification on the simulated boards with a parallel flash behind their window: a gqu
// (serial-flash generation) that carries a parallel part is found by the parallel JEDEC sequence
// once no serial part answers, and a part whose size cannot be told leaves no flash behind (no
// id, no size, no address, no mapping), on later calls as well. The chipset hub's first EEPROM
// size query, which maps its flash first except on the emulation parts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqu = 0x1096;
constexpr uint16_t kGqf = 0x1079;
constexpr uint16_t kSimParallelId = 0xBFB4;  // the simulated part: 64 KB
constexpr uint32_t kSimParallelBytes = 0x10000;
constexpr uint16_t kHubOlderLayout = 0x10BD;
constexpr uint16_t kHubControllerId = 0xA086;

using Knobs = std::vector<std::pair<std::string, int64_t>>;

nlohmann::json Faults(const Knobs& knobs) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [name, value] : knobs) {
        j[name] = value;
    }
    return j;
}

class TremixGquParallelFlash : public TremixHost, public ::testing::WithParamInterface<bool> {};

TEST_P(TremixGquParallelFlash, TheParallelPartIsFoundWhenNoSerialPartAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), {TremixFunction(kBus, kGqu, Faults({{"gqu_parallel_flash", 1}}))}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    uint16_t id = 0;
    EXPECT_EQ(KorGetFlashId(handle, &id), KOR_SUCCESS);
    EXPECT_EQ(id, kSimParallelId);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, kSimParallelBytes);
    uint64_t address = 0;
    EXPECT_EQ(KorGetFlashBarAddress(handle, &address), KOR_SUCCESS);
    EXPECT_NE(address, 0u);
    // The part is back in read mode: the option ROM's signature reads through the window.
    uint8_t signature[2] = {0, 0};
    EXPECT_EQ(KorReadFlash8(handle, 0, &signature[0]), KOR_SUCCESS);
    EXPECT_EQ(KorReadFlash8(handle, 1, &signature[1]), KOR_SUCCESS);
    EXPECT_EQ(signature[0], 0x55);
    EXPECT_EQ(signature[1], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TremixGquParallelFlash, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ToolDriver" : "BaseDriver");
                         });

// A flash whose identification gives no size (the window drops the id command, so the id read
// is the array's first two bytes, a part no table sizes), and a gqu without a flash.
struct NoFlashCase {
    const char* name;
    uint16_t deviceId;
    Knobs knobs;
};

void PrintTo(const NoFlashCase& c, std::ostream* out) { *out << c.name; }

class TremixFlashWithoutSize : public TremixHost, public ::testing::WithParamInterface<NoFlashCase> {};

TEST_P(TremixFlashWithoutSize, LeavesNoIdSizeAddressOrMappingBehind) {
    const NoFlashCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, c.deviceId, Faults(c.knobs))}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        uint32_t size = 0xDEAD;
        EXPECT_EQ(KorGetFlashSize(handle, &size), KOR_FLASH_DOES_NOT_EXIST);
        uint64_t address = 1;
        EXPECT_EQ(KorGetFlashBarAddress(handle, &address), KOR_FLASH_DOES_NOT_EXIST);
        const KOR_FLASH_INFO& info = Adapter(handle)->FlashInfo;
        EXPECT_EQ(Context(handle)->FlashPhysical, 0u);
        EXPECT_EQ(info.MappedAddress, nullptr);
        EXPECT_EQ(info.WindowSize, 0u);
        EXPECT_EQ(info.PartSize, 0u);
        EXPECT_EQ(Adapter(handle)->FlashWindowSize, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, TremixFlashWithoutSize,
    ::testing::Values(NoFlashCase{"GquWithoutFlash", kGqu, {}},
                      NoFlashCase{"GquIdDropped", kGqu, {{"gqu_parallel_flash", 1}, {"window_writes_ignored", 1}}},
                      NoFlashCase{"GqfIdDropped", kGqf, {{"window_writes_ignored", 1}}}),
    [](const ::testing::TestParamInfo<NoFlashCase>& info) { return std::string(info.param.name); });

// The first EEPROM size query of a chipset hub maps and identifies the platform flash first,
// except on the emulation parts (the two device ids the shared code marks): their NVM is not in
// the platform flash, so the query leaves the flash state as it finds it.
class TremixHubEepromSizeQuery : public TremixHost, public ::testing::WithParamInterface<bool> {};

TEST_P(TremixHubEepromSizeQuery, MapsTheFlashFirstOnlyOffTheEmulationParts) {
    const bool emulation = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kHubOlderLayout)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    KorAdapter* adapter = Adapter(handle);
    // Back to the state before the first query: nothing mapped, the EEPROM not yet detected.
    _KorTremixUnmapFlash(adapter);
    ASSERT_EQ(adapter->FlashInfo.MappedAddress, nullptr);
    _KorTremixEepromDetected(adapter) = 0;
    Context(handle)->Hw.mac.emulation_platform = emulation ? 1 : 0;
    const KOR_FLASH_INFO before = adapter->FlashInfo;
    uint32_t words = 0;
    EXPECT_EQ(KorGetEepromSize(handle, &words), KOR_SUCCESS);
    if (emulation) {
        EXPECT_EQ(adapter->FlashInfo.MappedAddress, nullptr);
        EXPECT_EQ(adapter->FlashInfo.WindowSize, before.WindowSize);
        EXPECT_EQ(adapter->FlashInfo.FlashId, before.FlashId);
        EXPECT_EQ(adapter->FlashInfo.PartSize, before.PartSize);
        Context(handle)->Hw.mac.emulation_platform = 0;  // released as the bring-up found it
    } else {
        EXPECT_NE(adapter->FlashInfo.MappedAddress, nullptr);
        EXPECT_EQ(adapter->FlashInfo.FlashId, kHubControllerId);
        EXPECT_EQ(words, 2048u);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, TremixHubEepromSizeQuery, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Emulation" : "Hub");
                         });

}  // namespace
