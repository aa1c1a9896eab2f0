// Fault sweeps over the changes the port tool writes into a 100-gigabit adapter's NVM: the
// cage power and transmit-balancing sets, from opening the device to its release, with
// every allocation failing in turn (once and from then on) and with every firmware command
// answered busy in turn. A run that succeeds leaves the new word with a valid checksum; a
// run that fails leaves the old word or the new one, never another, and gives back every
// block.
#include "features/orva_features.h"
#include "fault_sweep.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "test_orva_fixture.h"

#if defined(KOR_TRACK_ALLOCATIONS)

namespace {

using namespace orvatest;

constexpr uint8_t kBus = 0xAF;

struct Change {
    const char* name;
    uint16_t tlv;
    uint16_t before, after;  // the TLV's first value word
    ORVA_STATUS (*set)(ORVA_LIST*);
};

ORVA_STATUS SetCagePower(ORVA_LIST* list) {
    ORVA_STATUS status = OrvaGetDevicesMaxPowerData(list);
    return status == ORVA_SUCCESS ? OrvaSetDevicesMaxPower(list, "3.5", 1) : status;
}
ORVA_STATUS EnableTxBalancing(ORVA_LIST* list) { return OrvaSetDevicesTxbalancing(list, "enable"); }

const Change kChanges[] = {
    {"cage power", 0x153, 0x000A, 0x0107, SetCagePower},
    {"transmit balancing", 0x14B, 0x0000, 0x0010, EnableTxBalancing},
};

class OrvaNvmFeatureSweep : public OrvaHost {
protected:
    // The TLV's first value word as the firmware holds it, and whether the checksum fits.
    uint16_t FirmwareWord(uint16_t tlv, bool* checksumValid) {
        host_.reset();  // a fresh look at the host the run left
        auto* model = dynamic_cast<hostsim::vexa::VexaModel*>(&HostFunction(kBus, 0)->model());
        hostsim::vexa::NvmEngine& nvm = model->firmware().nvm();
        std::vector<uint16_t> view(hostsim::vexa::kShadowRamWords);
        for (uint32_t i = 0; i < view.size(); i++) {
            view[i] = nvm.viewWord(i);
        }
        *checksumValid =
            hostsim::vexa::shadowRamChecksum(view.data(), (uint32_t)view.size()) == view[hostsim::vexa::kSrChecksum];
        uint32_t lengthWord = 0;
        uint16_t length = 0;
        EXPECT_TRUE(hostsim::vexa::findPfaTlv(view.data(), (uint32_t)view.size(), tlv, &lengthWord, &length));
        return view[lengthWord + 1];
    }

    lumora_test::SweepScenario Scenario(const Change& change) {
        lumora_test::SweepScenario s;
        s.prepare = [this] { StartHost({VexaFunction(kBus, 0, 0x1592)}); };
        s.run = [this, &change] {
            ORVA_STATUS status = OpenDevices();
            if (status == ORVA_SUCCESS) {
                testing::internal::CaptureStdout();
                status = change.set(&list_);
                testing::internal::GetCapturedStdout();
            }
            EXPECT_EQ(OrvaReleaseDevicesList(&list_), ORVA_SUCCESS);
            bool checksumValid = false;
            const uint16_t word = FirmwareWord(change.tlv, &checksumValid);
            if (status == ORVA_SUCCESS) {
                EXPECT_EQ(word, change.after);
                EXPECT_TRUE(checksumValid);
            } else {
                EXPECT_TRUE(word == change.before || word == change.after) << std::hex << word;
            }
            return (KOR_STATUS)status;
        };
        s.finish = [this] { StopHost(); };
        return s;
    }
};

TEST_F(OrvaNvmFeatureSweep, EveryAllocationFailingInTurn) {
    for (const Change& change : kChanges) {
        for (bool persistent : {false, true}) {
            SCOPED_TRACE(testing::Message() << change.name << (persistent ? ", from then on" : ", once"));
            lumora_test::AllocationFault fault(persistent);
            const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, Scenario(change));
            EXPECT_GT(report.chances, 0u);
        }
    }
}

TEST_F(OrvaNvmFeatureSweep, EveryFirmwareCommandBusyInTurn) {
    hostsim::PciLocation location;
    location.bus = kBus;
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        lumora_test::KnobFault fault("fw_busy", location);
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, Scenario(change), 400);
        EXPECT_GT(report.chances, 0u);
    }
}

}  // namespace

#endif
