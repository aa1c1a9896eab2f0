// One module of the 40-gigabit NVM written through the firmware on the simulated adapter (the
// rings, tool-driver mode): staged in its free area in 4 KB chunks, swapped in after the last
// one; a partial update keeps the device's other bytes; a busy firmware, a completion that
// names another chunk, a missing completion and the N-th failing flash step each fail the
// write and leave the device's module as it was; a new EMP image restarts the embedded
// processor and the adapter works afterwards; a flat module's write records its reset level
// (in both modes).
#include <numeric>
#include <ostream>
#include <vector>

#include "shared/selk_nvm_write.h"
#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

constexpr uint16_t kEmpGlobalPointer = 0x09;  // module 3, staged in the second free area
constexpr uint16_t kSecondFreeArea = 0x46;
constexpr uint32_t kEmpGlobalSize = 0x2000;

std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        bytes[i] = (uint8_t)(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

class SelkWriteModule : public SelkWriteHost {
protected:
    void SetUp() override {
        SelkWriteHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    }
    std::vector<uint8_t> DeviceModule(uint16_t pointerWord, uint32_t size) {
        return Flash(ModuleStart(pointerWord), size);
    }
};

TEST_F(SelkWriteModule, WholeModuleIsStagedInItsFreeAreaAndSwappedIn) {
    const uint32_t home = ModuleStart(kEmpGlobalPointer);
    const uint32_t area = ModuleStart(kSecondFreeArea);
    const std::vector<uint8_t> data = Pattern(kEmpGlobalSize, 3);
    ASSERT_EQ(KorUpdateFlashModule(handle_, SELK_NVM_MODULE_EMP_GLOBAL, data.data(), kEmpGlobalSize), KOR_SUCCESS);
    EXPECT_EQ(ModuleStart(kEmpGlobalPointer), area) << "the module now lives where it was staged";
    EXPECT_EQ(ModuleStart(kSecondFreeArea), home) << "its old place is the free area";
    EXPECT_EQ(DeviceModule(kEmpGlobalPointer, kEmpGlobalSize), data);
    std::vector<uint8_t> back(kEmpGlobalSize);
    ASSERT_EQ(KorReadFlashModule(handle_, SELK_NVM_MODULE_EMP_GLOBAL, 0, back.data(), kEmpGlobalSize), KOR_SUCCESS);
    EXPECT_EQ(back, data);
    EXPECT_EQ(context_->UpdateFlowCount, 0);
    EXPECT_EQ(Adapter(handle_)->FlashInfo.WriteOwnershipHeld, 0);
}

// 0x1001 bytes go as a full chunk and a one-byte last chunk: the last byte arrives and the
// firmware swaps the module in (it does so only after the last-command chunk).
TEST_F(SelkWriteModule, ShortTailChunkIsTheLastCommand) {
    const std::vector<uint8_t> data = Pattern(0x1001, 9);
    const uint32_t area = ModuleStart(kSecondFreeArea);
    ASSERT_EQ(KorUpdateFlashModule(handle_, SELK_NVM_MODULE_EMP_GLOBAL, data.data(), 0x1001), KOR_SUCCESS);
    ASSERT_EQ(ModuleStart(kEmpGlobalPointer), area);
    const std::vector<uint8_t> now = Flash(area, 0x1002);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), now.begin()));
    EXPECT_EQ(now[0x1001], 0xFF) << "beyond the data the staged area stays erased";
}

TEST_F(SelkWriteModule, PartialUpdateKeepsTheDevicesOtherBytes) {
    const std::vector<uint8_t> before = DeviceModule(kEmpGlobalPointer, kEmpGlobalSize);
    const std::vector<uint8_t> patch = Pattern(16, 0xA0);
    ASSERT_EQ(_KorSelkUpdateFlashModuleEx(handle_, SELK_NVM_MODULE_EMP_GLOBAL, KOR_SELK_PRESERVE_ALL, 0x100,
                                          patch.data(), (uint32_t)patch.size()),
              KOR_SUCCESS);
    std::vector<uint8_t> expected = before;
    std::copy(patch.begin(), patch.end(), expected.begin() + 0x100);
    EXPECT_EQ(DeviceModule(kEmpGlobalPointer, kEmpGlobalSize), expected);
}

struct ArgumentCase {
    const char* name;
    uint32_t module;
    uint32_t offset;
    uint32_t length;
    bool data;
    KOR_STATUS expected;
};
// Test names print the case's name, not its bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteModuleArguments : public SelkWriteModule, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(SelkWriteModuleArguments, RefusedBeforeAnythingIsSent) {
    const ArgumentCase& c = GetParam();
    const uint32_t steps = Engine().flashSteps();
    const std::vector<uint8_t> data(0x3000, 0x11);
    EXPECT_EQ(_KorSelkUpdateFlashModuleEx(handle_, c.module, KOR_SELK_PRESERVE_ALL, c.offset,
                                          c.data ? data.data() : nullptr, c.length),
              c.expected);
    EXPECT_EQ(Engine().flashSteps(), steps);
    EXPECT_EQ(UpdatesOpen(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelkWriteModuleArguments,
    ::testing::Values(ArgumentCase{"NoData", 3, 0, 16, false, KOR_INVALID_PARAMETER},
                      ArgumentCase{"NoLength", 3, 0, 0, true, KOR_INVALID_PARAMETER},
                      ArgumentCase{"ShadowRamIsNotAModuleWrite", 0, 0, 16, true, KOR_INVALID_PARAMETER},
                      ArgumentCase{"UnsupportedModule", 4, 0, 16, true, KOR_WRONG_MODULE_FOR_DEVICE},
                      ArgumentCase{"LongerThanTheModule", 3, 0, 0x2001, true, KOR_FLASH_IMAGE_BAD},
                      ArgumentCase{"RangeOverlapsTheEnd", 3, 0x1F00, 0x200, true, KOR_FLASH_IMAGE_BAD},
                      ArgumentCase{"OffsetBeyondTheModule", 3, 0x2000, 1, true, KOR_FLASH_IMAGE_BAD}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    std::map<std::string, int64_t> knobs;  // set after the adapter is up
    KOR_STATUS expected;
    uint64_t atLeastMs;  // virtual time the write must have waited
};
// Test names print the case's name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteModuleFaults : public SelkWriteModule, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SelkWriteModuleFaults, FailedWriteLeavesTheDevicesModule) {
    const FaultCase& c = GetParam();
    const uint32_t home = ModuleStart(kEmpGlobalPointer);
    const std::vector<uint8_t> before = Flash(home, kEmpGlobalSize);
    for (const auto& [knob, value] : c.knobs) {
        SetFault(knob, value);
    }
    const uint64_t start = NowMs();
    const std::vector<uint8_t> data = Pattern(kEmpGlobalSize, 5);
    EXPECT_EQ(KorUpdateFlashModule(handle_, SELK_NVM_MODULE_EMP_GLOBAL, data.data(), kEmpGlobalSize), c.expected);
    EXPECT_GE(NowMs() - start, c.atLeastMs);
    EXPECT_EQ(ModuleStart(kEmpGlobalPointer), home) << "a failed write must not swap the module in";
    EXPECT_EQ(Flash(home, kEmpGlobalSize), before);
    EXPECT_EQ(context_->UpdateFlowCount, 0) << "the flow is ended on the failure path";
    EXPECT_EQ(Adapter(handle_)->FlashInfo.WriteOwnershipHeld, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelkWriteModuleFaults,
    ::testing::Values(FaultCase{"BusyForEightSeconds",
                                {{"fw_fail_opcode", 0x0703}, {"fw_fail_retval", 12}},
                                KOR_FLASH_WRITE_FAILED,
                                8000},
                      FaultCase{"CompletionNamesAnotherChunk", {{"completion_mismatch", 1}}, KOR_FLASH_WRITE_FAILED, 0},
                      FaultCase{"NoCompletion", {{"update_no_completion", 1}}, KOR_FLASH_WRITE_FAILED, 80000},
                      FaultCase{"FirstChunkFails", {{"nvm_write_fail_at", 1}}, KOR_FLASH_WRITE_FAILED, 0},
                      FaultCase{"LastChunkFails", {{"nvm_write_fail_at", 2}}, KOR_FLASH_WRITE_FAILED, 0},
                      FaultCase{"EraseFails", {{"nvm_erase_fail_at", 1}}, KOR_FLASH_ERASE_FAILED, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A new EMP image: the embedded processor restarts after the last chunk; the module brings
// the queue and the adapter back and forgets the ownership the reset took.
TEST_F(SelkWriteModule, EmpImageRestartsTheProcessorAndTheAdapterComesBack) {
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, SELK_NVM_MODULE_EMP_IMAGE, &size), KOR_SUCCESS);
    std::vector<uint8_t> emp = Flash(ModuleStart(0x0B), size);
    emp[0x1000] ^= 0x5A;  // a byte the firmware's header check does not read
    const uint32_t resets = Model().ram().state().resetCount;
    ASSERT_EQ(KorUpdateFlashModule(handle_, SELK_NVM_MODULE_EMP_IMAGE, emp.data(), size), KOR_SUCCESS);
    EXPECT_GT(Model().ram().state().resetCount, resets) << "no EMP restart";
    EXPECT_EQ(Flash(ModuleStart(0x0B), size), emp);
    EXPECT_EQ(Adapter(handle_)->FlashInfo.WriteOwnershipHeld, 0);
    // The adapter answers on the new firmware.
    uint16_t word = 0;
    EXPECT_EQ(KorReadEeprom16(handle_, 0x18, &word), KOR_SUCCESS);
    EXPECT_EQ(word, ViewWord(0x18));
    const std::vector<uint8_t> data = Pattern(kEmpGlobalSize, 1);
    EXPECT_EQ(KorUpdateFlashModule(handle_, SELK_NVM_MODULE_EMP_GLOBAL, data.data(), kEmpGlobalSize), KOR_SUCCESS);
}

// ---- The reset level a flat module's write asks for -----------------------------------------------------
struct ResetLevelCase {
    const char* name;
    int64_t knob;  // the simulator's update_reset_level
    uint32_t level;
};
// Test names print the case's name, not its bytes.
void PrintTo(const ResetLevelCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteResetLevel : public SelkWriteHost,
                            public ::testing::WithParamInterface<std::tuple<bool, ResetLevelCase>> {};

TEST_P(SelkWriteResetLevel, FlatModuleRecordsTheFirmwaresAnswer) {
    const auto& [toolDriver, c] = GetParam();
    std::map<std::string, int64_t> knobs = {{"nvm_layout", 1}};
    if (c.knob != 0) {
        knobs["update_reset_level"] = c.knob;
    }
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(toolDriver, knobs, 0x37D0));
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, SELK_NVM_MODULE_FLAT_NVM, &size), KOR_SUCCESS);
    std::vector<uint8_t> bank(size);
    ASSERT_EQ(KorReadFlashModule(handle_, SELK_NVM_MODULE_FLAT_NVM, 0, bank.data(), size), KOR_SUCCESS);
    context_->RequiredResetLevel = 7;  // whatever an earlier write left
    ASSERT_EQ(KorUpdateFlashModule(handle_, SELK_NVM_MODULE_FLAT_NVM, bank.data(), size), KOR_SUCCESS);
    KOR_RESET_LEVEL level = 99;
    ASSERT_EQ(KorGetRequiredResetLevel(handle_, &level), KOR_SUCCESS);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(KorGetRequiredResetLevel(handle_, nullptr), KOR_INVALID_PARAMETER);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelkWriteResetLevel,
    ::testing::Combine(::testing::Bool(), ::testing::Values(ResetLevelCase{"PowerOn", 1, KOR_SELK_RESET_LEVEL_POWER_ON},
                                                            ResetLevelCase{"Pcie", 2, KOR_SELK_RESET_LEVEL_PCIE},
                                                            ResetLevelCase{"None", 0, KOR_SELK_RESET_LEVEL_NONE})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "ToolDriver_" : "BaseDriver_") + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace selktest
