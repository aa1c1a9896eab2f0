// Keyword tables of the configuration file: the root table, the device section, and the PHY
// and ID EEPROM sub-sections with their header tables, plus the accepted file versions.
#include "config_state.h"

VEM_CONFIG_READER_STATE gVemConfigReader;

const VEM_MARKUP_VERSION VemSupportedConfigVersions[] = {
    {1, 0, 0},  {1, 2, 0},  {1, 3, 0},  {1, 4, 0},  {1, 5, 0},  {1, 6, 0},  {1, 7, 0},
    {1, 8, 0},  {1, 9, 0},  {1, 10, 0}, {1, 10, 1}, {1, 11, 0}, {1, 12, 0}, {1, 13, 0},
    {1, 14, 0}, {1, 15, 0}, {1, 16, 0}, {1, 17, 0}, {1, 18, 0}, {1, 19, 0}, {1, 20, 0},
    {1, 21, 0}, {1, 22, 0}, {1, 23, 0}, {1, 24, 0}, {1, 25, 0}, {1, 26, 0}, {1, 27, 0},
};
const uint32_t VemSupportedConfigVersionCount =
    sizeof(VemSupportedConfigVersions) / sizeof(VemSupportedConfigVersions[0]);
static_assert(sizeof(VemSupportedConfigVersions) / sizeof(VemSupportedConfigVersions[0]) == 28);

bool _VemIsSupportedConfigVersion(uint32_t major, uint32_t minor, uint32_t build) {
    for (uint32_t i = 0; i < VemSupportedConfigVersionCount; i++) {
        const VEM_MARKUP_VERSION& v = VemSupportedConfigVersions[i];
        if (v.Major == major && v.Minor == minor && v.Build == build) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr VEM_MARKUP_VERSION V_NONE = VEM_MARKUP_VERSION_NONE;
constexpr VEM_MARKUP_VERSION V_OPEN = VEM_MARKUP_VERSION_OPEN;

constexpr VEM_MARKUP_VERSION V(uint32_t major, uint32_t minor, uint32_t build) { return {major, minor, build}; }

// What a table row says, in the order the columns of the tables below read.
struct ROW {
    const char* Keyword;
    uint32_t Type;
    void* Value;
    uint32_t Size;
    VEM_MARKUP_VERSION From;        // first accepting version
    VEM_MARKUP_VERSION To;          // last accepting version
    VEM_MARKUP_VERSION RequiredTo;  // V_NONE: never required; else required up to it
    uint8_t ValueNeeded;
    const char* Requires;
    VEM_MARKUP_HANDLER Handler;
};

constexpr VEM_MARKUP_ENTRY Make(const ROW& r) {
    return VEM_MARKUP_ENTRY{
        VEM_MARKUP_KEYWORD, r.Keyword,  V_NONE,    r.RequiredTo, r.From, r.To, r.Type, r.Value, r.Size,
        r.ValueNeeded,      r.Requires, r.Handler, nullptr,      0,      0};
}

constexpr VEM_MARKUP_ENTRY Header(VEM_MARKUP_ENTRY* table, VEM_MARKUP_VERSION from) {
    return VEM_MARKUP_ENTRY{
        VEM_MARKUP_HEADER, nullptr, V_NONE,  V_NONE, from, V_OPEN, VEM_VALUE_SECTION_BEGIN, table, 0, 0,
        nullptr,           nullptr, nullptr, 0,      0};
}

constexpr VEM_MARKUP_ENTRY End() {
    return VEM_MARKUP_ENTRY{VEM_MARKUP_END, nullptr, V_NONE,  V_NONE, V_NONE, V_NONE, VEM_VALUE_END, nullptr, 0, 0,
                            nullptr,        nullptr, nullptr, 0,      0};
}

constexpr uint8_t YES = 1;
constexpr uint8_t NO = 0;

constexpr const char* IMAGES_EEP_NVM = "EEP IMAGE;NVM IMAGE";
constexpr const char* IMAGES_EEP_NVM_OROM = "EEP IMAGE;NVM IMAGE;OROM IMAGE";
constexpr const char* IMAGE_OROM = "OROM IMAGE";

constexpr VEM_CONFIG_DEVICE* D = &gVemConfigReader.Device;
constexpr VEM_CONFIG_PHY* P = &gVemConfigReader.Phy;
constexpr VEM_CONFIG_PHY* I = &gVemConfigReader.IdEeprom;

constexpr uint32_t HANDLER = VEM_VALUE_HANDLER;
constexpr uint32_t TEXT = VEM_VALUE_STRING;
constexpr uint32_t BOOLEAN = VEM_VALUE_BOOLEAN;
constexpr uint32_t HEX8 = VEM_VALUE_HEX8;
constexpr uint32_t HEX16 = VEM_VALUE_HEX16;
constexpr uint32_t HEX32 = VEM_VALUE_HEX32;
constexpr uint32_t BEGIN = VEM_VALUE_SECTION_BEGIN;
constexpr uint32_t END = VEM_VALUE_SECTION_END;
constexpr uint32_t PATH = VEM_CONFIG_PATH_SIZE;

// Option-ROM component rows: handler rows whose target is the component's version bytes.
constexpr ROW Component(const char* keyword, uint8_t* target, VEM_MARKUP_VERSION from) {
    return {keyword, HANDLER, target, 4, from, V_OPEN, V_NONE, NO, IMAGE_OROM, _GetOromComponentVersion};
}

VEM_MARKUP_ENTRY PhyHeaderMarkups[] = {
    Make({"ID", HEX32, &P->Id, 0, V(1, 12, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"FAMILY", HEX16, &P->Family, 0, V(1, 12, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"\n", END, nullptr, 0, V(1, 12, 0), V_OPEN, V_NONE, NO, nullptr, nullptr}),
    End(),
};

VEM_MARKUP_ENTRY IdeepromHeaderMarkups[] = {
    Make({"ID", HEX32, &I->Id, 0, V(1, 21, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"\n", END, nullptr, 0, V(1, 21, 0), V_OPEN, V_NONE, NO, nullptr, nullptr}),
    End(),
};

}  // namespace

VEM_MARKUP_ENTRY VemConfigPhyMarkups[] = {
    Header(PhyHeaderMarkups, V(1, 12, 0)),
    Make({"IMAGE", TEXT, P->Image, PATH, V(1, 12, 0), V_OPEN, V_OPEN, YES, nullptr, _CheckImage}),
    Make({"UTILITY IMAGE", TEXT, P->UtilityImage, PATH, V(1, 26, 0), V_OPEN, V_NONE, YES, nullptr, _CheckImage}),
    Make({"DOWNGRADE", BOOLEAN, &P->Downgrade, 0, V(1, 12, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"VERSION", HANDLER, P->Version, VEM_CONFIG_PHY_VERSION_SIZE, V(1, 12, 0), V_OPEN, V_NONE, YES, nullptr,
          _GetPhySectionVersion}),
    Make({"END PHY", END, nullptr, 0, V(1, 12, 0), V_OPEN, V_NONE, NO, nullptr, _HandleClosePhySection}),
    End(),
};

VEM_MARKUP_ENTRY VemConfigIdeepromMarkups[] = {
    Header(IdeepromHeaderMarkups, V(1, 21, 0)),
    Make({"IMAGE", TEXT, I->Image, PATH, V(1, 21, 0), V_OPEN, V_OPEN, YES, nullptr, _CheckImage}),
    Make({"DOWNGRADE", BOOLEAN, &I->Downgrade, 0, V(1, 21, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"VERSION", HANDLER, I->Version, 0, V(1, 21, 0), V_OPEN, V_NONE, YES, nullptr, _GetIdeepromVersion}),
    Make({"END IDEEPROM", END, nullptr, 0, V(1, 21, 0), V_OPEN, V_NONE, NO, nullptr, _HandleCloseIdeepromSection}),
    End(),
};

VEM_MARKUP_ENTRY VemConfigDeviceMarkups[] = {
    Make({"DEVICENAME", TEXT, D->DeviceName, VEM_CONFIG_NAME_SIZE, V(1, 0, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"VENDOR", HANDLER, nullptr, 0, V(1, 0, 0), V_OPEN, V_OPEN, YES, nullptr, _GetVendorId}),
    Make({"DEVICE", HANDLER, nullptr, 0, V(1, 0, 0), V_OPEN, V_OPEN, YES, nullptr, _GetDeviceId}),
    Make({"SUBVENDOR", HANDLER, nullptr, 0, V(1, 0, 0), V_OPEN, V(1, 4, 0), YES, nullptr, _GetSubVendorId}),
    Make({"SUBDEVICE", HANDLER, nullptr, 0, V(1, 0, 0), V_OPEN, V(1, 4, 0), YES, nullptr, _GetSubDeviceId}),
    Make({"REVISION", HEX8, &D->Revision, 0, V(1, 0, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"REPLACES", HANDLER, nullptr, 0, V(1, 0, 0), V_OPEN, V_NONE, YES, IMAGES_EEP_NVM_OROM, _GetReplaces}),
    Make({"EEPID", HEX32, &D->ETrackId, 0, V(1, 0, 0), V_OPEN, V_NONE, YES, IMAGES_EEP_NVM, _GetEepid}),
    Make({"CIVD", HANDLER, &D->Civd, 0, V(1, 0, 0), V_OPEN, V_NONE, YES, IMAGE_OROM, _GetCivd}),
    Make({"PHY VERSION", HANDLER, nullptr, 0, V(1, 11, 0), V_OPEN, V_NONE, YES, "PHY IMAGE", _GetPhyVersion}),
    Make(Component("PXE", D->PxeVersion, V(1, 0, 0))),
    Make(Component("EFI", D->EfiVersion, V(1, 0, 0))),
    Make(Component("EFI_AARCH64", D->EfiAarch64Version, V(1, 0, 0))),
    Make(Component("ISCSI", D->IscsiVersion, V(1, 0, 0))),
    Make(Component("FCOE", D->FcoeVersion, V(1, 0, 0))),
    Make(Component("SMCLP", D->SmclpVersion, V(1, 0, 0))),
    Make(Component("OCD", D->OcdVersion, V(1, 0, 0))),
    Make(Component("EFI_FCOE", D->EfiFcoeVersion, V(1, 3, 0))),
    Make(Component("FCODE", D->FcodeVersion, V(1, 4, 0))),
    Make({"MODE", HANDLER, &D->Mode, 0, V(1, 14, 0), V_OPEN, V_NONE, NO, nullptr, _GetMode}),
    Make({"PBA", TEXT, D->Pba, VEM_CONFIG_NAME_SIZE, V(1, 14, 0), V_OPEN, V_NONE, NO, nullptr, _GetPba}),
    Make({"NVM IMAGE", TEXT, D->NvmImage, PATH, V(1, 0, 0), V_OPEN, V_NONE, YES, nullptr, _CheckImage}),
    Make({"EEP IMAGE", TEXT, D->EepImage, PATH, V(1, 0, 0), V_OPEN, V_NONE, YES, nullptr, _CheckImage}),
    Make({"OROM IMAGE", TEXT, D->OromImage, PATH, V(1, 0, 0), V_OPEN, V_NONE, YES, nullptr, _CheckImage}),
    Make({"NETLIST IMAGE", TEXT, D->NetlistImage, PATH, V(1, 16, 0), V_OPEN, V_NONE, YES, nullptr, _CheckImage}),
    Make({"PHY IMAGE", HANDLER, nullptr, 0, V(1, 7, 0), V_OPEN, V_NONE, YES, nullptr, _GetPhyImage}),
    Make({"RO IMAGE", TEXT, D->RoImage, PATH, V(1, 13, 0), V_OPEN, V_NONE, YES, nullptr, _CheckImage}),
    Make({"RO VERSION", HEX16, &D->RoVersion, 0, V(1, 13, 0), V_OPEN, V_NONE, YES, "RO IMAGE", nullptr}),
    Make({"NETLIST VERSION", HANDLER, &D->NetlistVersion, 0, V(1, 16, 0), V_OPEN, V_NONE, YES, "NETLIST IMAGE",
          _GetNetlistVersion}),
    // Read by its handler from the value text; the type number and its "given" flag are not text.
    Make({"NETLIST TYPE", HANDLER, &D->NetlistType, VEM_CONFIG_NETLIST_TYPE_SIZE, V(1, 0, 0), V_OPEN, V_NONE, YES,
          "NETLIST IMAGE", _GetNetlistType}),
    Make({"EEP SETTINGS", TEXT, D->EepSettings, PATH, V(1, 0, 0), V(1, 0, 0), V_NONE, YES, IMAGES_EEP_NVM,
          _CheckPathLength}),
    Make({"EEPROM MAP", TEXT, D->EepromMap, PATH, V(1, 2, 0), V_OPEN, V_NONE, YES, IMAGES_EEP_NVM, _CheckImage}),
    Make({"OROM DOWNGRADE", BOOLEAN, &D->OromDowngrade, 0, V(1, 0, 0), V_OPEN, V_NONE, YES, IMAGE_OROM, nullptr}),
    Make({"NETLIST DOWNGRADE", BOOLEAN, &D->NetlistDowngrade, 0, V(1, 16, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"PHY DOWNGRADE", BOOLEAN, &D->PhyDowngrade, 0, V(1, 11, 0), V_OPEN, V_NONE, YES, "PHY IMAGE;NVM IMAGE",
          nullptr}),
    Make({"EEPLAYOUT", HANDLER, &D->EepLayout, 0, V(1, 0, 0), V(1, 5, 0), V(1, 5, 0), YES, nullptr, _GetEepLayout}),
    Make({"RESET TYPE", HANDLER, &D->ResetType, 0, V(1, 0, 0), V_OPEN, V_NONE, YES, nullptr, _GetResetType}),
    Make({"SKIP OROM", BOOLEAN, &D->SkipOrom, 0, V(1, 5, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"SKIP NETLIST", BOOLEAN, &D->SkipNetlist, 0, V(1, 16, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"MINSREV", BOOLEAN, &D->MinSrev, 0, V(1, 18, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"IMAGE DOWNGRADE", BOOLEAN, &D->ImageDowngrade, 0, V(1, 6, 0), V_OPEN, V_NONE, YES, IMAGES_EEP_NVM, nullptr}),
    // Read by its handler from the value text: "MANUFACTURING DEFAULTS" is longer than the code.
    Make({"PRESERVATION", HANDLER, &D->Preservation, VEM_CONFIG_PRESERVATION_SIZE, V(1, 19, 0), V_OPEN, V_NONE, YES,
          nullptr, _GetPreservation}),
    Make({"SEE OEM FOR NVM UPDATE", BOOLEAN, &D->SeeOem, 0, V(1, 15, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"FEATURES", HANDLER, &D->Features, 0, V(1, 8, 0), V_OPEN, V_NONE, YES, nullptr, _GetFeatures}),
    Make({"BEGIN PHY", BEGIN, VemConfigPhyMarkups, 0, V(1, 12, 0), V_OPEN, V_NONE, NO, nullptr, _HandleOpenPhySection}),
    Make({"BEGIN IDEEPROM", BEGIN, VemConfigIdeepromMarkups, 0, V(1, 21, 0), V_OPEN, V_NONE, NO, nullptr,
          _HandleOpenIdeepromSection}),
    Make({"FORCE UPDATE", BOOLEAN, &D->ForceUpdate, 0, V(1, 17, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"CURRENT GFID", HANDLER, &D->CurrentGfid, 0, V(1, 20, 0), V_OPEN, V_NONE, YES, "NVM IMAGE", _GetGfid}),
    Make({"ORIGINAL GFID", HANDLER, &D->OriginalGfid, 0, V(1, 20, 0), V_OPEN, V_NONE, YES, "NVM IMAGE", _GetGfid}),
    Make({"SKIP PHY", BOOLEAN, &D->SkipPhy, 0, V(1, 22, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"GFID EXACT", BOOLEAN, &D->GfidExact, 0, V(1, 23, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"VERSION COMPARE", HANDLER, &D->VersionCompare, 0, V(1, 24, 0), V_OPEN, V_NONE, YES, nullptr,
          _GetVersionCompare}),
    Make(
        {"FUSES_REVOKE_SIGROT", BOOLEAN, &D->FusesRevokeSigRot, 0, V(1, 25, 0), V_OPEN, V_NONE, YES, nullptr, nullptr}),
    Make({"FUSES_REVOKE_OEMROT", TEXT, D->FusesRevokeOemRot, VEM_CONFIG_OEM_ROT_SIZE, V(1, 27, 0), V_OPEN, V_NONE, YES,
          nullptr, _GetKeyRevocationStructure}),
    Make({"END DEVICE", END, nullptr, 0, V(1, 0, 0), V_OPEN, V_NONE, NO, nullptr, _HandleCloseSection}),
    End(),
};
static_assert(sizeof(VemConfigDeviceMarkups) / sizeof(VemConfigDeviceMarkups[0]) == 56, "55 rows and the end row");

VEM_MARKUP_ENTRY VemConfigFileMarkups[] = {
    Make({"CURRENT FAMILY", HANDLER, nullptr, 0, V(1, 0, 0), V_OPEN, V_NONE, NO, nullptr, _GetCurrentFamily}),
    Make({"CONFIG VERSION", HANDLER, nullptr, 0, V(1, 2, 0), V_OPEN, V_NONE, YES, nullptr, _HandleConfigVersion}),
    Make({"CURRENT VERSION", HANDLER, nullptr, 0, V(1, 0, 0), V(1, 0, 0), V_OPEN, YES, nullptr, _HandleCurrentVersion}),
    Make({"BEGIN DEVICE", BEGIN, VemConfigDeviceMarkups, 0, V(1, 0, 0), V_OPEN, V_OPEN, NO, nullptr,
          _HandleOpenDeviceSection}),
    End(),
};
