// The debug trace of the device records read from a configuration file.
#include <cstring>

#include "config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"

namespace {

// A list of 16-bit ids as " %X" each, bounded by the line buffer.
void TraceIds(const char* label, const uint16_t* ids, uint32_t count) {
    char line[VEM_CONFIG_MAX_IDS * 6 + 32];
    KorStringCopySafe(line, sizeof(line), label, strlen(label) + 1);
    for (uint32_t i = 0; i < count && i < VEM_CONFIG_MAX_IDS; i++) {
        char id[8];
        KorPrintStringFormattedSafe(id, sizeof(id), " %X", ids[i]);
        KorStringConcatenateSafe(line, sizeof(line), id, strlen(id));
    }
    VemDebugTrace("%s\n", line);
}

void TraceVersion(const char* label, const uint8_t version[4]) {
    VemDebugTrace("\t%-17s%d.%d.%d\n", label, version[0], version[1], version[2]);
}

void TracePhy(const char* label, uint32_t index, const VEM_CONFIG_PHY& phy) {
    VemDebugTrace("\t%-17s%d\n", label, (int)index);
    VemDebugTrace("\t  Id:            0x%X\n", phy.Id);
    VemDebugTrace("\t  Family:        0x%X\n", phy.Family);
    VemDebugTrace("\t  Image:         %s\n", phy.Image);
    VemDebugTrace("\t  Utility Image: %s\n", phy.UtilityImage);
    VemDebugTrace("\t  Downgrade:     %d\n", phy.Downgrade);
    VemDebugTrace("\t  Version:       %d.%d.%d.%d.%d\n", (int)phy.Version[0], (int)phy.Version[1], (int)phy.Version[2],
                  (int)phy.Version[3], (int)phy.Version[4]);
}

void TraceDevice(uint32_t index, const VEM_CONFIG_DEVICE& d) {
    VemDebugTrace("[%d]: %s\n", (int)index, d.DeviceName);
    TraceIds("\tVendor:", d.VendorIds, d.VendorCount);
    TraceIds("\tDevice:", d.DeviceIds, d.DeviceCount);
    TraceIds("\tSubVendor:", d.SubVendorIds, d.SubVendorCount);
    TraceIds("\tSubDevice:", d.SubDeviceIds, d.SubDeviceCount);
    VemDebugTrace("\tRevision:        0x%X\n", d.Revision);
    VemDebugTrace("\tLocation:        %d:%d:%d:%d slot %d\n", (int)d.Segment, (int)d.BusNumber, (int)d.DeviceNumber,
                  (int)d.FunctionNumber, (int)d.SlotNumber);
    VemDebugTrace("\tMacAddress:      %02X%02X%02X%02X%02X%02X\n", d.MacAddress[0], d.MacAddress[1], d.MacAddress[2],
                  d.MacAddress[3], d.MacAddress[4], d.MacAddress[5]);
    VemDebugTrace("\tCIVD:            %d.%d.%d [0x%X]\n", (int)(d.Civd >> 24), (int)((d.Civd >> 8) & 0xFFFF),
                  (int)(d.Civd & 0xFF), d.Civd);
    TraceVersion("Family:", d.CurrentFamily);
    TraceVersion("PXE:", d.PxeVersion);
    TraceVersion("EFI:", d.EfiVersion);
    TraceVersion("EFI AArch64:", d.EfiAarch64Version);
    TraceVersion("iSCSI:", d.IscsiVersion);
    TraceVersion("FCoE:", d.FcoeVersion);
    TraceVersion("SMCLP:", d.SmclpVersion);
    TraceVersion("OCD:", d.OcdVersion);
    TraceVersion("EFI FCoE:", d.EfiFcoeVersion);
    TraceVersion("FCode:", d.FcodeVersion);
    VemDebugTrace("\tNVM image:       %s\n", d.NvmImage);
    VemDebugTrace("\tEEPROM image:    %s\n", d.EepImage);
    VemDebugTrace("\tOROM image:      %s\n", d.OromImage);
    VemDebugTrace("\tNetlist image:   %s\n", d.NetlistImage);
    VemDebugTrace("\tRO image:        %s\n", d.RoImage);
    VemDebugTrace("\tEEP settings:    %s\n", d.EepSettings);
    VemDebugTrace("\tNVM map:         %s\n", d.EepromMap);
    VemDebugTrace("\tPBA:             %s\n", d.Pba);
    VemDebugTrace("\tMode:            0x%X\n", d.Mode);
    VemDebugTrace("\tETrackId:        %08X\n", d.ETrackId);
    char replaces[VEM_CONFIG_MAX_REPLACES * 12 + 32] = "\tETrackIdReplace: ";
    for (uint32_t i = 0; i < d.ETrackIdReplaceCount && i < VEM_CONFIG_MAX_REPLACES; i++) {
        char id[16];
        KorPrintStringFormattedSafe(id, sizeof(id), "0x%X ", d.ETrackIdReplace[i]);
        KorStringConcatenateSafe(replaces, sizeof(replaces), id, strlen(id));
    }
    VemDebugTrace("%s\n", replaces);
    uint32_t phyIndex = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&d.PhyList); item != nullptr; item = VemListGetNextItem(item)) {
        TracePhy("PHY:", phyIndex++, *(const VEM_CONFIG_PHY*)VemListGetItemData(item));
    }
    uint32_t idIndex = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&d.IdEepromList); item != nullptr; item = VemListGetNextItem(item)) {
        TracePhy("ID EEPROM:", idIndex++, *(const VEM_CONFIG_PHY*)VemListGetItemData(item));
    }
    VemDebugTrace("\tImage downgrade: %d\n", d.ImageDowngrade);
    VemDebugTrace("\tOROM downgrade:  %d\n", d.OromDowngrade);
    VemDebugTrace("\tNetlist downgrade: %d\n", d.NetlistDowngrade);
    VemDebugTrace("\tPHY downgrade:   %d\n", d.PhyDowngrade);
    VemDebugTrace("\tSkip OROM:       %d\n", d.SkipOrom);
    VemDebugTrace("\tSkip netlist:    %d\n", d.SkipNetlist);
    VemDebugTrace("\tSkip PHY:        %d\n", d.SkipPhy);
    VemDebugTrace("\tReset type:      0x%X\n", d.ResetType);
    VemDebugTrace("\tDevice features: 0x%X\n", d.Features);
    VemDebugTrace("\tNVM action:      %d\n", (int)d.NvmAction);
    VemDebugTrace("\tEEPROM action:   %d\n", (int)d.EepAction);
    VemDebugTrace("\tOROM action:     %d\n", (int)d.OromAction);
    VemDebugTrace("\tPHY action:      %d\n", (int)d.PhyAction);
}

}  // namespace

void _VemTraceConfigDeviceList(const VEM_LIST* list) {
    if (list == nullptr) {
        return;
    }
    uint32_t index = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_CONFIG_DEVICE* device = (const VEM_CONFIG_DEVICE*)VemListGetItemData(item);
        if (device != nullptr) {
            TraceDevice(index, *device);
        }
        index++;
    }
}
