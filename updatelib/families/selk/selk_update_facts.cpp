// The 40-gigabit family's update record: what the generic update code asks about the family.
#include "families/selk/vem_selk_family.h"
#include "families/vem_family_update_facts.h"
#include "selk_mac_types.h"

extern const VEM_FAMILY_UPDATE_FACTS VemSelkUpdateFacts;
// Its preservation rows (selk_preserve_tables.cpp).
extern const VEM_FAMILY_PRESERVE_RULES VemSelkPreserveRules;

namespace {

// The devices whose PHY is read through its registers, and those whose adapter reads it.
constexpr uint16_t kSelkRegisterPhyDevices[] = {0x1586, 0x1589, 0x37D2};
constexpr uint16_t kSelkAdapterPhyDevices[] = {0x37D3};

}  // namespace

const VEM_FAMILY_UPDATE_FACTS VemSelkUpdateFacts = {
    .ModuleId = KOR_SELK_MODULE_ID,
    .NicTypeName = "40GB",
    .OromLomWord = 16,
    .PointersCountBlocks = true,
    .RegisterPhyDeviceIds = kSelkRegisterPhyDevices,
    .RegisterPhyDeviceIdCount = sizeof(kSelkRegisterPhyDevices) / sizeof(kSelkRegisterPhyDevices[0]),
    .AdapterPhyDeviceIds = kSelkAdapterPhyDevices,
    .AdapterPhyDeviceIdCount = sizeof(kSelkAdapterPhyDevices) / sizeof(kSelkAdapterPhyDevices[0]),
    .IsSupportedFunction = _VemSelkIsSupportedDeviceId,
    .PreserveRules = &VemSelkPreserveRules,
};
