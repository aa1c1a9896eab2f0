// Feeds arbitrary bytes as a text file to the keyword-table engine in every parse mode,
// against small tables with versioned keywords, sections, a header and record lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "markup_rows.h"
#include "textfiles/vem_markup.h"

namespace {

using namespace markup_rows;

uint16_t gId, gFamily, gVendor;
uint32_t gFeature;
int32_t gCount;
uint8_t gFlag;
char gName[8];
char gImage[4];
char gRecord[16];

VEM_STATUS OnVersion(char** text, uint32_t, void*) {
    if (text == nullptr || *text == nullptr || !_VemMarkupVersionPass(false, false)) {
        return 0;
    }
    uint32_t major = 0, minor = 0, build = 0;
    const char* value = *text;
    if (_VemParseVersionString(&value, &major, &minor, &build) != 0) {
        return 27;
    }
    _VemSetMarkupFileVersion(major, minor, build);
    return 0;
}

VEM_STATUS OnRecord(char** text, uint32_t, void*) {
    // Handlers see a terminated text within the word buffer.
    size_t length = strnlen(*text, VEM_MARKUP_WORD_SIZE);
    if (length == VEM_MARKUP_WORD_SIZE) {
        __builtin_trap();
    }
    memcpy(gRecord, *text, length < sizeof(gRecord) - 1 ? length : sizeof(gRecord) - 1);
    return 0;
}

VEM_MARKUP_ENTRY gHeader[] = {
    Key("ID", VEM_VALUE_HEX16, &gId),
    Key("FAMILY", VEM_VALUE_HEX8, &gFamily),
    Key("\n", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gPhy[] = {
    Row(VEM_MARKUP_HEADER, nullptr, VEM_VALUE_SECTION_BEGIN, gHeader),
    Key("IMAGE", VEM_VALUE_STRING, gImage, sizeof(gImage)),
    Key("END PHY", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gDevice[] = {
    [] {
        VEM_MARKUP_ENTRY row = Key("VENDOR", VEM_VALUE_HEX16, &gVendor);
        row.RequiredTo = {2, 0, 0};
        return row;
    }(),
    Key("SUBVENDOR", VEM_VALUE_HEX16, &gVendor),
    Key("SUBDEVICE", VEM_VALUE_HEX16, &gVendor),
    [] {
        VEM_MARKUP_ENTRY row = Key("REPLACES", VEM_VALUE_STRING, gName, sizeof(gName));
        row.Requires = "IMAGE;NAME;VENDOR";
        return row;
    }(),
    [] {
        VEM_MARKUP_ENTRY row = Key("DEVICENAME", VEM_VALUE_STRING, gName, sizeof(gName));
        row.ValueRequired = 1;
        return row;
    }(),
    [] {
        VEM_MARKUP_ENTRY row = Key("FEATURE", VEM_VALUE_HEX32, &gFeature);
        row.SupportedFrom = {2, 0, 0};
        return row;
    }(),
    Key("COUNT", VEM_VALUE_DEC32, &gCount),
    Key("FLAG", VEM_VALUE_BOOLEAN, &gFlag),
    Key("SKIP", VEM_VALUE_IGNORE),
    Key("BEGIN PHY", VEM_VALUE_SECTION_BEGIN, gPhy),
    Key("END DEVICE", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gRecords[] = {
    Key("FLAG", VEM_VALUE_BOOLEAN, &gFlag),
    Row(VEM_MARKUP_ANY, nullptr, VEM_VALUE_HANDLER, nullptr, 0, OnRecord),
    Key("END PRESERVE", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gRoot[] = {
    [] {
        VEM_MARKUP_ENTRY row = Key("VERSION", VEM_VALUE_HANDLER, nullptr, 0, OnVersion);
        row.RequiredTo = VMAX;
        return row;
    }(),
    Key("BEGIN DEVICE", VEM_VALUE_SECTION_BEGIN, gDevice),
    Key("BEGIN PRESERVE", VEM_VALUE_SECTION_BEGIN, gRecords),
    End(),
};

// Element and tag tables of the XML readers.
VEM_MARKUP_ENTRY gXmlDevice[] = {
    Key("<venid", VEM_VALUE_HEX16, &gVendor),
    Key("<count", VEM_VALUE_DEC32, &gCount),
    Key("<name", VEM_VALUE_STRING, gName, sizeof(gName)),
    Key("</device>", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gXmlRoot[] = {
    Key("<device>", VEM_VALUE_SECTION_BEGIN, gXmlDevice),
    End(),
};

VEM_MARKUP_ENTRY gTagAttributes[] = {
    Key("id", VEM_VALUE_STRING, gImage, sizeof(gImage)),
    Key(">", VEM_VALUE_TAG_END),
    End(),
};

VEM_MARKUP_ENTRY gTagOpener[] = {
    Key("<c", VEM_VALUE_SECTION_BEGIN, gTagAttributes),
    End(),
};

VEM_MARKUP_ENTRY gTagContent[] = {
    Key("<n", VEM_VALUE_SECTION_BEGIN, gTagAttributes),
    Key("</c>", VEM_VALUE_SECTION_END),
    End(),
};

VEM_MARKUP_ENTRY gTagRoot[] = {
    Row(VEM_MARKUP_REFERENCE, gTagOpener, VEM_VALUE_SECTION_BEGIN, gTagContent),
    End(),
};

void ParseAll(const uint8_t* data, size_t size, VEM_MARKUP_ENTRY* root, uint32_t mode, bool versionPass) {
    // fmemopen refuses an empty buffer; the empty file stands in for an empty input.
    FILE* file = size != 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fopen("/dev/null", "rb");
    if (file == nullptr) {
        return;
    }
    _VemSetMarkupFileVersion(0, 0, 0);
    _VemResetKeywordTable(root);
    VEM_STATUS status = 0;
    if (versionPass) {
        _VemMarkupVersionPass(true, true);
        status = _VemParseMarkupFile(file, root, mode);
        _VemMarkupVersionPass(true, false);
        rewind(file);
        _VemResetKeywordTable(root);
    }
    if (status == 0) {
        _VemParseMarkupFile(file, root, mode);
    }
    fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The user log goes nowhere; the engine still formats every message.
    VemCloseLogFile();
    ParseAll(data, size, gRoot, VEM_PARSE_CONFIG, true);
    ParseAll(data, size, gRoot, VEM_PARSE_MESSAGES, false);
    ParseAll(data, size, gRoot, VEM_PARSE_NVM_MAP, true);
    ParseAll(data, size, gXmlRoot, VEM_PARSE_XML, false);
    ParseAll(data, size, gTagRoot, VEM_PARSE_XML_TAGS, false);
    return 0;
}
