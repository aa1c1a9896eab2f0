// Fault sweeps over the configuration-file reader: every allocation of a read and of the
// records' release fails in turn, once and from then on. A read either yields every record
// whole or fails with nothing added, and every block comes back.
#include <gtest/gtest.h>

#include <string>

#include "fault_sweep.h"
#include "test_config_support.h"

#if defined(KOR_TRACK_ALLOCATIONS)

namespace {

// Two devices, one with a PHY image, a PHY section and an ID EEPROM section.
const char* const kPackage = "CONFIG VERSION: 1.27.0\n"
                             "BEGIN DEVICE\n"
                             "\tDEVICENAME: First adapter\n"
                             "\tVENDOR: 1E6C\n"
                             "\tDEVICE: 0x1F 20\n"
                             "\tREPLACES: 80000001 8000000a\n"
                             "\tEEPID: 8000ABCD\n"
                             "\tNVM IMAGE: nvm.bin\n"
                             "\tPHY IMAGE: phy1.bin 0x21\n"
                             "\tPHY VERSION: 1.2.3.4.5 phy1.bin\n"
                             "\tBEGIN PHY: ID=0x1234, FAMILY=5\n"
                             "\t\tIMAGE: phy0.bin\n"
                             "\t\tUTILITY IMAGE: util.bin\n"
                             "\t\tVERSION: 9.8.7\n"
                             "\tEND PHY\n"
                             "\tBEGIN IDEEPROM: ID=7\n"
                             "\t\tIMAGE: id.bin\n"
                             "\t\tVERSION: 1.2.3.4\n"
                             "\tEND IDEEPROM\n"
                             "END DEVICE\n"
                             "BEGIN DEVICE\n"
                             "\tDEVICENAME: Second adapter\n"
                             "\tVENDOR: 1E6C\n"
                             "\tDEVICE: 30\n"
                             "\tSUBVENDOR: 1\n"
                             "\tSUBDEVICE: 2\n"
                             "\tEEPID: 00000001\n"
                             "\tEEP IMAGE: eep.eep\n"
                             "END DEVICE\n";

// The parameter chooses how allocations fail: false for one single failure, true for every
// allocation from that point on. The base fixture compares the outstanding allocations in
// TearDown, which is how a leaked block is noticed.
class ConfigReaderSweep : public ConfigFileFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ConfigFileFixture::SetUp();
        for (const char* name : {"nvm.bin", "eep.eep", "phy0.bin", "phy1.bin", "util.bin", "id.bin"}) {
            Touch(name);
        }
        // Written once here, so a run of the sweep repeats only the read and the release and not
        // the writing of the file.
        path_ = dir.write("package.cfg", kPackage);
    }

    // One read and the release of its records.
    VEM_STATUS ReadAndRelease() {
        const VEM_STATUS status = _VemReadConfigFileText(path_.c_str(), &list);
        if (status == 0) {
            EXPECT_EQ(VemListGetCount(&list), 2u) << "a read that succeeds yields every device";
            // ASSERT macros cannot be used in a function that returns a value, so a wrong count is
            // only noted above. This condition keeps Device from being asked for a record that is
            // not there.
            if (VemListGetCount(&list) == 2) {
                EXPECT_STREQ(Device(0).DeviceName, "First adapter");
                EXPECT_EQ(std::string(Device(0).NvmImage), workDir + "nvm.bin");
                EXPECT_STREQ(Device(1).DeviceName, "Second adapter");
                EXPECT_EQ(std::string(Device(1).EepImage), workDir + "eep.eep");
            }
        } else {
            EXPECT_EQ(status, 2u);
            EXPECT_EQ(VemListGetCount(&list), 0u) << "a failed read adds nothing";
        }
        // Runs after a failed read too, when the list is empty. The next run of the sweep needs an
        // empty list to start from.
        VemFreeConfigDeviceList(&list);
        EXPECT_EQ(VemListGetCount(&list), 0u);
        return status;
    }

    std::string path_;
};

TEST_P(ConfigReaderSweep, EveryAllocationFailingInTurn) {
    lumora_test::AllocationFault fault(GetParam());
    lumora_test::SweepScenario scenario;
    scenario.run = [this] { return ReadAndRelease(); };
    // A read without faults shows that the package is good; otherwise a sweep in which every read
    // fails for another reason would look like a success. Its records are freed so that the first
    // run starts with an empty list.
    ASSERT_EQ(Read(kPackage), 0u) << log;
    VemFreeConfigDeviceList(&list);
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    // Shows that the faults reached the reader: if no run had returned 2, the sweep would have
    // tested nothing.
    EXPECT_GT(report.statuses.count(2u), 0u) << "a read that cannot allocate fails";
}

INSTANTIATE_TEST_SUITE_P(Faults, ConfigReaderSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});

}  // namespace

#endif
