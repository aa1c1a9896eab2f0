// The 40-gigabit family's port options: the QSFP+ link modes of the NVM's metadata, the
// current mode of its feature configuration, the link-mode table and the change of mode.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "log/orva_log.h"
#include "pim.h"
#include "families/selk/orva_selk.h"
#include "views/orva_table_printer.h"

namespace {

constexpr const char* ORVA_SELK_INVALID_MODE = "Invalid";
// Words relative to the metadata pointer.
constexpr uint32_t ORVA_SELK_SUPER_FEATURE_OFFSET = 1;
constexpr uint32_t ORVA_SELK_IMMEDIATE_FIELDS_OFFSET = 2;
constexpr uint32_t ORVA_SELK_FEATURE_COUNT = 4;
// Words of a super-feature and of an option.
constexpr uint32_t ORVA_SELK_SF_OPTION_COUNT = 3;
constexpr uint32_t ORVA_SELK_SF_OPTIONS_OFFSET = 5;
constexpr uint32_t ORVA_SELK_OPTION_NAME_OFFSET = 1;
// Mode values that name the same link mode.
constexpr uint16_t ORVA_SELK_EQUIVALENT_MODES[][2] = {{0x0103, 0x6403}, {0x0501, 0xF401}};
constexpr uint8_t ORVA_SELK_REVISION_WITHOUT_40G = 1;

// The limits of one parse: the flash size in words.
struct ORVA_SELK_PARSE {
    const ORVA_SELK_NVM* Nvm;
    uint32_t FlashWords;
};

ORVA_STATUS _OrvaSelkRead(const ORVA_SELK_PARSE& p, uint64_t index, uint16_t* value) {
    if (index > 0xFFFFFFFFull || p.Nvm->Ops->ReadWord(p.Nvm->Context, (uint32_t)index, value) != KOR_SUCCESS) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "_OrvaSelkReadNvmWord status");
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return ORVA_SUCCESS;
}

bool _OrvaSelkPointerUsable(const ORVA_SELK_PARSE& p, uint64_t pointer) {
    const bool usable = pointer != 0 && pointer < p.FlashWords && (pointer > 0xFFFF || (pointer & 0x7FFF) != 0x7FFF);
    if (!usable) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Invalid NVM pointer: %04llx\n", (unsigned long long)pointer);
    }
    return usable;
}
bool _OrvaSelkLengthUsable(const ORVA_SELK_PARSE& p, uint32_t length) { return length < p.FlashWords; }

// A failed usability check of the parse: its line in the tool's log, 4.
ORVA_STATUS _OrvaSelkUnusable(const char* what) {
    ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, what);
    return ORVA_INVALID_IMAGE;
}

ORVA_STATUS _OrvaSelkBeginParse(const ORVA_SELK_NVM* nvm, ORVA_SELK_PARSE* p) {
    if (nvm == nullptr || nvm->Ops == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t bytes = 0;
    const KOR_STATUS status = nvm->Ops->GetFlashSize(nvm->Context, &bytes);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorGetFlashSize - %s\n", KorGetStatusCodeDescription(status));
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    p->Nvm = nvm;
    p->FlashWords = bytes / 2;
    return ORVA_SUCCESS;
}

// Reads a pointer word and converts it; 4 when the result is not usable.
ORVA_STATUS _OrvaSelkReadPointer(const ORVA_SELK_PARSE& p, uint32_t word, const char* what, uint32_t* pointer) {
    uint16_t raw = 0;
    ORVA_STATUS status = _OrvaSelkRead(p, word, &raw);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    *pointer = _OrvaSelkConvertPointer(raw);
    return _OrvaSelkPointerUsable(p, *pointer) ? ORVA_SUCCESS : _OrvaSelkUnusable(what);
}

ORVA_STATUS _OrvaSelkReadLength(const ORVA_SELK_PARSE& p, uint64_t word, const char* what, uint16_t* length) {
    ORVA_STATUS status = _OrvaSelkRead(p, word, length);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    return _OrvaSelkLengthUsable(p, *length) ? ORVA_SUCCESS : _OrvaSelkUnusable(what);
}

// One option's name: L words of two characters (low byte first) at MP + offset + 1.
ORVA_STATUS _OrvaSelkReadName(const ORVA_SELK_PARSE& p, uint32_t metadata, uint16_t offset, ORVA_LINK_MODE* mode) {
    const uint64_t at = (uint64_t)metadata + offset;
    if (!_OrvaSelkPointerUsable(p, at)) {
        return _OrvaSelkUnusable("MetadataPointer + SuperFeatureOption.DescriptionPtr invalid");
    }
    uint16_t length = 0;
    ORVA_STATUS status = _OrvaSelkRead(p, at, &length);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    if ((at + length) * 2 >= (uint64_t)p.FlashWords * 2) {
        return _OrvaSelkUnusable("DescriptionEndOffset invalid");
    }
    auto* name = (char*)KOR_ALLOCATE(2u * length + 1);
    if (name == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "KorAllocateMemory status");
        return ORVA_NO_MEMORY;
    }
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t word = 0;
        status = _OrvaSelkRead(p, at + 1 + i, &word);
        if (status != ORVA_SUCCESS) {
            KOR_FREE(name);
            return status;
        }
        name[2 * i] = (char)(word & 0xFF);
        name[2 * i + 1] = (char)(word >> 8);
    }
    name[2u * length] = '\0';
    const size_t used = strlen(name);
    if (used > 0 && (uint8_t)name[used - 1] == 0xFF) {
        name[used - 1] = '\0';
    }
    mode->NameLength = length;
    mode->Name = name;
    return ORVA_SUCCESS;
}

bool _OrvaSelkIsTrailing(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// ---- The adapter's NVM --------------------------------------------------------------------------

KOR_STATUS _OrvaSelkReadNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value) {
    ORVA_TRACE_ENTRY();
    uint32_t size = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorGetEepromSize - %s\n", KorGetStatusCodeDescription(status));
        return status;
    }
    if (index < size) {
        status = KorReadEeprom16(handle, index, value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorReadEeprom16 - %s\n", KorGetStatusCodeDescription(status));
            return status;
        }
    } else {
        status = index < 0x80000000u ? KorReadFlash16(handle, 2 * index, value) : KOR_INVALID_PARAMETER;
        if (status != KOR_SUCCESS) {
            KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorReadFlash16 - %s\n", KorGetStatusCodeDescription(status));
            return status;
        }
    }
    KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "[%04x] = %04x\n", index, *value);
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _OrvaSelkAdapterFlashSize(void* context, uint32_t* bytes) {
    return KorGetFlashSize((KOR_ADAPTER_HANDLE)context, bytes);
}
KOR_STATUS _OrvaSelkAdapterReadWord(void* context, uint32_t index, uint16_t* value) {
    return _OrvaSelkReadNvmWord((KOR_ADAPTER_HANDLE)context, index, value);
}
KOR_STATUS _OrvaSelkAdapterAcquire(void* context) { return KorAcquireFlashOwnership((KOR_ADAPTER_HANDLE)context, 1); }
KOR_STATUS _OrvaSelkAdapterRelease(void* context) { return KorReleaseFlashOwnership((KOR_ADAPTER_HANDLE)context); }
KOR_STATUS _OrvaSelkAdapterWriteFeature(void* context, const void* record, uint16_t size, uint16_t count) {
    return KorWriteNvmFeatureConfig((KOR_ADAPTER_HANDLE)context, record, size, count);
}
KOR_STATUS _OrvaSelkAdapterChecksum(void* context) { return KorUpdateEepromChecksum((KOR_ADAPTER_HANDLE)context); }

}  // namespace

const ORVA_SELK_NVM_OPS OrvaSelkAdapterNvmOps = {
    _OrvaSelkAdapterFlashSize, _OrvaSelkAdapterReadWord,     _OrvaSelkAdapterAcquire,
    _OrvaSelkAdapterRelease,   _OrvaSelkAdapterWriteFeature, _OrvaSelkAdapterChecksum,
};

ORVA_SELK_NVM OrvaSelkAdapterNvm(KOR_ADAPTER_HANDLE handle) { return ORVA_SELK_NVM{&OrvaSelkAdapterNvmOps, handle}; }

// ---- Parse ----------------------------------------------------------------------------------------

uint32_t _OrvaSelkConvertPointer(uint16_t word) {
    if (word == 0xFFFF || word < 0x8000) {
        return word;
    }
    return (uint32_t)(word - 0x8000) * 2048;
}

ORVA_STATUS _OrvaSelkIsNvmStructureVersionValid(uint16_t version) {
    if (version <= ORVA_SELK_STRUCTURE_INVALID_MAX) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Invalid NVM structure version: %04x\n", version);
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "NvmStructureVersion invalid");
        return ORVA_INVALID_IMAGE;
    }
    if (version < ORVA_SELK_STRUCTURE_QSFP_MIN) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "NvmStructureVersion version");
        return ORVA_NVM_STRUCTURE_TOO_OLD;
    }
    return ORVA_SUCCESS;
}

void _OrvaSelkFreeLinkModes(ORVA_SELK_OPTIONS* options) {
    if (options == nullptr) {
        return;
    }
    for (uint32_t i = 0; options->Options != nullptr && i < options->OptionCount; ++i) {
        KOR_FREE(options->Options[i].Name);
    }
    KOR_FREE(options->Options);
    options->Options = nullptr;
    options->OptionCount = 0;
}

ORVA_STATUS _OrvaSelkParseMetadata(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options) {
    if (options == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    _OrvaSelkFreeLinkModes(options);
    ORVA_SELK_PARSE p = {};
    ORVA_STATUS status = _OrvaSelkBeginParse(nvm, &p);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    uint16_t version = 0;
    status = _OrvaSelkRead(p, ORVA_SELK_NVM_STRUCTURE_WORD, &version);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    status = _OrvaSelkIsNvmStructureVersionValid(version);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    uint32_t fcp = 0;
    uint32_t mp = 0;
    uint32_t ifp = 0;
    status = _OrvaSelkReadPointer(p, ORVA_SELK_FEATURE_CONFIG_POINTER, "FeatureConfigurationPointer invalid", &fcp);
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkReadPointer(p, ORVA_SELK_METADATA_POINTER, "MetadataPointer invalid", &mp);
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkReadPointer(p, ORVA_SELK_IMMEDIATE_FIELDS_POINTER, "ImmediateFieldsPointer invalid", &ifp);
    }
    if (status != ORVA_SUCCESS) {
        return status;
    }
    uint16_t length = 0;
    uint16_t sfo = 0;
    uint16_t ifo = 0;
    status = _OrvaSelkReadLength(p, fcp, "FeatureConfigurationLength invalid", &length);
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkRead(p, (uint64_t)mp + ORVA_SELK_SUPER_FEATURE_OFFSET, &sfo);
    }
    if (status == ORVA_SUCCESS && !_OrvaSelkPointerUsable(p, (uint64_t)mp + sfo)) {
        status = _OrvaSelkUnusable("MetadataPointer + SuperFeatureModuleOffset invalid");
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkRead(p, (uint64_t)mp + ORVA_SELK_IMMEDIATE_FIELDS_OFFSET, &ifo);
    }
    if (status == ORVA_SUCCESS && !_OrvaSelkPointerUsable(p, (uint64_t)mp + ifo)) {
        status = _OrvaSelkUnusable("MetadataPointer + ImmediateFieldsModuleOffset invalid");
    }
    uint16_t superFeatures = 0;
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkReadLength(p, (uint64_t)mp + ORVA_SELK_FEATURE_COUNT, "NumberOfFeatures invalid", &length);
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkReadLength(p, (uint64_t)mp + sfo, "NumberOfSuperFeatures invalid", &superFeatures);
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkReadLength(p, (uint64_t)mp + ifo, "ImmediateFieldsModuleLength invalid", &length);
    }
    if (status != ORVA_SUCCESS) {
        return status;
    }
    // The QSFP super-feature.
    uint64_t entry = 0;
    bool found = false;
    for (uint32_t i = 0; i < superFeatures && !found; ++i) {
        entry = (uint64_t)mp + sfo + 1 + (uint64_t)ORVA_SELK_SUPER_FEATURE_WORDS * i;
        uint16_t id = 0;
        status = _OrvaSelkRead(p, entry, &id);
        if (status != ORVA_SUCCESS) {
            return status;
        }
        found = id == ORVA_SELK_QSFP_FEATURE_ID;
    }
    if (!found) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "QsfpSuperFeatureEntryFound status");
        return ORVA_INVALID_IMAGE;
    }
    uint16_t count = 0;
    uint16_t oao = 0;
    // The option count is outside data too: it is held to the same limit as the other counts.
    status = _OrvaSelkReadLength(p, entry + ORVA_SELK_SF_OPTION_COUNT, "SuperFeature.NumberOfOptions invalid", &count);
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkRead(p, entry + ORVA_SELK_SF_OPTIONS_OFFSET, &oao);
    }
    if (status != ORVA_SUCCESS) {
        return status;
    }
    if (!_OrvaSelkPointerUsable(p, (uint64_t)mp + oao)) {
        return _OrvaSelkUnusable("MetadataPointer + SuperFeature.OptionsArrayPtr invalid");
    }
    if (count == 0) {
        return ORVA_SUCCESS;
    }
    auto* modes = (ORVA_LINK_MODE*)KOR_ALLOCATE(sizeof(ORVA_LINK_MODE) * count);
    if (modes == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "KorAllocateMemory status");
        return ORVA_NO_MEMORY;
    }
    memset(modes, 0, sizeof(ORVA_LINK_MODE) * count);
    options->Options = modes;
    options->OptionCount = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const uint64_t option = (uint64_t)mp + oao + (uint64_t)ORVA_SELK_OPTION_WORDS * j;
        uint16_t value = 0;
        uint16_t nameOffset = 0;
        status = _OrvaSelkRead(p, option, &value);
        if (status == ORVA_SUCCESS) {
            status = _OrvaSelkRead(p, option + ORVA_SELK_OPTION_NAME_OFFSET, &nameOffset);
        }
        if (status == ORVA_SUCCESS) {
            status = _OrvaSelkReadName(p, mp, nameOffset, &modes[j]);
        }
        if (status != ORVA_SUCCESS) {
            _OrvaSelkFreeLinkModes(options);
            return status;
        }
        modes[j].Value = value;
        options->OptionCount++;
    }
    return ORVA_SUCCESS;
}

void _OrvaSelkCleanOptionNames(ORVA_SELK_OPTIONS* options) {
    for (uint32_t i = 0; options != nullptr && options->Options != nullptr && i < options->OptionCount; ++i) {
        char* name = options->Options[i].Name;
        if (name == nullptr) {
            continue;
        }
        char* remark = strchr(name, '(');
        if (remark != nullptr) {
            *remark = '\0';
        }
        size_t length = strlen(name);
        while (length > 0 && _OrvaSelkIsTrailing(name[length - 1])) {
            name[--length] = '\0';
        }
    }
}

ORVA_STATUS _OrvaSelkParseFeatureConfiguration(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options) {
    if (options == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_SELK_PARSE p = {};
    ORVA_STATUS status = _OrvaSelkBeginParse(nvm, &p);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    uint32_t fcp = 0;
    status = _OrvaSelkReadPointer(p, ORVA_SELK_FEATURE_CONFIG_POINTER, "FeatureConfigurationPointer invalid", &fcp);
    uint16_t length = 0;
    if (status == ORVA_SUCCESS) {
        status = _OrvaSelkReadLength(p, fcp, "FeatureConfigurationLength invalid", &length);
    }
    if (status != ORVA_SUCCESS) {
        return status;
    }
    // The length word counts the words of the records that follow it (two a record), as the
    // module's readers and writers of this area and the firmware keep it: an odd last word is
    // no record.
    const uint32_t entries = length / 2u;
    for (uint32_t i = 0; i < entries; ++i) {
        uint16_t id = 0;
        uint16_t value = 0;
        status = _OrvaSelkRead(p, (uint64_t)fcp + 1 + 2ull * i, &id);
        if (status == ORVA_SUCCESS) {
            status = _OrvaSelkRead(p, (uint64_t)fcp + 2 + 2ull * i, &value);
        }
        if (status != ORVA_SUCCESS) {
            return status;
        }
        if (id == ORVA_SELK_QSFP_FEATURE_ID) {
            options->CurrentLinkMode = value;
            options->CurrentLinkModeIndex = (uint16_t)i;
            return ORVA_SUCCESS;
        }
    }
    return ORVA_INVALID_PARAMETER;
}

ORVA_STATUS _OrvaSelkParseNvm(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options) {
    ORVA_STATUS status = _OrvaSelkParseMetadata(nvm, options);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "_OrvaSelkParseMetadata status", status);
        _OrvaSelkFreeLinkModes(options);
        return status;
    }
    _OrvaSelkCleanOptionNames(options);
    status = _OrvaSelkParseFeatureConfiguration(nvm, options);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "_OrvaSelkParseFeatureConfiguration status", status);
        _OrvaSelkFreeLinkModes(options);
    }
    return status;
}

bool _OrvaSelkIsModeSupportedOnRevision(uint8_t revision, const char* name) {
    return !(revision == ORVA_SELK_REVISION_WITHOUT_40G && name != nullptr && strstr(name, "40") != nullptr);
}

const ORVA_LINK_MODE* _OrvaSelkFindCurrentLinkMode(const ORVA_SELK_OPTIONS* options) {
    if (options == nullptr || options->Options == nullptr) {
        return nullptr;
    }
    auto find = [options](uint16_t value) -> const ORVA_LINK_MODE* {
        for (uint32_t i = 0; i < options->OptionCount; ++i) {
            if (options->Options[i].Value == value) {
                return &options->Options[i];
            }
        }
        return nullptr;
    };
    const ORVA_LINK_MODE* mode = find(options->CurrentLinkMode);
    for (const auto& pair : ORVA_SELK_EQUIVALENT_MODES) {
        if (mode == nullptr && options->CurrentLinkMode == pair[0]) {
            mode = find(pair[1]);
        } else if (mode == nullptr && options->CurrentLinkMode == pair[1]) {
            mode = find(pair[0]);
        }
    }
    return mode;
}

namespace {

// The feature record the firmware takes: id, a reserved word, the value (little-endian).
void _OrvaSelkFeatureRecord(uint16_t value, uint8_t record[6]) {
    const uint16_t words[3] = {ORVA_SELK_QSFP_FEATURE_ID, 0, value};
    for (uint32_t i = 0; i < 3; ++i) {
        record[2 * i] = (uint8_t)(words[i] & 0xFF);
        record[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
}

const char* _OrvaSelkNameOf(const ORVA_SELK_OPTIONS* options) {
    const ORVA_LINK_MODE* mode = _OrvaSelkFindCurrentLinkMode(options);
    return mode != nullptr && mode->Name != nullptr ? mode->Name : ORVA_SELK_INVALID_MODE;
}

}  // namespace

ORVA_STATUS _OrvaSelkWriteLinkMode(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options, const char* name) {
    ORVA_TRACE_ENTRY();
    if (nvm == nullptr || nvm->Ops == nullptr || options == nullptr || name == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    const ORVA_LINK_MODE* mode = nullptr;
    for (uint32_t i = 0; options->Options != nullptr && i < options->OptionCount && mode == nullptr; ++i) {
        if (options->Options[i].Name != nullptr && PimCompareStringsNoCase(options->Options[i].Name, name) == 0) {
            mode = &options->Options[i];
        }
    }
    if (mode == nullptr) {
        return ORVA_OPTION_NOT_SUPPORTED;
    }
    if (mode->Value == options->CurrentLinkMode) {
        return ORVA_SAME_OPTION;
    }
    const ORVA_SELK_NVM_OPS& ops = *nvm->Ops;
    KOR_STATUS status = ops.AcquireWrite(nvm->Context);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorAcquireFlashOwnership - %s\n",
                      KorGetStatusCodeDescription(status));
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    printf("\nChanging the configuration...");
    fflush(stdout);
    KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Begin QSFP+ link mode change from %s to %s\n", _OrvaSelkNameOf(options),
                  mode->Name);
    KorDelayMilliseconds(ORVA_SELK_SET_DELAY_MS);
    KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Write the new feature configuration to Shadow RAM.\n");
    uint8_t record[6] = {};
    _OrvaSelkFeatureRecord(mode->Value, record);
    status = ops.WriteFeatureConfig(nvm->Context, record, sizeof record, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorWriteNvmFeatureConfig - %s\n",
                      KorGetStatusCodeDescription(status));
        ops.Release(nvm->Context);
        return ORVA_OPTION_NOT_SUPPORTED;
    }
    KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Update the Shadow RAM checksum (4 bytes)\n");
    status = ops.UpdateChecksum(nvm->Context);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorUpdateEepromChecksum - %s\n",
                      KorGetStatusCodeDescription(status));
        // The record is written but its checksum is not: put the old value back so that the
        // shadow RAM stays as it was, with a checksum that matches it.
        _OrvaSelkFeatureRecord(options->CurrentLinkMode, record);
        const KOR_STATUS restored = ops.WriteFeatureConfig(nvm->Context, record, sizeof record, 1);
        const KOR_STATUS summed = restored == KOR_SUCCESS ? ops.UpdateChecksum(nvm->Context) : restored;
        if (summed != KOR_SUCCESS) {
            KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: restoring the previous QSFP+ link mode - %s\n",
                          KorGetStatusCodeDescription(summed));
        }
        ops.Release(nvm->Context);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    status = ops.Release(nvm->Context);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: KorReleaseFlashOwnership - %s\n",
                      KorGetStatusCodeDescription(status));
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    options->CurrentLinkMode = mode->Value;
    printf("Done.\n");
    return ORVA_SUCCESS;
}

// ---- Family slots ---------------------------------------------------------------------------------

ORVA_STATUS _OrvaSelkParseAnvm(ORVA_DEVICE* device) {
    ORVA_TRACE_ENTRY();
    if (device == nullptr || device->PrimaryAdapter == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: Cannot access the device\n");
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    ORVA_SELK_OPTIONS* options = _OrvaSelkOptions(device);
    if (options == nullptr) {
        options = (ORVA_SELK_OPTIONS*)OrvaTakeDeviceOptions(device, ORVA_OPTIONS_SELK, sizeof(ORVA_SELK_OPTIONS));
        if (options == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "KorAllocateMemory status");
            return ORVA_NO_MEMORY;
        }
    }
    const ORVA_SELK_NVM nvm = OrvaSelkAdapterNvm(handle);
    return _OrvaSelkParseNvm(&nvm, options);
}

ORVA_STATUS _OrvaSelkIsOptionSupported(ORVA_DEVICE* device, const char* name) {
    if (device == nullptr || device->PrimaryAdapter == nullptr || name == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION location = {};
    ORVA_STATUS status = OrvaGetPciLocation(device, 0, &location);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "OrvaGetPciLocation status", status);
        return status;
    }
    KOR_DEVICE information = {};
    const KOR_STATUS read = KorGetDeviceInformation(location, &information);
    if (read != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "KorGetDeviceInformation error", read);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return _OrvaSelkIsModeSupportedOnRevision(information.Revision, name) ? ORVA_SUCCESS : ORVA_PORT_CONFIG_REFUSED;
}

const char* _OrvaSelkGetCurrentLinkModeString(ORVA_DEVICE* device) {
    ORVA_TRACE_ENTRY();
    const ORVA_SELK_OPTIONS* options = _OrvaSelkOptions(device);
    if (device == nullptr || device->PrimaryAdapter == nullptr || options == nullptr) {
        return ORVA_SELK_INVALID_MODE;
    }
    const char* name = _OrvaSelkNameOf(options);
    if (name != ORVA_SELK_INVALID_MODE && _OrvaSelkIsOptionSupported(device, name) == ORVA_PORT_CONFIG_REFUSED) {
        return ORVA_SELK_INVALID_MODE;
    }
    return name;
}

ORVA_STATUS _OrvaSelkGetOptions(ORVA_DEVICE* device) {
    const ORVA_STATUS status = _OrvaSelkParseAnvm(device);
    if (status == ORVA_SUCCESS) {
        snprintf(device->Description, sizeof device->Description, "%s", _OrvaSelkGetCurrentLinkModeString(device));
    }
    return status;
}

ORVA_STATUS _OrvaSelkPrintLinkModes(ORVA_DEVICE* device) {
    const ORVA_SELK_OPTIONS* options = _OrvaSelkOptions(device);
    if (options == nullptr) {
        return ORVA_PORT_CONFIG_REFUSED;
    }
    const char* current = _OrvaSelkGetCurrentLinkModeString(device);
    printf("Available Port Options:\n");
    printf("======================================\n");
    printf(" Active  Port                         \n");
    printf(" Option  Option (Gbps)                \n");
    printf("======== =============================\n");
    const ORVA_SELK_OPTIONS& o = *options;
    for (uint32_t i = 0; o.Options != nullptr && i < o.OptionCount; ++i) {
        const char* name = o.Options[i].Name != nullptr ? o.Options[i].Name : "";
        const ORVA_STATUS supported = _OrvaSelkIsOptionSupported(device, name);
        if (supported == ORVA_PORT_CONFIG_REFUSED) {
            continue;
        }
        if (supported != ORVA_SUCCESS) {
            return supported;
        }
        OrvaPrintTableToStdout("%8s %#29s\n", strcmp(name, current) == 0 ? "    X   " : " ", name);
    }
    return ORVA_SUCCESS;
}

void _OrvaSelkDisplaySupportedLinkModes(ORVA_DEVICE* device) {
    ORVA_TRACE_ENTRY();
    const ORVA_SELK_OPTIONS* options = _OrvaSelkOptions(device);
    if (options == nullptr) {
        return;
    }
    printf("\nAdapter supports QSFP+ Configuration modification.\n");
    printf("Current Configuration: %s\n\n", _OrvaSelkGetCurrentLinkModeString(device));
    printf("Supported Configurations: \n");
    const ORVA_SELK_OPTIONS& o = *options;
    for (uint32_t i = 0; o.Options != nullptr && i < o.OptionCount; ++i) {
        if (o.Options[i].Name != nullptr && _OrvaSelkIsOptionSupported(device, o.Options[i].Name) == ORVA_SUCCESS) {
            printf(" %s\n", o.Options[i].Name);
        }
    }
}

ORVA_STATUS _OrvaSelkSetPortOption(ORVA_DEVICE* device, const char* name) {
    ORVA_TRACE_ENTRY();
    ORVA_STATUS status = _OrvaSelkParseAnvm(device);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    status = _OrvaSelkIsOptionSupported(device, name);
    if (status == ORVA_SUCCESS) {
        const KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
        if (handle == nullptr) {
            KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Error: BrunGetAdapterHandle\n");
            return ORVA_ADAPTER_ACCESS_FAILED;
        }
        const ORVA_SELK_NVM nvm = OrvaSelkAdapterNvm(handle);
        status = _OrvaSelkWriteLinkMode(&nvm, _OrvaSelkOptions(device), name);
    }
    if (status == ORVA_PORT_CONFIG_REFUSED) {
        _OrvaSelkDisplaySupportedLinkModes(device);
    }
    return status;
}
