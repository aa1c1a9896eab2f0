// What a function reached through devlink gets in the tables of the families that use it:
// platform stubs that answer 100 in the slots the host cannot serve over devlink, and emptied
// slots where the devlink path offers no operation on this platform (their wrappers then
// answer their empty results).
#include "adapters/kfo_dispatch.h"
#include "adapters/kfo_fill_internal.h"

namespace {

VEM_STATUS _VemDevlinkStubDevice(VEM_DEVICE*) { return VEM_STATUS_NOT_SUPPORTED; }
VEM_STATUS _VemDevlinkStubReadMacAddress(VEM_FUNCTION*, uint32_t, uint8_t*) { return VEM_STATUS_NOT_SUPPORTED; }
VEM_STATUS _VemDevlinkStubReadETrackId(VEM_DEVICE*, uint32_t) { return VEM_STATUS_NOT_SUPPORTED; }
VEM_STATUS _VemDevlinkStubIsOromSupported(VEM_DEVICE*, bool*) { return VEM_STATUS_NOT_SUPPORTED; }
VEM_STATUS _VemDevlinkStubReadModuleSecRev(VEM_DEVICE*, uint32_t, uint32_t*) { return VEM_STATUS_NOT_SUPPORTED; }

}  // namespace

bool _VemKfoUsesDevlink(const VEM_KFO_FILL_CONTEXT* context) { return context->UsesDevlink; }

const VEM_KFO_ENTRY VemDevlinkKfoEntries[] = {
    VEM_KFO_SET(GetNvmVersion, _VemDevlinkStubDevice),
    VEM_KFO_SET(UpdateFlash, _VemDevlinkStubDevice),
    VEM_KFO_SET(UpdateOrom, _VemDevlinkStubDevice),
    VEM_KFO_SET(UpdateNetlist, _VemDevlinkStubDevice),
    VEM_KFO_SET(ReadMacAddress, _VemDevlinkStubReadMacAddress),
    VEM_KFO_SET(ReadETrackId, _VemDevlinkStubReadETrackId),
    VEM_KFO_SET(IsOromSupported, _VemDevlinkStubIsOromSupported),
    VEM_KFO_SET(ReadModuleSecRev, _VemDevlinkStubReadModuleSecRev),
    VEM_KFO_CLEAR(InventoryFlash),
    VEM_KFO_CLEAR(InventoryEepromPostUpdate),
    VEM_KFO_CLEAR(InventoryOrom),
    VEM_KFO_CLEAR(InventoryOromPostUpdate),
    VEM_KFO_CLEAR(InventoryNetlist),
    VEM_KFO_CLEAR(InventoryNetlistPostUpdate),
    VEM_KFO_CLEAR(InventoryVpdPostUpdate),
    VEM_KFO_CLEAR(GetVpdOffset),
    VEM_KFO_CLEAR(ActivateDevice),
    VEM_KFO_CLEAR(GetOromImageCombi),
    VEM_KFO_CLEAR(ValidateImageForUpdate),
    VEM_KFO_CLEAR(IsFlashSupported),
    VEM_KFO_CLEAR(ReadNetlistVersion),
    VEM_KFO_CLEAR(ReadMinSrev),
    VEM_KFO_CLEAR(GetMaskForExtendedSecurityModule),
    VEM_KFO_CLEAR(PrepareModuleUpdate),
    VEM_KFO_CLEAR(IsOptInSupported),
    VEM_KFO_CLEAR(ReadEeprom16),
    VEM_KFO_CLEAR(ReadEepromBuffer16),
    VEM_KFO_CLEAR(ReadFlash16),
    VEM_KFO_CLEAR(GetPendingUpdateCapabilities),
};
const uint32_t VemDevlinkKfoEntryCount = sizeof(VemDevlinkKfoEntries) / sizeof(VemDevlinkKfoEntries[0]);
