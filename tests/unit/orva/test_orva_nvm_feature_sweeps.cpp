// A fault sweep over the S-IOV change on an opened 100-gigabit device: every firmware
// command answered busy in turn. A run that succeeds leaves both records disabled; a run
// that fails leaves them as they were or both changed, never one without the other, and
// gives back every block. (An allocation sweep is out of reach here: one change makes some
// six thousand allocations on the base driver's register path.)
#include "fault_sweep.h"
#include "features/orva_features.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "model/vexa/vexa_port_settings.h"
#include "test_orva_fixture.h"

namespace {

using namespace orvatest;

constexpr uint8_t kBus = 0xAF;

class OrvaSiovSweep : public OrvaHost {
protected:
    // The two S-IOV records as the firmware keeps them.
    std::pair<int, int> Records() {
        host_.reset();  // a fresh look at the host the run left
        auto* model = dynamic_cast<hostsim::vexa::VexaModel*>(&HostFunction(kBus, 0)->model());
        const nlohmann::json records =
            hostsim::vexa::portSettingsReport(*HostFunction(kBus, 0), model->firmware().nvm())["feature_records"];
        return {records.value("21", 0), records.value("25", 0)};
    }
    void WriteRecord(uint16_t id, uint16_t value) {
        const uint16_t record[3] = {id, 0, value};
        ASSERT_EQ(KorWriteNvmFeatureConfig(OrvaGetPrimaryAdapterHandle(Device()), record, 6, 1), KOR_SUCCESS);
    }

    lumora_test::SweepScenario Scenario() {
        lumora_test::SweepScenario s;
        s.prepare = [this] {  // both enabled, outside the fault's reach
            WriteRecord(21, 1);
            WriteRecord(25, 1);
        };
        s.run = [this] {
            testing::internal::CaptureStdout();
            const ORVA_STATUS status = OrvaSetDevicesSiovMode(&list_, "disable");
            testing::internal::GetCapturedStdout();
            const std::pair<int, int> records = Records();
            EXPECT_EQ(records.first, records.second) << "the pair never disagrees";
            if (status == ORVA_SUCCESS) {
                EXPECT_EQ(records.first, 2);
            }
            return (KOR_STATUS)status;
        };
        return s;
    }
};

TEST_F(OrvaSiovSweep, EveryFirmwareCommandBusyInTurn) {
    StartHost({VexaFunction(kBus, 0, 0x1592)});
    ASSERT_EQ(OpenDevices(), ORVA_SUCCESS);
    hostsim::PciLocation location;
    location.bus = kBus;
    lumora_test::KnobFault fault("fw_busy", location);
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, Scenario(), 200);
    EXPECT_GT(report.chances, 0u);
}

}  // namespace
