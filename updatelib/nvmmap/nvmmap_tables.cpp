// Keyword tables of the EEPROM map file and the handlers of its version keyword and section
// openings. PRESERVE and VERIFICATION EXCLUDED share their record sections; OVERWRITE has
// its own, whose lines carry values.
#include <cstring>

#include "log/vem_log.h"
#include "nvmmap_state.h"
#include "readers/vem_readers.h"

namespace {

constexpr VEM_MARKUP_VERSION VEM_NVMMAP_VERSION_1_0_0 = {1, 0, 0};
constexpr VEM_MARKUP_VERSION VEM_NVMMAP_VERSION_1_1_0 = {1, 1, 0};

VEM_STATUS _HandleMapVersion(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginPreserve(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginExclude(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginOverwrite(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginNvmRecords(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginVpd(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginTlv(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginVpdRead(char** text, uint32_t count, void* value);
VEM_STATUS _HandleBeginVpdWrite(char** text, uint32_t count, void* value);
VEM_STATUS _HandleEndVpdAccess(char** text, uint32_t count, void* value);

constexpr VEM_MARKUP_ENTRY _VemMapRow(uint32_t kind, const char* keyword, uint32_t valueType, void* value,
                                      VEM_MARKUP_HANDLER handler,
                                      VEM_MARKUP_VERSION supportedFrom = VEM_NVMMAP_VERSION_1_0_0,
                                      VEM_MARKUP_VERSION requiredTo = VEM_MARKUP_VERSION_NONE) {
    VEM_MARKUP_ENTRY row{};
    row.Kind = kind;
    row.Keyword = keyword;
    row.RequiredFrom = VEM_MARKUP_VERSION_NONE;
    row.RequiredTo = requiredTo;
    row.SupportedFrom = supportedFrom;
    row.SupportedTo = VEM_MARKUP_VERSION_OPEN;
    row.ValueType = valueType;
    row.Value = value;
    row.Handler = handler;
    return row;
}

constexpr VEM_MARKUP_ENTRY _VemBegin(const char* keyword, VEM_MARKUP_ENTRY* table, VEM_MARKUP_HANDLER handler,
                                     VEM_MARKUP_VERSION supportedFrom = VEM_NVMMAP_VERSION_1_0_0) {
    return _VemMapRow(VEM_MARKUP_KEYWORD, keyword, VEM_VALUE_SECTION_BEGIN, table, handler, supportedFrom);
}

constexpr VEM_MARKUP_ENTRY _VemEnd(const char* keyword, VEM_MARKUP_HANDLER handler = nullptr) {
    return _VemMapRow(VEM_MARKUP_KEYWORD, keyword, VEM_VALUE_SECTION_END, nullptr, handler);
}

constexpr VEM_MARKUP_ENTRY _VemRecords(VEM_MARKUP_HANDLER handler) {
    return _VemMapRow(VEM_MARKUP_ANY, nullptr, VEM_VALUE_HANDLER, nullptr, handler);
}

constexpr VEM_MARKUP_ENTRY _VemTableEnd() {
    VEM_MARKUP_ENTRY row{};
    row.Kind = VEM_MARKUP_END;
    row.ValueType = VEM_VALUE_END;
    return row;
}

// ---- PRESERVE and VERIFICATION EXCLUDED ---------------------------------------------------
VEM_MARKUP_ENTRY gVemPlaceDirect[] = {_VemRecords(_GetDirect), _VemEnd("END DIRECT"), _VemTableEnd()};
VEM_MARKUP_ENTRY gVemPlacePointer[] = {_VemRecords(_GetPointer), _VemEnd("END POINTER"), _VemTableEnd()};
VEM_MARKUP_ENTRY gVemPlaceDPointer[] = {_VemRecords(_GetDPointer), _VemEnd("END DOUBLE POINTER"), _VemTableEnd()};
VEM_MARKUP_ENTRY gVemPlaceVpdRead[] = {_VemRecords(_GetVpd), _VemEnd("END READ", _HandleEndVpdAccess), _VemTableEnd()};
VEM_MARKUP_ENTRY gVemPlaceVpdWrite[] = {_VemRecords(_GetVpd), _VemEnd("END WRITE", _HandleEndVpdAccess),
                                        _VemTableEnd()};
VEM_MARKUP_ENTRY gVemPlaceVpd[] = {
    _VemRecords(_GetVpd),
    _VemBegin("BEGIN READ", gVemPlaceVpdRead, _HandleBeginVpdRead),
    _VemBegin("BEGIN WRITE", gVemPlaceVpdWrite, _HandleBeginVpdWrite),
    _VemEnd("END VPD"),
    _VemTableEnd(),
};
VEM_MARKUP_ENTRY gVemPreserveTlv[] = {_VemRecords(_GetTlvPreserve), _VemEnd("END TLV"), _VemTableEnd()};

VEM_MARKUP_ENTRY gVemPreserveTable[] = {
    _VemBegin("BEGIN DIRECT", gVemPlaceDirect, _HandleBeginNvmRecords),
    _VemBegin("BEGIN POINTER", gVemPlacePointer, _HandleBeginNvmRecords),
    _VemBegin("BEGIN DOUBLE POINTER", gVemPlaceDPointer, _HandleBeginNvmRecords),
    _VemBegin("BEGIN VPD", gVemPlaceVpd, _HandleBeginVpd),
    _VemBegin("BEGIN TLV", gVemPreserveTlv, _HandleBeginTlv, VEM_NVMMAP_VERSION_1_1_0),
    _VemEnd("END PRESERVE"),
    _VemTableEnd(),
};

VEM_MARKUP_ENTRY gVemExcludeTable[] = {
    _VemBegin("BEGIN DIRECT", gVemPlaceDirect, _HandleBeginNvmRecords),
    _VemBegin("BEGIN POINTER", gVemPlacePointer, _HandleBeginNvmRecords),
    _VemBegin("BEGIN DOUBLE POINTER", gVemPlaceDPointer, _HandleBeginNvmRecords),
    _VemBegin("BEGIN VPD", gVemPlaceVpd, _HandleBeginVpd),
    _VemEnd("END VERIFICATION EXCLUDED"),
    _VemTableEnd(),
};

// ---- OVERWRITE ---------------------------------------------------------------------------------
VEM_MARKUP_ENTRY gVemValueDirect[] = {_VemRecords(_GetDirectValue), _VemEnd("END DIRECT"), _VemTableEnd()};
VEM_MARKUP_ENTRY gVemValuePointer[] = {_VemRecords(_GetPointerValue), _VemEnd("END POINTER"), _VemTableEnd()};
VEM_MARKUP_ENTRY gVemValueDPointer[] = {_VemRecords(_GetDPointerValue), _VemEnd("END DOUBLE POINTER"), _VemTableEnd()};
VEM_MARKUP_ENTRY gVemValueVpdRead[] = {_VemRecords(_GetVpdValue), _VemEnd("END READ", _HandleEndVpdAccess),
                                       _VemTableEnd()};
VEM_MARKUP_ENTRY gVemValueVpdWrite[] = {_VemRecords(_GetVpdValue), _VemEnd("END WRITE", _HandleEndVpdAccess),
                                        _VemTableEnd()};
VEM_MARKUP_ENTRY gVemValueVpd[] = {
    _VemRecords(_GetVpd),
    _VemBegin("BEGIN READ", gVemValueVpdRead, _HandleBeginVpdRead),
    _VemBegin("BEGIN WRITE", gVemValueVpdWrite, _HandleBeginVpdWrite),
    _VemEnd("END VPD"),
    _VemTableEnd(),
};
VEM_MARKUP_ENTRY gVemValueTlv[] = {_VemRecords(_GetTlvOverwrite), _VemEnd("END TLV"), _VemTableEnd()};

VEM_MARKUP_ENTRY gVemOverwriteTable[] = {
    _VemBegin("BEGIN DIRECT", gVemValueDirect, _HandleBeginNvmRecords),
    _VemBegin("BEGIN POINTER", gVemValuePointer, _HandleBeginNvmRecords),
    _VemBegin("BEGIN DOUBLE POINTER", gVemValueDPointer, _HandleBeginNvmRecords),
    _VemBegin("BEGIN VPD", gVemValueVpd, _HandleBeginVpd),
    _VemBegin("BEGIN TLV", gVemValueTlv, _HandleBeginTlv, VEM_NVMMAP_VERSION_1_1_0),
    _VemEnd("END OVERWRITE"),
    _VemTableEnd(),
};

// ---- Handlers --------------------------------------------------------------------------------
VEM_STATUS _HandleMapVersion(char** text, uint32_t, void*) {
    if (!_VemMarkupVersionPass(false, false)) {
        return VEM_STATUS_SUCCESS;
    }
    const char* value = text != nullptr ? *text : nullptr;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    if (value == nullptr || _VemParseVersionString(&value, &major, &minor, &build) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "EEPROM map file line %d: Incorrect format of 'EEPROM MAP FILE VERSION'.\n",
                      (int)_VemGetLineNumber());
        return VEM_NVMMAP_ERROR;
    }
    if (!(major == 1 && build == 0 && (minor == 0 || minor == 1))) {
        VemLogMessage(VEM_LOG_ERROR, "Unsupported EEPROM MAP version.\n");
        return VEM_NVMMAP_ERROR;
    }
    _VemSetMarkupFileVersion(major, minor, build);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemOpenTopSection(uint32_t id) {
    memset(&gVemNvmMapRecord, 0, sizeof(gVemNvmMapRecord));
    gVemNvmMapRecord.Id = id;
    gVemNvmMapVpdAccess = 0;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleBeginPreserve(char**, uint32_t, void*) { return _VemOpenTopSection(VEM_NVMMAP_ID_PRESERVE); }

VEM_STATUS _HandleBeginExclude(char**, uint32_t, void*) { return _VemOpenTopSection(VEM_NVMMAP_ID_EXCLUDE); }

VEM_STATUS _HandleBeginOverwrite(char**, uint32_t, void*) { return _VemOpenTopSection(VEM_NVMMAP_ID_OVERWRITE); }

VEM_STATUS _HandleBeginNvmRecords(char**, uint32_t, void*) {
    gVemNvmMapRecord.Type = VEM_NVMMAP_RECORD_NVM;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleBeginVpd(char**, uint32_t, void*) {
    gVemNvmMapRecord.Type = VEM_NVMMAP_RECORD_VPD;
    gVemNvmMapVpdAccess = VEM_VPD_READ_WRITE;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleBeginTlv(char**, uint32_t, void*) {
    gVemNvmMapRecord.Type = VEM_NVMMAP_RECORD_TLV;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleBeginVpdRead(char**, uint32_t, void*) {
    gVemNvmMapVpdAccess = VEM_VPD_READ;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleBeginVpdWrite(char**, uint32_t, void*) {
    gVemNvmMapVpdAccess = VEM_VPD_WRITE;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleEndVpdAccess(char**, uint32_t, void*) {
    gVemNvmMapVpdAccess = VEM_VPD_READ_WRITE;
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_MARKUP_ENTRY gVemNvmMapRootTable[] = {
    _VemMapRow(VEM_MARKUP_KEYWORD, "EEPROM MAP FILE VERSION", VEM_VALUE_HANDLER, nullptr, _HandleMapVersion,
               VEM_NVMMAP_VERSION_1_0_0, VEM_MARKUP_VERSION_OPEN),
    _VemBegin("BEGIN PRESERVE", gVemPreserveTable, _HandleBeginPreserve),
    _VemBegin("BEGIN VERIFICATION EXCLUDED", gVemExcludeTable, _HandleBeginExclude),
    _VemBegin("BEGIN OVERWRITE", gVemOverwriteTable, _HandleBeginOverwrite),
    _VemTableEnd(),
};
