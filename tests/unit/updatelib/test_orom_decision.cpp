// The option-ROM update decision on device records: the configuration's flags, a pending
// update, the component walk, the CIVD comparison and the command-line options.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/vem_options.h"
#include "modules/vem_orom.h"

namespace {

struct Component {
    uint32_t type;
    uint32_t device;  // version bytes, first byte lowest; 0 = not on the device
    uint32_t image;   // 0 = not in the new option ROM
    // The checksum state of the device's copy.
    uint32_t checksum = VEM_OROM_CHECKSUM_NONE_RECORDED;
};

struct DecisionCase {
    const char* name;
    std::vector<Component> components;
    uint32_t deviceCivd = 0x01020300;
    uint32_t imageCivd = 0x01020300;
    uint8_t skip = 0;
    uint8_t downgrade = 0;
    uint8_t pending = 0;
    uint8_t force = 0;
    uint32_t options = 0;
    uint32_t accessMode = 0;
    bool inventoryCall = true;
    uint32_t state;
    uint32_t reason;
};

constexpr uint32_t V1234 = 0x04030201, V1235 = 0x05030201, V1300 = 0x00000301;

class OromDecision : public ::testing::TestWithParam<DecisionCase> {
protected:
    void SetUp() override {
        savedOptions_ = VemOptionFlags;
        device_ = std::make_unique<VEM_DEVICE>();
        VemListInitialize(&device_->OromModule.Components);
    }
    void TearDown() override {
        VemListRemoveAllItems(&device_->OromModule.Components);
        VemOptionFlags = savedOptions_;
    }
    std::unique_ptr<VEM_DEVICE> device_;
    uint32_t savedOptions_ = 0;
};

TEST_P(OromDecision, StateAndReason) {
    const DecisionCase& c = GetParam();
    VEM_DEVICE& d = *device_;
    strcpy(d.OromModule.ImagePath, "package.flb");
    d.OromModule.Civd = c.deviceCivd;
    d.OromModule.ImageCivd = c.imageCivd;
    d.OromModule.Skip = c.skip;
    d.OromModule.Downgrade = c.downgrade;
    d.OromModule.PendingUpdate = c.pending;
    d.OromModule.PendingCivd = c.deviceCivd;
    d.ForceUpdate = c.force;
    d.ForcedBaseDriverMode = c.accessMode;
    VemOptionFlags = c.options;
    for (const Component& component : c.components) {
        VEM_OROM_COMPONENT record = {};
        record.Type = component.type;
        record.DeviceVersion = component.device;
        record.ImageVersion = component.image;
        record.Flags = component.device != 0 ? VEM_OROM_COMPONENT_ON_DEVICE : 0;
        record.ChecksumState = component.checksum;
        ASSERT_EQ(VemListAddItemData(&d.OromModule.Components, &record, sizeof record), 0u);
    }
    const uint64_t decision = _VemGenCheckOromUpdateRequired(&d, c.inventoryCall);
    EXPECT_EQ((uint32_t)decision, c.state) << c.name;
    EXPECT_EQ((uint32_t)(decision >> 32), c.reason) << c.name;
}

DecisionCase Case(const char* name, std::vector<Component> components, uint32_t state, uint32_t reason) {
    DecisionCase c;
    c.name = name;
    c.components = std::move(components);
    c.state = state;
    c.reason = reason;
    return c;
}
template <typename F>
DecisionCase With(DecisionCase c, F change) {
    change(c);
    return c;
}

const std::vector<Component> kSame = {{1, V1234, V1234}, {7, V1300, V1300}};
// A different CIVD lets the component walk decide.
DecisionCase Walk(const char* name, std::vector<Component> components, uint32_t state, uint32_t reason) {
    return With(Case(name, std::move(components), state, reason), [](DecisionCase& c) { c.imageCivd = 0x01020400; });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OromDecision,
    ::testing::Values(
        Case("equal CIVDs: versions are the same", kSame, VEM_MODULE_SAME_VERSION, 0),
        With(Case("SKIP OROM", kSame, VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED), [](auto& c) { c.skip = 1; }),
        With(Case("keep the option ROM (-P)", kSame, VEM_MODULE_SKIPPED, VEM_SKIP_NOT_REQUESTED),
             [](auto& c) { c.options = VEM_OPTION_KEEP_OROM; }),
        With(Case("-P does not count in the availability check", kSame, VEM_MODULE_SAME_VERSION, 0),
             [](auto& c) {
                 c.options = VEM_OPTION_KEEP_OROM;
                 c.inventoryCall = false;
             }),
        With(Case("another update pending", kSame, VEM_MODULE_SKIPPED, VEM_SKIP_PENDING_REBOOT),
             [](auto& c) { c.pending = 1; }),
        With(Case("pending, forced: the pending copy compared", kSame, VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION),
             [](auto& c) {
                 c.pending = 1;
                 c.force = 1;
             }),
        Walk("component upgrade", {{1, V1234, V1235}}, VEM_MODULE_UPDATE_REQUIRED, 0),
        Walk("older component without downgrade", {{1, V1235, V1234}}, VEM_MODULE_SKIPPED, VEM_SKIP_OLDER_VERSION),
        With(Walk("older component with downgrade", {{1, V1235, V1234}}, VEM_MODULE_UPDATE_REQUIRED, 0),
             [](auto& c) { c.downgrade = 1; }),
        Walk("an older component is not undone by an equal one", {{1, V1235, V1234}, {7, V1300, V1300}},
             VEM_MODULE_SKIPPED, VEM_SKIP_OLDER_VERSION),
        Walk("component added", {{1, V1234, V1234}, {3, 0, V1300}}, VEM_MODULE_UPDATE_REQUIRED, 0),
        Walk("component removed", {{1, V1234, V1234}, {3, V1300, 0}}, VEM_MODULE_UPDATE_REQUIRED, 0),
        Walk("equal components, CIVD incremented", kSame, VEM_MODULE_UPDATE_REQUIRED, 0),
        // A CLP image (or OCD) whose checksum fails on the device asks for the update whatever
        // the versions (here an older PXE image would refuse it); a PXE image's is left to the
        // binary comparison.
        Walk("broken CLP checksum", {{2, V1234, V1234, VEM_OROM_CHECKSUM_INVALID}, {1, V1235, V1234}},
             VEM_MODULE_UPDATE_REQUIRED, 0),
        Walk("broken OCD checksum", {{11, V1300, V1300, VEM_OROM_CHECKSUM_INVALID}, {1, V1235, V1234}},
             VEM_MODULE_UPDATE_REQUIRED, 0),
        Walk("valid CLP checksum", {{2, V1234, V1234, VEM_OROM_CHECKSUM_VALID}, {1, V1235, V1234}}, VEM_MODULE_SKIPPED,
             VEM_SKIP_OLDER_VERSION),
        Walk("broken PXE checksum", {{1, V1234, V1234, VEM_OROM_CHECKSUM_INVALID}, {7, V1235, V1234}},
             VEM_MODULE_SKIPPED, VEM_SKIP_OLDER_VERSION),
        Walk("setup images are not compared", {{4, V1234, V1235}, {1, V1234, V1234}}, VEM_MODULE_UPDATE_REQUIRED, 0),
        With(Case("force (-f) in the inventory", kSame, VEM_MODULE_UPDATE_REQUIRED, 0),
             [](auto& c) { c.options = VEM_OPTION_SKIP_BINARY_COMPARE; }),
        With(Case("force (-f) in the availability check", kSame, VEM_MODULE_SAME_VERSION, 0),
             [](auto& c) {
                 c.options = VEM_OPTION_SKIP_BINARY_COMPARE;
                 c.inventoryCall = false;
             }),
        With(Case("skip verification (-sv)", kSame, VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION),
             [](auto& c) { c.options = VEM_OPTION_SKIP_VERIFICATION; }),
        With(Case("limited flash access", kSame, VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION),
             [](auto& c) { c.accessMode = 2; })));

TEST(OromDecisionInputs, NoImagePathOrNoDeviceDecidesNothing) {
    auto device = std::make_unique<VEM_DEVICE>();
    VemListInitialize(&device->OromModule.Components);
    EXPECT_EQ(_VemGenCheckOromUpdateRequired(device.get(), true), 0u);
    EXPECT_EQ(_VemGenCheckOromUpdateRequired(nullptr, true), 0u);
    EXPECT_EQ(_VemDetermineOromUpdateAction(device.get()), 0u);
}

}  // namespace
