// The security-revision opt-in of Tqe and the host-interface pass-through, against the
// simulated firmware's answers.
#include <gtest/gtest.h>

#include <vector>

#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "private/parvox_i_tqe.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

class ParvoxTqeSecurity : public ParvoxHost {
protected:
    void SetUp() override {
        ParvoxHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
    }
    hostsim::parvox::ParvoxModel& Model() { return static_cast<hostsim::parvox::ParvoxModel&>(Function().model()); }
    std::vector<uint16_t> ShadowRam() {
        std::vector<uint16_t> words(Model().eeprom().words());
        for (uint32_t i = 0; i < words.size(); i++) {
            words[i] = Model().eeprom().word(i);
        }
        return words;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(ParvoxTqeSecurity, OptInQueryFollowsTheFirmwaresAnswer) {
    EXPECT_TRUE(KorIsOptInSupported(handle_));
    SetFault("hi_status", 2);
    EXPECT_FALSE(KorIsOptInSupported(handle_)) << "a failed answer is no opt-in";
    SetFault("hi_status", 0);
    SetFault("hi_disabled", 1);
    EXPECT_FALSE(KorIsOptInSupported(handle_));
}

TEST_F(ParvoxTqeSecurity, MinimumRevisionUpdateTakesExactlyTheThreeModules) {
    const struct {
        uint64_t mask;
        KOR_STATUS status;
    } refused[] = {
        {0, KOR_NOT_IMPLEMENTED},
        {KOR_TQE_SREV_MODULES & ~(1ull << 9), KOR_NOT_IMPLEMENTED},
        {KOR_TQE_SREV_MODULES | 1, KOR_INVALID_PARAMETER},
        {1ull << 12, KOR_INVALID_PARAMETER},
    };
    for (const auto& c : refused) {
        // The module's own answer (the access layer refuses a zero mask before it).
        EXPECT_EQ(_KorTqeUpdateMinimalSecurityRevision(handle_, c.mask), c.status) << std::hex << c.mask;
    }
    EXPECT_EQ(Model().hostInterface()->commandsSeen(0x3B), 0u) << "a refused mask sends nothing";

    // The firmware raises the minimums to the running modules' revisions; the checksum follows.
    for (uint32_t w = hostsim::parvox::kTqeWordMinSrev; w < hostsim::parvox::kTqeWordMinSrev + 6; w++) {
        Model().eeprom().setWord(w, 0);
    }
    ASSERT_EQ(KorUpdateMinimalSecurityRevision(handle_, KOR_TQE_SREV_MODULES), KOR_SUCCESS);
    EXPECT_EQ(Model().hostInterface()->commandsSeen(0x3B), 1u);
    const std::vector<uint16_t> words = ShadowRam();
    for (uint32_t pair = 0; pair < 3; pair++) {
        EXPECT_EQ(words[hostsim::parvox::kTqeWordMinSrev + 2 * pair], 1u) << pair;
    }
    EXPECT_EQ(words[0x3F], hostsim::parvox::tqeChecksum(words));

    SetFault("hi_status", 2);
    EXPECT_EQ(KorUpdateMinimalSecurityRevision(handle_, KOR_TQE_SREV_MODULES), KOR_HOST_INTERFACE_COMMAND_FAILED);
}

TEST_F(ParvoxTqeSecurity, PassThroughSendsTheCallersBlock) {
    // A driver-version block the caller built: the firmware checks its sum.
    uint8_t block[12] = {0xDD, 5, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0};
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 9; i++) {
        sum = (uint8_t)(sum + block[i]);
    }
    block[3] = (uint8_t)(0 - sum);
    EXPECT_EQ(KorSendHostInterfaceCmd(handle_, block, sizeof(block)), KOR_SUCCESS);
    EXPECT_EQ(Model().hostInterface()->commandsSeen(0xDD), 1u);
    SetFault("hi_disabled", 1);
    EXPECT_EQ(KorSendHostInterfaceCmd(handle_, block, sizeof(block)), KOR_HOST_INTERFACE_COMMAND_FAILED);
}

}  // namespace
