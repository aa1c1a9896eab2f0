// Handlers of the PHY records: PHY sections, the PHY IMAGE and PHY VERSION keywords of the
// device section, and ID EEPROM sections.
#include <cstring>

#include "config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "pim.h"
#include "readers/vem_readers.h"

namespace {

const char* const BLANKS = " \t";
constexpr uint32_t SHORT_PHY_VERSION_PARTS = 3;
constexpr uint32_t PHY_VERSION_PART_MAX = 255;

const char* Text(char** text) { return text != nullptr && *text != nullptr ? *text : ""; }

// Splits the value into at most `most` blank-separated words (views into the text); the
// count of words found, or most + 1 when there are more.
uint32_t SplitWords(const char* text, const char** words, size_t* lengths, uint32_t most) {
    uint32_t count = 0;
    const char* cursor = text;
    for (;;) {
        cursor += strspn(cursor, BLANKS);
        if (*cursor == '\0') {
            return count;
        }
        if (count == most) {
            return most + 1;
        }
        words[count] = cursor;
        lengths[count] = strcspn(cursor, BLANKS);
        cursor += lengths[count];
        count++;
    }
}

// A PHY version of five or three decimal parts joined by '.', each at most 255; a three-part
// version leaves the last two parts 0.
bool ParsePhyVersion(const char* text, size_t length, uint32_t version[VEM_CONFIG_PHY_VERSION_PARTS]) {
    uint32_t parts[VEM_CONFIG_PHY_VERSION_PARTS] = {};
    uint32_t count = 0;
    size_t position = 0;
    while (position < length) {
        if (count == VEM_CONFIG_PHY_VERSION_PARTS) {
            return false;
        }
        size_t digits = 0;
        uint32_t value = 0;
        while (position < length && text[position] >= '0' && text[position] <= '9') {
            value = value * 10 + (uint32_t)(text[position] - '0');
            if (++digits > 3 || value > PHY_VERSION_PART_MAX) {
                return false;
            }
            position++;
        }
        if (digits == 0) {
            return false;
        }
        parts[count++] = value;
        if (position < length) {
            if (text[position] != '.' || position + 1 == length) {
                return false;
            }
            position++;
        }
    }
    if (count != VEM_CONFIG_PHY_VERSION_PARTS && count != SHORT_PHY_VERSION_PARTS) {
        return false;
    }
    memcpy(version, parts, sizeof(parts));
    return true;
}

// The first PHY record of the open device whose image text equals the name.
VEM_CONFIG_PHY* FindPhyByImage(const char* name, size_t length) {
    for (VEM_LIST_ITEM* item = VemListGetHead(&gVemConfigReader.Device.PhyList); item != nullptr;
         item = VemListGetNextItem(item)) {
        VEM_CONFIG_PHY* phy = (VEM_CONFIG_PHY*)VemListGetItemData(item);
        if (strlen(phy->Image) == length && strncmp(phy->Image, name, length) == 0) {
            return phy;
        }
    }
    return nullptr;
}

// A PHY record named by a device-section keyword: any id, any family unless given.
VEM_CONFIG_PHY NewPhy(const char* name, size_t length) {
    VEM_CONFIG_PHY phy = {};
    phy.Id = VEM_CONFIG_ANY_PHY_ID;
    phy.Family = VEM_CONFIG_ANY_PHY_FAMILY;
    memcpy(phy.Image, name, length);
    phy.Image[length] = '\0';
    return phy;
}

VEM_STATUS AppendRecord(VEM_LIST* list, const VEM_CONFIG_PHY& record) {
    VEM_STATUS status = VemListAddItemData(list, &record, sizeof(record));
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemListAddItemData error", VEM_MARKUP_BAD_VALUE);
        return VEM_MARKUP_BAD_VALUE;
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _HandleOpenPhySection(char**, uint32_t, void*) {
    VEM_CONFIG_PHY& phy = gVemConfigReader.Phy;
    memset(&phy, 0, sizeof(phy));
    phy.Id = VEM_CONFIG_ANY_PHY_ID;
    phy.Family = VEM_CONFIG_ANY_PHY_FAMILY;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetPhySectionVersion(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!ParsePhyVersion(value, strlen(value), gVemConfigReader.Phy.Version)) {
        _VemConfigLineError("Incorrect format of PHY version value.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleClosePhySection(char**, uint32_t, void*) {
    VEM_CONFIG_PHY& phy = gVemConfigReader.Phy;
    if (phy.Image[0] == '\0') {
        _VemConfigLineError("IMAGE is not defined in PHY section.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    phy.ImageGiven = 1;
    // Said once, in the real parse, not again for the version pass.
    if (phy.UtilityImage[0] == '\0' && !_VemMarkupVersionPass(false, false)) {
        VemLogMessage(VEM_LOG_INFO, "Config file line %d: UTILITY is not defined in PHY section.\n",
                      (int)_VemGetLineNumber());
    }
    return AppendRecord(&gVemConfigReader.Device.PhyList, phy);
}

VEM_STATUS _GetPhyImage(char** text, uint32_t, void*) {
    const char* value = Text(text);
    const char* words[2] = {};
    size_t lengths[2] = {};
    uint32_t count = SplitWords(value, words, lengths, 2);
    if (count == 0) {
        return VEM_STATUS_SUCCESS;  // the engine reports the missing value
    }
    int64_t family = -1;
    bool good = count <= 2 && lengths[0] < VEM_CONFIG_PATH_SIZE;
    if (good && count == 2) {
        char word[16] = "";
        good = lengths[1] < sizeof(word);
        if (good) {
            memcpy(word, words[1], lengths[1]);
            good = PimIsHexString(word) && _VemConvertStringToInt64(word, 16, 0, UINT16_MAX, &family) == 0;
        }
    }
    if (!good) {
        VEM_TRACE_FAILURE("KorScanFormattedString error", VEM_MARKUP_BAD_VALUE);
        _VemConfigLineError("PHY IMAGE value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    char name[VEM_CONFIG_PATH_SIZE];
    memcpy(name, words[0], lengths[0]);
    name[lengths[0]] = '\0';
    VEM_STATUS status = _VemConfigCheckImagePath(name, true);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    VEM_CONFIG_PHY* existing = FindPhyByImage(name, lengths[0]);
    if (existing != nullptr) {
        existing->ImageGiven = 1;
        if (family >= 0) {
            existing->Family = (uint16_t)family;
        }
        return VEM_STATUS_SUCCESS;
    }
    VEM_CONFIG_PHY phy = NewPhy(name, lengths[0]);
    if (family >= 0) {
        phy.Family = (uint16_t)family;
    }
    phy.ImageGiven = 1;
    return AppendRecord(&gVemConfigReader.Device.PhyList, phy);
}

VEM_STATUS _GetPhyVersion(char** text, uint32_t, void*) {
    const char* value = Text(text);
    const char* words[2] = {};
    size_t lengths[2] = {};
    uint32_t count = SplitWords(value, words, lengths, 2);
    if (count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    uint32_t version[VEM_CONFIG_PHY_VERSION_PARTS] = {};
    if (count != 2 || !ParsePhyVersion(words[0], lengths[0], version)) {
        _VemConfigLineError("Incorrect format of PHY version value.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    if (lengths[1] >= VEM_CONFIG_PATH_SIZE) {
        _VemConfigLineError("File name is too long: '%.*s'\n", (int)lengths[1], words[1]);
        return VEM_CONFIG_FILE_ERROR;
    }
    VEM_CONFIG_PHY* existing = FindPhyByImage(words[1], lengths[1]);
    if (existing != nullptr) {
        memcpy(existing->Version, version, sizeof(version));
        return VEM_STATUS_SUCCESS;
    }
    VEM_CONFIG_PHY phy = NewPhy(words[1], lengths[1]);
    memcpy(phy.Version, version, sizeof(version));
    return AppendRecord(&gVemConfigReader.Device.PhyList, phy);
}

VEM_STATUS _HandleOpenIdeepromSection(char**, uint32_t, void*) {
    memset(&gVemConfigReader.IdEeprom, 0, sizeof(gVemConfigReader.IdEeprom));
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetIdeepromVersion(char** text, uint32_t, void*) {
    const char* value = Text(text);
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    static const int64_t MAXIMUM[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    int64_t parts[4] = {};
    if (!_VemConfigParseIntegerList(value, 4, MAXIMUM, parts)) {
        _VemConfigLineError("ID EEPROM VERSION value incorrect.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    for (uint32_t i = 0; i < 4; i++) {
        gVemConfigReader.IdEeprom.Version[i] = (uint32_t)parts[i];
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _HandleCloseIdeepromSection(char**, uint32_t, void*) {
    VEM_CONFIG_PHY& record = gVemConfigReader.IdEeprom;
    if (record.Image[0] == '\0') {
        _VemConfigLineError("IMAGE is not defined in IDEEPROM section.\n");
        return VEM_CONFIG_FILE_ERROR;
    }
    record.ImageGiven = 1;
    return AppendRecord(&gVemConfigReader.Device.IdEepromList, record);
}
