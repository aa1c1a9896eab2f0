// Paths of the 40-gigabit structured write on the simulated adapter (the rings): an image
// without the configuration-metadata module; the preservation-rules module arriving with a
// newer structure, cleared by a downgrade, refused when a new structure lacks it, and written
// again after the EMP image when its first write fails (a failed retry is the result); the
// EMP pre-update of the double-update part; a PF-allocation block of another length refused
// before anything is written; a recovery-mode write that would drop the device's settings.
#include <ostream>
#include <vector>

#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

namespace sk = hostsim::selk;

constexpr uint32_t kNewEtrack = 0x8000B000;
constexpr uint16_t kRulesPointer = 0x70;

void PutWord(std::vector<uint8_t>& image, uint32_t word, uint16_t value) {
    image[2 * word] = (uint8_t)value;
    image[2 * word + 1] = (uint8_t)(value >> 8);
}

class SelkWritePaths : public SelkWriteHost {
protected:
    std::vector<uint8_t> Image(uint16_t structure, uint32_t etrack = kNewEtrack) {
        sk::FactorySpec spec = Engine().deviceSpec();
        spec.mac = {0x02, 0x00, 0x00, 0x5E, 0x00, 0x00};
        spec.structureVersion = structure;
        spec.etrack = etrack;
        return sk::buildFactoryImage(spec);
    }
    KOR_STATUS Write(std::vector<uint8_t>& image, uint32_t flags = 0) {
        return KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), flags, nullptr);
    }
    uint32_t Etrack() {
        uint32_t etrack = 0;
        EXPECT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
        return etrack;
    }
    std::vector<uint8_t> ImageModule(std::vector<uint8_t>& image, uint32_t module) {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(KorGetModuleFromComboImage(handle_, module, image.data(), (uint32_t)image.size(), &data, &length),
                  KOR_SUCCESS);
        return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + length);
    }
    // The device gets the preservation-rules module: an image of structure 0x4003 carries it.
    void GiveTheDeviceRules() {
        ASSERT_FALSE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_PRESERVATION_RULES));
        std::vector<uint8_t> image = Image(0x4003, 0x8000A000);
        ASSERT_EQ(Write(image), KOR_SUCCESS);
        ASSERT_TRUE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_PRESERVATION_RULES));
        ASSERT_EQ(Flash(ModuleStart(kRulesPointer), 0x1000), ImageModule(image, SELK_NVM_MODULE_PRESERVATION_RULES))
            << "the initial update of the rules module";
    }
};

TEST_F(SelkWritePaths, ImageWithoutMetadataModuleIsWrittenWithoutIt) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {}, 0x1583));
    ASSERT_TRUE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_CONFIG_METADATA));
    const uint32_t at = ModuleStart(0x4D);
    const std::vector<uint8_t> metadata = Flash(at, 0x20000);
    std::vector<uint8_t> image = Image(0x4002);
    PutWord(image, 0x4D, 0xFFFF);  // no configuration-metadata module
    EXPECT_EQ(Write(image), KOR_SUCCESS);
    EXPECT_EQ(Etrack(), kNewEtrack) << "the other modules are written";
    EXPECT_EQ(Flash(at, 0x20000), metadata) << "the device's metadata module was touched";
}

TEST_F(SelkWritePaths, RulesModuleArrivesAndIsClearedByADowngrade) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    ASSERT_NO_FATAL_FAILURE(GiveTheDeviceRules());
    // An image of the old structure has no rules module: the device's is overwritten with zeros.
    std::vector<uint8_t> old = Image(0x4002);
    PutWord(old, kRulesPointer, 0xFFFF);
    ASSERT_EQ(Write(old), KOR_SUCCESS);
    EXPECT_EQ(Etrack(), kNewEtrack);
    EXPECT_EQ(Flash(ModuleStart(kRulesPointer), 0x1000), std::vector<uint8_t>(0x1000, 0));
}

TEST_F(SelkWritePaths, NewStructureWithoutRulesModuleFailsBeforeAnyModule) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    ASSERT_NO_FATAL_FAILURE(GiveTheDeviceRules());
    std::vector<uint8_t> image = Image(0x4003);
    PutWord(image, kRulesPointer, 0xFFFF);
    const uint32_t steps = Engine().flashSteps();
    EXPECT_EQ(Write(image), KOR_SELK_PRESERVATION_RULES_FAILED);
    EXPECT_EQ(Engine().flashSteps(), steps) << "something was written";
    EXPECT_EQ(Etrack(), 0x8000A000u);
    EXPECT_EQ(context_->UpdateFlowCount, 0);
}

// The rules module's first write fails (its free area's erase): it is written again after the
// EMP image. When that retry fails too, with nothing failed before, the write fails.
TEST_F(SelkWritePaths, RulesModuleIsRetriedAfterTheEmpImage) {
    for (const bool retryFails : {false, true}) {
        SCOPED_TRACE(retryFails ? "the retry fails" : "the retry succeeds");
        ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
        ASSERT_NO_FATAL_FAILURE(GiveTheDeviceRules());
        // The erases before the rules module's: one per listed module with a free area.
        uint32_t erases = 0;
        for (uint32_t m = 1; m < SELK_NVM_MODULE_PRESERVATION_RULES; ++m) {
            erases += KorIsFlashModuleSupported(handle_, m) ? 1 : 0;
        }
        std::vector<uint8_t> image = Image(0x4003, kNewEtrack);
        if (retryFails) {
            // Every update command from now on is counted; the retry's chunk is the last one.
            SetFault("nvm_write_fail_at", 1000000);
            std::vector<uint8_t> probe = Image(0x4003, 0x8000A800);
            ASSERT_EQ(Write(probe), KOR_SUCCESS);
            const uint32_t updates = Model().ram().state().writeCount;
            SetFault("nvm_write_fail_at", 0);
            SetFault("nvm_write_fail_at", (int64_t)updates);
        }
        SetFault("nvm_erase_fail_at", (int64_t)erases + 1);
        const KOR_STATUS status = Write(image);
        if (retryFails) {
            EXPECT_EQ(status, KOR_SELK_PRESERVATION_RULES_FAILED);
        } else {
            EXPECT_EQ(status, KOR_SUCCESS);
            EXPECT_EQ(Flash(ModuleStart(kRulesPointer), 0x1000),
                      ImageModule(image, SELK_NVM_MODULE_PRESERVATION_RULES));
        }
        EXPECT_EQ(Etrack(), kNewEtrack) << "the other modules are written";
        ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        TearDown();
        SetUp();
    }
}

// The double-update part takes its new EMP image first when the image's first free area holds
// one built for the running firmware.
TEST_F(SelkWritePaths, EmpPreUpdateOfTheDoubleUpdatePart) {
    for (const bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "EMP image in the first free area" : "empty first free area");
        ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {}, 0x154B));
        std::vector<uint8_t> image = Image(0x4002);
        if (staged) {
            const std::vector<uint8_t> emp = ImageModule(image, SELK_NVM_MODULE_EMP_IMAGE);
            uint8_t* area = nullptr;
            uint32_t length = 0;
            ASSERT_EQ(KorGetModuleFromComboImage(handle_, SELK_NVM_MODULE_FPA_1, image.data(), (uint32_t)image.size(),
                                                 &area, &length),
                      KOR_SUCCESS);
            ASSERT_GE(length, emp.size());
            std::copy(emp.begin(), emp.end(), area);
        }
        const uint32_t resets = Model().ram().state().resetCount;
        ASSERT_EQ(Write(image), KOR_SUCCESS);
        EXPECT_EQ(Model().ram().state().resetCount - resets, staged ? 2u : 1u) << "EMP restarts";
        ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        TearDown();
        SetUp();
    }
}

// The partitioning the device holds cannot be carried into an image whose PF allocation block
// has another length: the write stops before anything is written and says so.
TEST_F(SelkWritePaths, PfAllocationBlockOfAnotherLengthIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    std::vector<uint8_t> image = Image(0x4002);
    const uint32_t block = sk::kFactoryPfArea + sk::kPfAreaAllocationDistance + 0x20;
    PutWord(image, block, 15);
    const uint32_t steps = Engine().flashSteps();
    EXPECT_EQ(Write(image), KOR_SELK_CANNOT_MERGE);
    EXPECT_EQ(Engine().flashSteps(), steps);
    // Left to the image, the block is the image's.
    EXPECT_EQ(Write(image, SELK_UPDATE_FLAG_NO_PF_ALLOCATIONS), KOR_SUCCESS);
    EXPECT_EQ(ViewWord(block), 15u);
}

struct RecoveryCase {
    const char* name;
    uint32_t flags;
    KOR_STATUS expected;
};
// Test names print the case's name, not its bytes.
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteRecovery : public SelkWritePaths, public ::testing::WithParamInterface<RecoveryCase> {};

// In a recovery mode the device's settings cannot be read back: whatever the caller asked to
// keep, the write leaves them to the image and goes on.
TEST_P(SelkWriteRecovery, WriteKeepsNothingItCannotRead) {
    const RecoveryCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    std::vector<uint8_t> image = Image(0x4002);
    SetFault("fw_recovery", 11);
    const uint32_t steps = Engine().flashSteps();
    const KOR_STATUS status = Write(image, c.flags);
    SetFault("fw_recovery", 0);
    EXPECT_EQ(status, c.expected);
    EXPECT_GT(Engine().flashSteps(), steps) << "the image is written";
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkWriteRecovery,
                         ::testing::Values(RecoveryCase{"KeepsEverything", 0, KOR_SUCCESS},
                                           RecoveryCase{"KeepsTheMacs", 0x80000048, KOR_SUCCESS},
                                           RecoveryCase{"LeavesAllToTheImage", 0x8000004A, KOR_SUCCESS}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selktest
