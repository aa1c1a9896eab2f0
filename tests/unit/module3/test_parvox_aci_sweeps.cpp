// The admin-command bring-up road (firmware version, capabilities, NVM layout, part number)
// with its N-th firmware command refused, and (in the build that counts allocations) its N-th
// allocation failing: every run ends with a status and gives back the NVM resource and every
// block it took.
#include <gtest/gtest.h>

#include <vector>

#include "fault_sweep.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_generations.h"
#include "test_parvox_aci_nvm_firmware.h"

namespace parvoxtest {
namespace {

// The N-th command the scripted firmware receives answers error 5.
class CommandFault : public lumora_test::FaultSource {
public:
    explicit CommandFault(AciFirmware& fw) : fw_(fw) {}
    std::string name() const override { return "firmware command"; }
    void arm(uint64_t n) override {
        fw_.failAt = n;
        fw_.failuresFired = 0;
    }
    uint64_t disarm() override {
        fw_.failAt = 0;
        return fw_.failuresFired;
    }
    bool tookEveryFault(uint64_t, uint64_t fired) const override { return fired > 0; }

private:
    AciFirmware& fw_;
};

class AciBringUpSweep : public ParvoxAciNvmTest {
protected:
    void SetUp() override {
        ParvoxAciNvmTest::SetUp();
        LayOutBanks();
        nvm.sr[0x40] = 0x300;  // a PFA with the part number
        const uint16_t pfa[] = {8, 0x16, 5, 4, 0x4734, 0x3132, 0x3334};
        for (uint32_t i = 0; i < sizeof(pfa) / sizeof(pfa[0]); i++) {
            nvm.sr[0x300 + i] = pfa[i];
        }
        nvm.flash.resize(8u << 20);
        fw.handlers[0x000B] = [](AciCommand& c) {
            c.data.assign(4096, 0);
            Put16(c.data, 0, 0x0005);
            Put32(c.data, 4, 0x3);
            parvox_desc_set32(&c.reply, 20, 1);
        };
        fw.handlers[0x000A] = [](AciCommand& c) {
            c.data.assign(4096, 0);
            Put16(c.data, 0, 0x0017);
            parvox_desc_set32(&c.reply, 20, 1);
        };
        ASSERT_EQ(parvox_init_ops_Tqk(&hw), PARVOX_SUCCESS);
    }
    lumora_test::SweepScenario Scenario() {
        lumora_test::SweepScenario s;
        s.prepare = [this] {
            hw.flash_info = {};
            hw.eeprom.type = PARVOX_EEPROM_UNINITIALIZED;
            nvm.resourceRequests = 0;
            nvm.resourceReleases = 0;
            fw.commandsRun = 0;
            fw.log.clear();
        };
        s.run = [this]() -> KOR_STATUS {
            int status = parvox_aci_get_fw_ver(&hw);
            if (status == PARVOX_SUCCESS) {
                status = parvox_discover_caps(&hw);
            }
            if (status == PARVOX_SUCCESS) {
                status = parvox_init_nvm(&hw);
            }
            if (status == PARVOX_SUCCESS) {
                uint8_t pba[16] = {};
                status = parvox_read_pba_string_Tqk(&hw, pba, sizeof(pba));
            }
            return status == PARVOX_SUCCESS ? KOR_SUCCESS : 1;
        };
        // Every granted request is followed by a release sent (the firmware may refuse it).
        s.finish = [this] {
            uint32_t releases = 0;
            for (const AciCommand& c : fw.log) {
                releases += c.sent.opcode == 0x0009;
            }
            EXPECT_EQ(nvm.resourceRequests, releases) << "NVM resource kept";
        };
        return s;
    }
};

TEST_F(AciBringUpSweep, EachFirmwareCommandRefused) {
    CommandFault fault(fw);
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, Scenario());
    EXPECT_GT(report.chances, 40u);  // the size probe alone sends 24 commands
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(AciBringUpSweep, EachAllocationFailing) {
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent);
        lumora_test::AllocationFault fault(persistent);
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, Scenario());
        EXPECT_GT(report.chances, 0u);
    }
}
#endif

}  // namespace
}  // namespace parvoxtest
