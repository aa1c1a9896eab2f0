// The module's device-id classification against the simulated adapters' own table. The two
// are written apart on purpose; this check proves they agree on every device id, so that a
// device the simulator serves as the family is also the one the module claims, with the same
// adapter MAC type and the same switch, QRKM and default-device marks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kor_os.h"
#include "kor_types.h"
#include "model/vexa/vexa_identity.h"
#include "shared/vexa_device.h"
#include "vexa_i.h"

namespace {

// Blocks outstanding in the test build's allocation count (0 where it is not counted).
int64_t OutstandingBlocks() {
#if defined(KOR_TRACK_ALLOCATIONS)
    return KorGetOutstandingAllocations();
#else
    return 0;
#endif
}

// A configuration header as the module reads it: vendor, device, revision, subsystem.
void FillHeader(uint8_t* header, uint16_t vendor, uint16_t device) {
    memset(header, 0, 64);
    header[0] = (uint8_t)vendor;
    header[1] = (uint8_t)(vendor >> 8);
    header[2] = (uint8_t)device;
    header[3] = (uint8_t)(device >> 8);
    header[0x2C] = (uint8_t)vendor;
    header[0x2D] = (uint8_t)(vendor >> 8);
}

TEST(VexaDeviceIds, ModuleAndSimulatorClassifyEveryDeviceIdAlike) {
    const int64_t blocksBefore = OutstandingBlocks();
    uint32_t family = 0;
    uint32_t mismatches = 0;
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        const hostsim::vexa::DeviceIdentity sim = hostsim::vexa::identifyDevice((uint16_t)id);
        uint8_t header[64];
        FillHeader(header, KOR_MAKER_VENDOR_ID, (uint16_t)id);
        const KOR_MAC_TYPE product = _KorVexaGetMacTypeFromPci(header);
        const KOR_MAC_TYPE expected = sim.known ? sim.macType : 0;
        if (product != expected) {
            ADD_FAILURE() << std::hex << "device 0x" << id << ": module 0x" << product << ", simulator 0x" << expected;
            ++mismatches;
        }

        vexa_hw hw = {};
        hw.vendor_id = KOR_MAKER_VENDOR_ID;
        hw.device_id = (uint16_t)id;
        hw.driverless = 1;  // no register read for the platform type
        ASSERT_EQ(vexa_set_mac_type(&hw), VEXA_SUCCESS);
        const bool marksAgree = (hw.switch_mode != 0) == sim.switchMode && (hw.qrkm_mode != 0) == sim.qrkmMode &&
                                (hw.default_device != 0) == sim.defaultDevice &&
                                (hw.mac_type != VEXA_MAC_UNKNOWN) == sim.known &&
                                (!sim.known || hw.mac_type == sim.sharedMacType);
        if (!marksAgree) {
            ADD_FAILURE() << std::hex << "device 0x" << id << ": shared MAC type " << hw.mac_type << " switch "
                          << (int)hw.switch_mode << " qrkm " << (int)hw.qrkm_mode << " default "
                          << (int)hw.default_device << "; simulator " << sim.sharedMacType << " " << sim.switchMode
                          << " " << sim.qrkmMode << " " << sim.defaultDevice;
            ++mismatches;
        }
        family += sim.known ? 1 : 0;
        if (mismatches > 20) {
            FAIL() << "stopping after 20 disagreements";
        }
    }
    // Both tables know the family at all (an empty simulator table would agree with nothing).
    EXPECT_GT(family, 0u);
    EXPECT_EQ(OutstandingBlocks(), blocksBefore) << "the classification frees its record";
}

TEST(VexaDeviceIds, AnotherVendorsDeviceIsNeverClaimed) {
    for (uint16_t id :
         {hostsim::vexa::defaultDeviceId(KOR_MAC_TYPE_VEXA), hostsim::vexa::defaultDeviceId(KOR_MAC_TYPE_VEXA_VQA),
          hostsim::vexa::defaultDeviceId(KOR_MAC_TYPE_VEXA_VQF)}) {
        ASSERT_NE(id, 0u);
        uint8_t header[64];
        FillHeader(header, (uint16_t)(KOR_MAKER_VENDOR_ID + 1), id);
        EXPECT_EQ(_KorVexaGetMacTypeFromPci(header), 0u) << std::hex << id;
        FillHeader(header, KOR_MAKER_VENDOR_ID, id);
        EXPECT_NE(_KorVexaGetMacTypeFromPci(header), 0u) << std::hex << id;
    }
}

}  // namespace
