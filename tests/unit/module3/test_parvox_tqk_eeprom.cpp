// The Tqk/Vqh EEPROM test on simulated functions: the firmware's checksum validation passes on
// a sound shadow RAM and fails on a spoiled one, within the flash ownership it needs.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

constexpr int64_t kChecksumOpcode = 0x0706;
constexpr uint32_t kSpoiledWord = 0x30;

class ParvoxTqkEeprom : public ParvoxDiagNode {};

TEST_F(ParvoxTqkEeprom, TheChecksumDecidesAndOwnershipIsTakenAndGivenBack) {
    enum class Setup { None, SpoilWord, HoldOwnership, FailChecksumCommand };
    const struct {
        uint16_t deviceId;
        nlohmann::json faults;
        Setup setup;
        KOR_STATUS status;
    } cases[] = {
        {kTqk, nlohmann::json::object(), Setup::None, KOR_SUCCESS},
        {kVqh, nlohmann::json::object(), Setup::None, KOR_SUCCESS},
        {kTqk, nlohmann::json::object(), Setup::SpoilWord, BRUN_STATUS_EEPROM_TEST_FAILED},
        {kTqk, nlohmann::json::object(), Setup::FailChecksumCommand, BRUN_STATUS_EEPROM_TEST_FAILED},
        // Ownership the module already holds is used as it is, and kept.
        {kTqk, nlohmann::json::object(), Setup::HoldOwnership, KOR_SUCCESS},
        {kTqk, {{"nvm_denied", 1}}, Setup::None, KOR_STATUS_NOT_SET},
        // The register generations' EEPROM test is another one: it takes no flash ownership.
        {kTqe, nlohmann::json::object(), Setup::None, KOR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.faults.dump() << " setup "
                                        << (int)c.setup);
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, c.faults, 0));
        const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
        if (c.setup == Setup::SpoilWord) {
            uint16_t word = 0;
            ASSERT_EQ(KorReadEeprom16(handle, kSpoiledWord, &word), KOR_SUCCESS);
            ASSERT_EQ(KorWriteEeprom16(handle, kSpoiledWord, (uint16_t)~word), KOR_SUCCESS);
        } else if (c.setup == Setup::HoldOwnership) {
            ASSERT_EQ(KorAcquireFlashOwnership(handle, 0), KOR_SUCCESS);
        } else if (c.setup == Setup::FailChecksumCommand) {
            SetFault("fw_fail_opcode", kChecksumOpcode);
        }
        EXPECT_EQ(BrunTestEeprom(node_), c.status);
        if (c.deviceId != kTqe) {
            EXPECT_EQ(Context(handle)->NvmHeld != 0, c.setup == Setup::HoldOwnership);
        }
        if (c.setup == Setup::HoldOwnership) {
            EXPECT_EQ(KorReleaseFlashOwnership(handle), KOR_SUCCESS);
        }
        Drop();
    }
}

}  // namespace
