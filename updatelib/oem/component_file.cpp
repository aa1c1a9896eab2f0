// The component file of an update package ("CP??????.xml" in the working folder): the
// package version the discovery report names, its value followed by its revision.
#include <cstdio>
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "textfiles/vem_markup.h"
#include "vem_oem.h"

namespace {

constexpr VEM_MARKUP_VERSION V_FROM = {1, 0, 0};
constexpr VEM_MARKUP_VERSION V_OPEN = VEM_MARKUP_VERSION_OPEN;
constexpr VEM_MARKUP_VERSION V_NONE = VEM_MARKUP_VERSION_NONE;

struct VEM_COMPONENT_FILE_STATE {
    char TypeOfChange[VEM_COMPONENT_TEXT_SIZE];
    char Revision[VEM_COMPONENT_TEXT_SIZE];
    char Value[VEM_COMPONENT_TEXT_SIZE];
};

VEM_COMPONENT_FILE_STATE gComponent;

constexpr VEM_MARKUP_ENTRY Row(uint32_t kind, const void* word, uint32_t type, void* value = nullptr,
                               uint32_t size = 0) {
    return VEM_MARKUP_ENTRY{kind, word, V_NONE,  V_NONE,  V_FROM,  V_OPEN, type, value,
                            size, 0,    nullptr, nullptr, nullptr, 0,      0};
}

constexpr VEM_MARKUP_ENTRY Key(const char* word, uint32_t type, void* value = nullptr, uint32_t size = 0) {
    return Row(VEM_MARKUP_KEYWORD, word, type, value, size);
}

constexpr VEM_MARKUP_ENTRY End() { return Row(VEM_MARKUP_END, nullptr, VEM_VALUE_END); }

VEM_MARKUP_ENTRY gVersionAttributes[] = {
    Key("type_of_change", VEM_VALUE_STRING, gComponent.TypeOfChange, VEM_COMPONENT_TEXT_SIZE),
    Key("revision", VEM_VALUE_STRING, gComponent.Revision, VEM_COMPONENT_TEXT_SIZE),
    Key("value", VEM_VALUE_STRING, gComponent.Value, VEM_COMPONENT_TEXT_SIZE),
    Key("/>", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gPackageContent[] = {
    Key("<version", VEM_VALUE_SECTION_BEGIN, gVersionAttributes),
    Key("</zqc_package>", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gPackageAttributes[] = {
    Key(">", VEM_VALUE_TAG_END),
    End(),
};

VEM_MARKUP_ENTRY gPackageOpener[] = {
    Key("<zqc_package", VEM_VALUE_SECTION_BEGIN, gPackageAttributes),
    End(),
};

VEM_MARKUP_ENTRY gComponentMarkups[] = {
    Row(VEM_MARKUP_REFERENCE, gPackageOpener, VEM_VALUE_SECTION_BEGIN, gPackageContent),
    End(),
};

}  // namespace

VEM_STATUS _VemReadComponentVersion(const char* path, char* buffer, uint32_t size) {
    if (path == nullptr || buffer == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemResetKeywordTable(gComponentMarkups);
    memset(&gComponent, 0, sizeof(gComponent));
    FILE* file = _VemOpenInputFile(path, "r", nullptr);
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open config file '%s'.\n", path);
        return VEM_COMPONENT_FILE_ERROR;
    }
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (_VemParseMarkupFile(file, gComponentMarkups, VEM_PARSE_XML_TAGS) != VEM_STATUS_SUCCESS) {
        status = VEM_COMPONENT_FILE_ERROR;
    }
    if (strlen(gComponent.Value) + strlen(gComponent.Revision) < size) {
        snprintf(buffer, size, "%s%s", gComponent.Value, gComponent.Revision);
    } else {
        status = VEM_STATUS_BAD_PARAMETER;
    }
    if (KorCloseFile(file) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close log file.\n");
        status = VEM_COMPONENT_FILE_ERROR;
    }
    return status;
}
