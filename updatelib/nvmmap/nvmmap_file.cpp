// Reading the EEPROM map file (a version pass, then the real parse in record-line mode), and
// freeing and tracing its record list.
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "nvmmap_state.h"
#include "readers/vem_readers.h"

namespace {

void _VemEmptyNvmMapWorkingList() {
    _VemFreeNvmMapList(&gVemNvmMapList);
    memset(&gVemNvmMapRecord, 0, sizeof(gVemNvmMapRecord));
    gVemNvmMapVpdAccess = 0;
}

// The first pass: only the version is taken; the records it added are dropped. 0 or 12.
VEM_STATUS _VemGetNvmMapVersion(FILE* file, VEM_MARKUP_ENTRY* root) {
    _VemMarkupVersionPass(true, true);
    _VemSetMarkupFileVersion(0, 0, 0);
    VEM_STATUS status = _VemParseMarkupFile(file, root, VEM_PARSE_NVM_MAP);
    _VemMarkupVersionPass(true, false);
    if (status == 0) {
        uint32_t major = 0;
        uint32_t minor = 0;
        uint32_t build = 0;
        _VemGetMarkupFileVersion(&major, &minor, &build);
        if (major == 0 && minor == 0 && build == 0) {
            VemLogMessage(VEM_LOG_ERROR, "Cannot find markup 'EEPROM MAP FILE VERSION' with correct format.\n");
            status = VEM_NVMMAP_ERROR;
        }
    }
    _VemResetKeywordTable(root);
    _VemEmptyNvmMapWorkingList();
    if (status == 0 && fseek(file, 0, SEEK_SET) != 0) {
        VEM_TRACE_FAILURE("fseek error - failed to read config file", VEM_NVMMAP_ERROR);
        status = VEM_NVMMAP_ERROR;
    }
    if (status != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Cannot parse EEPROM VERSION parameter due to the mistakes in EEPROM map file.\n");
        return VEM_NVMMAP_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

const char* _VemNvmMapIdName(uint32_t id) {
    switch (id) {
    case VEM_NVMMAP_ID_NONE: return "VEM_NVMMAP_ID_NONE";
    case VEM_NVMMAP_ID_PRESERVE: return "VEM_NVMMAP_ID_PRESERVE";
    case VEM_NVMMAP_ID_EXCLUDE: return "VEM_NVMMAP_ID_EXCLUDE";
    case VEM_NVMMAP_ID_OVERWRITE: return "VEM_NVMMAP_ID_OVERWRITE";
    default: return "Unknown";
    }
}

const char* _VemNvmMapTypeName(uint32_t type) {
    switch (type) {
    case VEM_NVMMAP_RECORD_NVM: return "VEM_NVMMAP_RECORD_NVM";
    case VEM_NVMMAP_RECORD_VPD: return "VEM_NVMMAP_RECORD_VPD";
    case VEM_NVMMAP_RECORD_TLV: return "VEM_NVMMAP_RECORD_TLV";
    default: return "Unknown";
    }
}

const char* _VemVpdAccessName(uint32_t access) {
    switch (access) {
    case VEM_VPD_WRITE: return "VEM_VPD_WRITE";
    case VEM_VPD_READ_WRITE: return "VEM_VPD_READ_WRITE";
    case VEM_VPD_READ: return "VEM_VPD_READ";
    default: return "Unknown";
    }
}

void _VemTraceNvmMapRecord(const VEM_NVMMAP_RECORD* record) {
    VemDebugTrace("\t%s: \t\t%s [%d]\n", "Id", _VemNvmMapIdName(record->Id), (int)record->Id);
    VemDebugTrace("\t%s: \t\t%s [%d]\n", "Type", _VemNvmMapTypeName(record->Type), (int)record->Type);
    switch (record->Type) {
    case VEM_NVMMAP_RECORD_NVM: {
        const VEM_NVM_LOCATION& location = record->Nvm;
        VemDebugTrace("\tLocation\n");
        VemDebugTrace("\tOffset: \t%d, 0x%X, 0x%X, 0x%X\n", (int)location.Type, location.Offset1, location.Offset2,
                      location.Offset3);
        VemDebugTrace("\tMask: \t\t0x%X\n", location.Mask);
        VemDebugTrace("\tSize: \t\t%d\n", (int)location.Size);
        VemDebugTrace("\tValue: \t\t0x%X\n", location.WriteValue);
        VemDebugTrace("\tId: \t\t%d\n", (int)location.Id);
        VemDebugTrace("\tAttribute: \t0x%X\n", location.Attribute);
        VemDebugTrace("\tPreserveFunction: \t%p\n", (void*)location.PreserveFunction);
        break;
    }
    case VEM_NVMMAP_RECORD_VPD:
        VemDebugTrace("\t%s\n", _VemVpdAccessName(record->Vpd.Access));
        VemDebugTrace("\tKey: \t\t'%c%c'\n", record->Vpd.Keyword[0], record->Vpd.Keyword[1]);
        VemDebugTrace("\tValue: \t\t'%s'\n", record->Vpd.Text != nullptr ? record->Vpd.Text : "");
        break;
    case VEM_NVMMAP_RECORD_TLV: {
        VemDebugTrace("\tOffset: \t0x%04X\n", record->Tlv.Offset);
        VemDebugTrace("\tLength: \t%d\n", (int)record->Tlv.Count);
        VemDebugTrace("\tValue:  \t");
        uint32_t count = record->Tlv.Count <= VEM_NVMMAP_TLV_MAX_VALUES ? record->Tlv.Count : 0;
        for (uint32_t i = 0; i < count; i++) {
            VemDebugTrace("0x%04X ", record->Tlv.Values[i]);
        }
        VemDebugTrace("\n");
        break;
    }
    default: break;
    }
}

}  // namespace

void _VemFreeNvmMapList(VEM_LIST* list) {
    if (list == nullptr) {
        return;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        _VemFreeNvmMapRecordData(static_cast<VEM_NVMMAP_RECORD*>(VemListGetItemData(item)));
    }
    VemListRemoveAllItems(list);
}

void _VemTraceNvmMapList(const VEM_LIST* list) {
    if (list == nullptr) {
        return;
    }
    int index = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item), index++) {
        const auto* record = static_cast<const VEM_NVMMAP_RECORD*>(VemListGetItemData(item));
        if (record == nullptr) {
            VemDebugTrace("List contains NULL data [%p]\n", (void*)item);
            continue;
        }
        VemDebugTrace("-> %d\n", index);
        _VemTraceNvmMapRecord(record);
    }
}

VEM_STATUS _VemReadNvmMapFile(const char* path, VEM_LIST* list) {
    _VemEmptyNvmMapWorkingList();
    FILE* file = path != nullptr ? _VemOpenInputFile(path, "r", nullptr) : nullptr;
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open NVM map file '%s'.\n", path != nullptr ? path : "");
        return VEM_NVMMAP_ERROR;
    }
    VEM_MARKUP_ENTRY* root = gVemNvmMapRootTable;
    _VemResetKeywordTable(root);
    VEM_STATUS status = _VemGetNvmMapVersion(file, root);
    if (status == 0) {
        status = _VemParseMarkupFile(file, root, VEM_PARSE_NVM_MAP);
        if (status != 0) {
            VEM_TRACE_FAILURE("_VemParseMarkupFile error", status);
            status = status == VEM_STATUS_NO_MEMORY ? VEM_STATUS_NO_MEMORY : VEM_NVMMAP_ERROR;
        }
        _VemTraceNvmMapList(&gVemNvmMapList);
        if (list != nullptr) {
            VemListAppendList(list, &gVemNvmMapList);
        }
    }
    _VemEmptyNvmMapWorkingList();
    if (KorCloseFile(file) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close log file.\n");
        status = VEM_NVMMAP_ERROR;
    }
    return status;
}
