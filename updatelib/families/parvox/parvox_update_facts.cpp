// The 10-gigabit family's update record: what the generic update code asks about the family.
#include "families/vem_family_update_facts.h"
#include "parvox_mac_types.h"

extern const VEM_FAMILY_UPDATE_FACTS VemParvoxUpdateFacts;
// Its preservation rows (parvox_preserve_tables.cpp).
extern const VEM_FAMILY_PRESERVE_RULES VemParvoxPreserveRules;

namespace {

// The devices whose PHY identifier is read at PHY page 0.
constexpr uint16_t kParvoxPhyIdRegisterDevices[] = {0x15C4, 0x15CE};
// The devices whose PHY is read through its registers, and those whose adapter reads it.
constexpr uint16_t kParvoxRegisterPhyDevices[] = {0x15AD, 0x15C8};
constexpr uint16_t kParvoxAdapterPhyDevices[] = {0x15AC, 0x15CE};

}  // namespace

const VEM_FAMILY_UPDATE_FACTS VemParvoxUpdateFacts = {
    .ModuleId = KOR_PARVOX_MODULE_ID,
    .NicTypeName = "10GB",
    .OromLomWord = 16,
    .UnsetLomWordMeansOrom = true,
    .PointersCountBlocks = true,
    .PhyIdFirmwareDeviceId = 0x15AC,
    .PhyIdRegisterDeviceIds = kParvoxPhyIdRegisterDevices,
    .PhyIdRegisterDeviceIdCount = sizeof(kParvoxPhyIdRegisterDevices) / sizeof(kParvoxPhyIdRegisterDevices[0]),
    .RegisterPhyDeviceIds = kParvoxRegisterPhyDevices,
    .RegisterPhyDeviceIdCount = sizeof(kParvoxRegisterPhyDevices) / sizeof(kParvoxRegisterPhyDevices[0]),
    .AdapterPhyDeviceIds = kParvoxAdapterPhyDevices,
    .AdapterPhyDeviceIdCount = sizeof(kParvoxAdapterPhyDevices) / sizeof(kParvoxAdapterPhyDevices[0]),
    .PreserveRules = &VemParvoxPreserveRules,
};
