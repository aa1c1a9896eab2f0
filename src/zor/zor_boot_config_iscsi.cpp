// The iSCSI boot block of the boot-configuration words: finding it, the option-ROM version
// words, the initiator name and the per-port records with their fields.
//
// The last port record read is kept for its adapter. It holds the port's secrets in clear
// text, so it is wiped when a record of that adapter is written, when another adapter's
// record is read, and when the handle is released.
#include <cstring>

#include "kor_adapter.h"
#include "zor_boot_config.h"
#include "zor_value_text.h"
#include "zor_words.h"

namespace {

constexpr uint16_t kBcfSizePort0 = 900;
constexpr uint16_t kBcfSizePorts01 = 1504;
constexpr uint16_t kBcfSizeAnyPort = 2712;
constexpr uint32_t kBcfPointerMin = 64;
constexpr uint32_t kBcfPointerMax = 0xFFFE;
constexpr uint32_t kBcfNameBytes = 256;  // the initiator name area as written (128 words)
constexpr uint32_t kBcfNameReadWords = 112;
constexpr uint32_t kBcfNameMax = 223;

// Port-record fields (byte offsets, text area sizes).
constexpr uint32_t kBcfFlags = 0;  // flag 0, flag 1, authentication level, mode field
constexpr uint32_t kBcfCountField = 1;
constexpr uint32_t kBcfAddressA = 2;
constexpr uint32_t kBcfNetmask = 6;
constexpr uint32_t kBcfAddressB = 10;
constexpr uint32_t kBcfByteValue = 14;
constexpr uint32_t kBcfAddressC = 16;
constexpr uint32_t kBcfShortName = 296;
constexpr uint32_t kBcfShortNameArea = 128;
constexpr uint32_t kBcfControlValue = 424;
constexpr uint32_t kBcfAddressRoom = 16;
constexpr uint32_t kBcfAuthShift = 2;
constexpr uint32_t kBcfModeShift = 4;
constexpr uint32_t kBcfAuthMutual = 2;
constexpr uint32_t kBcfAuthInvalid = 3;
constexpr uint32_t kBcfCountMax = 63;  // value * 4 + 1 still fits the byte
constexpr uint32_t kBcfPortNumber = 20;
constexpr uint32_t kBcfTargetName = 22;
constexpr uint32_t kBcfTargetNameArea = 224;
constexpr uint32_t kBcfSecretA = 278;
constexpr uint32_t kBcfSecretB = 426;
constexpr uint32_t kBcfSecretArea = 17;
constexpr uint16_t kBcfPortNumberMin = 1024;

// Keyed by the adapter: its handle, its location and the port. A handle's address alone could
// be a later adapter's (records are reused once released), which must never see these bytes.
struct BcfPortRecordCache {
    KOR_ADAPTER_HANDLE Owner;  // null when the cache holds nothing
    KOR_DEVICE_LOCATION Location;
    uint32_t Port;
    uint8_t Record[BCF_ISCSI_PORT_RECORD_BYTES];
};
BcfPortRecordCache gBcfCache = {};

void _BcfDropCache() {
    // The record holds the port's secrets: nothing of it stays behind.
    volatile uint8_t* bytes = gBcfCache.Record;
    for (uint32_t i = 0; i < sizeof gBcfCache.Record; ++i) {
        bytes[i] = 0;
    }
    gBcfCache.Owner = nullptr;
    gBcfCache.Location = {};
    gBcfCache.Port = 0;
}

// The location of the handle's adapter; false when it cannot be had (nothing is then cached).
bool _BcfLocationOf(const BCF_HANDLE* handle, KOR_DEVICE_LOCATION* location) {
    *location = {};
    return KorGetAdapterLocation(handle->Adapter, location) == KOR_SUCCESS;
}

bool _BcfCacheHolds(const BCF_HANDLE* handle) {
    KOR_DEVICE_LOCATION location;
    return gBcfCache.Owner != nullptr && gBcfCache.Owner == handle->Adapter && gBcfCache.Port == handle->Port &&
           _BcfLocationOf(handle, &location) && memcmp(&location, &gBcfCache.Location, sizeof location) == 0;
}

bool _BcfIsFamilyWithIscsi(const BCF_HANDLE* handle) {
    return handle->Family == BCF_FAMILY_GIGABIT || handle->Family == BCF_FAMILY_10G || handle->Family == BCF_FAMILY_40G;
}

bool _BcfSizeAdmitsPort(uint16_t size, uint32_t port) {
    switch (size) {
    case kBcfSizePort0: return port == 0;
    case kBcfSizePorts01: return port <= 1;
    case kBcfSizeAnyPort: return true;
    default: return false;
    }
}

bool _BcfIsNameSetText(const char* text, uint32_t below) { return strlen(text) < below && _ZorIsValidNameText(text); }

// The port record's first word: a present block and the capability word's iSCSI bit.
BCF_STATUS _BcfPortRecordAddress(const BCF_HANDLE* handle, uint32_t* address) {
    uint16_t capabilities = 0;
    if (BcfReadWord(handle, BCF_WORD_BOOT_CAPABILITIES, &capabilities) != BCF_SUCCESS ||
        (capabilities & BCF_CAP_ISCSI_BLOCK) == 0) {
        return BCF_ACCESS_FAILED;
    }
    bool present = false;
    uint32_t pointer = 0;
    uint16_t size = 0;
    if (BcfFindIscsiBlock(handle, &present, &pointer, &size) != BCF_SUCCESS || !present) {
        return BCF_ACCESS_FAILED;
    }
    *address = pointer + BCF_ISCSI_HEADER_WORDS + handle->Port * BCF_ISCSI_PORT_RECORD_WORDS;
    return BCF_SUCCESS;
}

BCF_STATUS _BcfGetText(const BCF_HANDLE* handle, uint32_t at, uint32_t area, uint32_t size, char* text) {
    if (handle == nullptr || text == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES];
    BCF_STATUS status = BcfReadPortRecord(handle, record);
    if (status == BCF_SUCCESS) {
        uint32_t length = 0;
        if (record[at] != 0xFF) {
            while (length < area && record[at + length] != 0) {
                ++length;
            }
        }
        if (length + 1 > size) {
            status = BCF_BAD_ARGUMENT;
        } else {
            memcpy(text, record + at, length);
            text[length] = '\0';
        }
    }
    memset(record, 0, sizeof record);
    return status;
}

BCF_STATUS _BcfSetText(const BCF_HANDLE* handle, uint32_t at, uint32_t area, const char* text) {
    uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES];
    BCF_STATUS status = BcfReadPortRecord(handle, record);
    if (status == BCF_SUCCESS) {
        memset(record + at, 0, area);
        memcpy(record + at, text, strlen(text));
        status = BcfWritePortRecord(handle, record);
    }
    memset(record, 0, sizeof record);
    return status;
}

// A little-endian field of 1, 2 or 4 bytes.
uint32_t _BcfRecordValue(const uint8_t* record, uint32_t at, uint32_t bytes) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        value |= (uint32_t)record[at + i] << (8 * i);
    }
    return value;
}

void _BcfSetRecordValue(uint8_t* record, uint32_t at, uint32_t bytes, uint32_t value) {
    for (uint32_t i = 0; i < bytes; ++i) {
        record[at + i] = (uint8_t)(value >> (8 * i));
    }
}

// The bits `mask` << `shift` of a field of the port record, shifted down.
BCF_STATUS _BcfGetBits(const BCF_HANDLE* handle, uint32_t at, uint32_t bytes, uint32_t shift, uint32_t mask,
                       uint32_t* value) {
    if (handle == nullptr || value == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES];
    const BCF_STATUS status = BcfReadPortRecord(handle, record);
    if (status == BCF_SUCCESS) {
        *value = (_BcfRecordValue(record, at, bytes) >> shift) & mask;
    }
    memset(record, 0, sizeof record);
    return status;
}

// The field into the caller's variable (a bool: set when non-zero).
template <class T>
BCF_STATUS _BcfGetAs(const BCF_HANDLE* handle, uint32_t at, uint32_t bytes, uint32_t shift, uint32_t mask, T* out) {
    if (out == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t field = 0;
    const BCF_STATUS status = _BcfGetBits(handle, at, bytes, shift, mask, &field);
    if (status == BCF_SUCCESS) {
        *out = (T)field;
    }
    return status;
}

BCF_STATUS _BcfSetBits(const BCF_HANDLE* handle, uint32_t at, uint32_t bytes, uint32_t shift, uint32_t mask,
                       uint32_t value) {
    if (handle == nullptr || (value & ~mask) != 0) {
        return BCF_BAD_ARGUMENT;
    }
    uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES];
    BCF_STATUS status = BcfReadPortRecord(handle, record);
    if (status == BCF_SUCCESS) {
        const uint32_t field = _BcfRecordValue(record, at, bytes);
        _BcfSetRecordValue(record, at, bytes, (field & ~(mask << shift)) | value << shift);
        status = BcfWritePortRecord(handle, record);
    }
    memset(record, 0, sizeof record);
    return status;
}

BCF_STATUS _BcfGetAuthLevel(const BCF_HANDLE* handle, uint32_t* level) {
    return _BcfGetBits(handle, kBcfFlags, 1, kBcfAuthShift, 3, level);
}

// True when the stored level is one of `lowest` to mutual.
BCF_STATUS _BcfIsAuthLevel(const BCF_HANDLE* handle, uint32_t lowest, bool* answer) {
    uint32_t level = 0;
    const BCF_STATUS status = answer == nullptr ? BCF_BAD_ARGUMENT : _BcfGetAuthLevel(handle, &level);
    if (status == BCF_SUCCESS) {
        *answer = level >= lowest && level <= kBcfAuthMutual;
    }
    return status;
}

BCF_STATUS _BcfGetAddress(const BCF_HANDLE* handle, uint32_t at, uint32_t size, char* text) {
    if (text == nullptr || size < kBcfAddressRoom) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    const BCF_STATUS status = _BcfGetBits(handle, at, 4, 0, 0xFFFFFFFF, &address);
    if (status == BCF_SUCCESS) {
        _ZorFormatIpv4(text, address);
    }
    return status;
}

BCF_STATUS _BcfSetAddress(const BCF_HANDLE* handle, uint32_t at, const char* text, bool valid) {
    if (text == nullptr || !valid) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetBits(handle, at, 4, 0, 0xFFFFFFFF, _ZorParseIpv4(text));
}

}  // namespace

void BcfReleaseHandle(const BCF_HANDLE* handle) {
    if (handle != nullptr && handle->Adapter != nullptr && gBcfCache.Owner == handle->Adapter) {
        _BcfDropCache();
    }
}

BCF_STATUS BcfFindIscsiBlock(const BCF_HANDLE* handle, bool* present, uint32_t* address, uint16_t* size) {
    if (handle == nullptr || present == nullptr || address == nullptr || size == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    *present = false;
    if (!_BcfIsFamilyWithIscsi(handle)) {
        return BCF_NOT_PRESENT;
    }
    const uint32_t pointerWord =
        handle->Family == BCF_FAMILY_GIGABIT ? BCF_WORD_ISCSI_POINTER_GIGABIT : BCF_WORD_ISCSI_POINTER;
    uint16_t pointer = 0;
    if (BcfReadWord(handle, pointerWord, &pointer) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (pointer < kBcfPointerMin || pointer > kBcfPointerMax) {
        return BCF_SUCCESS;
    }
    uint16_t signature = 0;
    uint16_t code = 0;
    if (BcfReadWord(handle, pointer, &signature) != BCF_SUCCESS ||
        BcfReadWord(handle, (uint32_t)pointer + 1, &code) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (signature == BCF_ISCSI_SIGNATURE && _BcfSizeAdmitsPort(code, handle->Port)) {
        *present = true;
        *address = pointer;
        *size = code;
    }
    return BCF_SUCCESS;
}

bool BcfIsIscsiBlockPresent(const BCF_HANDLE* handle) {
    bool present = false;
    uint32_t address = 0;
    uint16_t size = 0;
    return BcfFindIscsiBlock(handle, &present, &address, &size) == BCF_SUCCESS && present;
}

BCF_STATUS BcfGetIscsiBlockAddress(const BCF_HANDLE* handle, uint32_t* address) {
    if (handle == nullptr || address == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint16_t capabilities = 0;
    bool present = false;
    uint16_t size = 0;
    if (BcfReadWord(handle, BCF_WORD_BOOT_CAPABILITIES, &capabilities) != BCF_SUCCESS ||
        (capabilities & BCF_CAP_ISCSI_BLOCK) == 0 ||
        BcfFindIscsiBlock(handle, &present, address, &size) != BCF_SUCCESS || !present) {
        return BCF_ACCESS_FAILED;
    }
    return BCF_SUCCESS;
}

BCF_STATUS BcfReadIscsiBlockHeader(const BCF_HANDLE* handle, uint16_t words[BCF_ISCSI_HEADER_WORDS]) {
    if (handle == nullptr || words == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    const BCF_STATUS status = BcfGetIscsiBlockAddress(handle, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    return BcfReadWords(handle, address, BCF_ISCSI_HEADER_WORDS, words) == BCF_SUCCESS ? BCF_SUCCESS
                                                                                       : BCF_ACCESS_FAILED;
}

// Where the two version words lie: the TLV on the 100-gigabit family, the block elsewhere.
static BCF_STATUS _BcfOromVersionAddress(const BCF_HANDLE* handle, uint32_t* address) {
    if (handle->Family == BCF_FAMILY_100G) {
        return _ZorGetTlvOffset(handle->Adapter, BCF_OROM_VERSION_TLV, address) == ZOR_SUCCESS ? BCF_SUCCESS
                                                                                               : BCF_NOT_SUPPORTED;
    }
    bool present = false;
    uint16_t size = 0;
    if (!_BcfIsFamilyWithIscsi(handle) || BcfFindIscsiBlock(handle, &present, address, &size) != BCF_SUCCESS ||
        !present) {
        return BCF_NOT_SUPPORTED;
    }
    *address += BCF_ISCSI_OROM_VERSION;
    return BCF_SUCCESS;
}

BCF_STATUS BcfSetOromVersion(const BCF_HANDLE* handle, uint32_t version) {
    if (handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    const BCF_STATUS status = _BcfOromVersionAddress(handle, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    if (BcfWriteWord(handle, address, (uint16_t)(version >> 16)) != BCF_SUCCESS ||
        BcfWriteWord(handle, address + 1, (uint16_t)version) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    return BCF_SUCCESS;
}

BCF_STATUS BcfGetOromVersion(const BCF_HANDLE* handle, uint32_t* version) {
    if (handle == nullptr || version == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    const BCF_STATUS status = _BcfOromVersionAddress(handle, &address);
    if (status != BCF_SUCCESS) {
        return status;
    }
    uint16_t high = 0;
    uint16_t low = 0;
    if (BcfReadWord(handle, address, &high) != BCF_SUCCESS || BcfReadWord(handle, address + 1, &low) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    *version = (uint32_t)high << 16 | low;
    return BCF_SUCCESS;
}

BCF_STATUS BcfSetInitiatorName(const BCF_HANDLE* handle, const char* name) {
    if (handle == nullptr || name == nullptr || !_BcfIsValidIscsiNameText(name)) {
        return BCF_BAD_ARGUMENT;
    }
    bool present = false;
    uint32_t pointer = 0;
    uint16_t size = 0;
    if (BcfFindIscsiBlock(handle, &present, &pointer, &size) != BCF_SUCCESS || !present) {
        return BCF_ACCESS_FAILED;
    }
    uint8_t area[kBcfNameBytes] = {};
    memcpy(area, name, strlen(name));
    uint16_t words[kBcfNameBytes / 2];
    for (uint32_t i = 0; i < kBcfNameBytes / 2; ++i) {
        words[i] = (uint16_t)(area[2 * i] | area[2 * i + 1] << 8);
    }
    if (BcfWriteWords(handle, pointer + BCF_ISCSI_INITIATOR_NAME, kBcfNameBytes / 2, words) != BCF_SUCCESS ||
        BcfUpdateChecksum(handle) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    return BCF_SUCCESS;
}

BCF_STATUS BcfGetInitiatorName(const BCF_HANDLE* handle, uint32_t size, char* name) {
    if (handle == nullptr || name == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    bool present = false;
    uint32_t pointer = 0;
    uint16_t code = 0;
    if (BcfFindIscsiBlock(handle, &present, &pointer, &code) != BCF_SUCCESS || !present) {
        return BCF_ACCESS_FAILED;
    }
    uint16_t words[kBcfNameReadWords];
    if (BcfReadWords(handle, pointer + BCF_ISCSI_INITIATOR_NAME, kBcfNameReadWords, words) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    char text[2 * kBcfNameReadWords + 1] = {};
    for (uint32_t i = 0; i < kBcfNameReadWords; ++i) {
        text[2 * i] = (char)(words[i] & 0xFF);
        text[2 * i + 1] = (char)(words[i] >> 8);
    }
    if ((uint8_t)text[0] == 0xFF) {
        text[0] = '\0';
    }
    text[kBcfNameMax] = '\0';
    if (strlen(text) + 1 > size) {
        return BCF_BAD_ARGUMENT;
    }
    memcpy(name, text, strlen(text) + 1);
    return BCF_SUCCESS;
}

BCF_STATUS BcfReadPortRecord(const BCF_HANDLE* handle, uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES]) {
    if (handle == nullptr || record == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    if (_BcfCacheHolds(handle)) {
        memcpy(record, gBcfCache.Record, BCF_ISCSI_PORT_RECORD_BYTES);
        return BCF_SUCCESS;
    }
    uint32_t address = 0;
    if (_BcfPortRecordAddress(handle, &address) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    uint16_t words[BCF_ISCSI_PORT_RECORD_WORDS];
    if (BcfReadWords(handle, address, BCF_ISCSI_PORT_RECORD_WORDS, words) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    _BcfDropCache();
    for (uint32_t i = 0; i < BCF_ISCSI_PORT_RECORD_WORDS; ++i) {
        gBcfCache.Record[2 * i] = (uint8_t)words[i];
        gBcfCache.Record[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
    memset(words, 0, sizeof words);
    memcpy(record, gBcfCache.Record, BCF_ISCSI_PORT_RECORD_BYTES);
    if (_BcfLocationOf(handle, &gBcfCache.Location)) {
        gBcfCache.Owner = handle->Adapter;
        gBcfCache.Port = handle->Port;
    } else {
        _BcfDropCache();
    }
    return BCF_SUCCESS;
}

BCF_STATUS BcfWritePortRecord(const BCF_HANDLE* handle, const uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES]) {
    if (handle == nullptr || record == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    uint32_t address = 0;
    if (_BcfPortRecordAddress(handle, &address) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    if (gBcfCache.Owner == handle->Adapter) {
        _BcfDropCache();
    }
    uint16_t words[BCF_ISCSI_PORT_RECORD_WORDS];
    for (uint32_t i = 0; i < BCF_ISCSI_PORT_RECORD_WORDS; ++i) {
        words[i] = (uint16_t)(record[2 * i] | record[2 * i + 1] << 8);
    }
    const BCF_STATUS status = BcfWriteWords(handle, address, BCF_ISCSI_PORT_RECORD_WORDS, words);
    memset(words, 0, sizeof words);
    if (status != BCF_SUCCESS || BcfUpdateChecksum(handle) != BCF_SUCCESS) {
        return BCF_ACCESS_FAILED;
    }
    return BCF_SUCCESS;
}

BCF_STATUS BcfGetPortAddressA(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetAddress(handle, kBcfAddressA, size, text);
}
BCF_STATUS BcfSetPortAddressA(const BCF_HANDLE* handle, const char* text) {
    return _BcfSetAddress(handle, kBcfAddressA, text, _BcfIsValidAddressText(text));
}

BCF_STATUS BcfGetPortNumber(const BCF_HANDLE* handle, uint16_t* number) {
    return _BcfGetAs(handle, kBcfPortNumber, 2, 0, 0xFFFF, number);
}
BCF_STATUS BcfSetPortNumber(const BCF_HANDLE* handle, uint16_t number) {
    if (!_BcfIsValidPortNumber(number)) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetBits(handle, kBcfPortNumber, 2, 0, 0xFFFF, number);
}
BCF_STATUS BcfGetPortTargetName(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetText(handle, kBcfTargetName, kBcfTargetNameArea, size, text);
}
BCF_STATUS BcfSetPortTargetName(const BCF_HANDLE* handle, const char* text) {
    if (handle == nullptr || text == nullptr || !_BcfIsValidIscsiNameText(text)) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetText(handle, kBcfTargetName, kBcfTargetNameArea, text);
}
BCF_STATUS BcfGetPortSecretA(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetText(handle, kBcfSecretA, kBcfSecretArea, size, text);
}
BCF_STATUS BcfSetPortSecretA(const BCF_HANDLE* handle, const char* text) {
    if (handle == nullptr || text == nullptr || (text[0] != '\0' && !_BcfIsValidSecretText(text))) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetText(handle, kBcfSecretA, kBcfSecretArea, text);
}
BCF_STATUS BcfGetPortSecretB(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetText(handle, kBcfSecretB, kBcfSecretArea, size, text);
}
BCF_STATUS BcfSetPortSecretB(const BCF_HANDLE* handle, const char* text) {
    if (handle == nullptr || text == nullptr || (text[0] != '\0' && !_BcfIsValidSecretText(text))) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetText(handle, kBcfSecretB, kBcfSecretArea, text);
}

BCF_STATUS BcfGetPortFlag0(const BCF_HANDLE* handle, bool* on) { return _BcfGetAs(handle, kBcfFlags, 1, 0, 1, on); }
BCF_STATUS BcfSetPortFlag0(const BCF_HANDLE* handle, bool on) { return _BcfSetBits(handle, kBcfFlags, 1, 0, 1, on); }
BCF_STATUS BcfGetPortFlag1(const BCF_HANDLE* handle, bool* on) { return _BcfGetAs(handle, kBcfFlags, 1, 1, 1, on); }
BCF_STATUS BcfSetPortFlag1(const BCF_HANDLE* handle, bool on) { return _BcfSetBits(handle, kBcfFlags, 1, 1, 1, on); }

BCF_STATUS BcfGetPortNetmask(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetAddress(handle, kBcfNetmask, size, text);
}
BCF_STATUS BcfSetPortNetmask(const BCF_HANDLE* handle, const char* text) {
    return _BcfSetAddress(handle, kBcfNetmask, text, _BcfIsValidNetmaskText(text));
}
BCF_STATUS BcfGetPortAddressB(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetAddress(handle, kBcfAddressB, size, text);
}
BCF_STATUS BcfSetPortAddressB(const BCF_HANDLE* handle, const char* text) {
    return _BcfSetAddress(handle, kBcfAddressB, text, _BcfIsValidAddressText(text));
}
BCF_STATUS BcfGetPortAddressC(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetAddress(handle, kBcfAddressC, size, text);
}
BCF_STATUS BcfSetPortAddressC(const BCF_HANDLE* handle, const char* text) {
    return _BcfSetAddress(handle, kBcfAddressC, text, _BcfIsValidAddressText(text));
}

BCF_STATUS BcfGetPortByteValue(const BCF_HANDLE* handle, uint8_t* value) {
    return _BcfGetAs(handle, kBcfByteValue, 2, 0, 0xFF, value);
}
// The byte fills its 16-bit slot.
BCF_STATUS BcfSetPortByteValue(const BCF_HANDLE* handle, uint8_t value) {
    return _BcfSetBits(handle, kBcfByteValue, 2, 0, 0xFFFF, value);
}

BCF_STATUS BcfGetPortShortName(const BCF_HANDLE* handle, uint32_t size, char* text) {
    return _BcfGetText(handle, kBcfShortName, kBcfShortNameArea, size, text);
}
BCF_STATUS BcfSetPortShortName(const BCF_HANDLE* handle, const char* text) {
    if (handle == nullptr || text == nullptr || !_BcfIsValidShortNameText(text)) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetText(handle, kBcfShortName, kBcfShortNameArea, text);
}

BCF_STATUS BcfGetPortControlValue(const BCF_HANDLE* handle, uint16_t* value) {
    return _BcfGetAs(handle, kBcfControlValue, 2, 0, 0xFFFF, value);
}
BCF_STATUS BcfSetPortControlValue(const BCF_HANDLE* handle, uint16_t value) {
    return _BcfSetBits(handle, kBcfControlValue, 2, 0, 0xFFFF, value);
}
BCF_STATUS BcfClearPortControlValue(const BCF_HANDLE* handle) { return BcfSetPortControlValue(handle, 0); }
BCF_STATUS BcfIsPortControlValueSet(const BCF_HANDLE* handle, bool* set) {
    return _BcfGetAs(handle, kBcfControlValue, 2, 0, 0xFFFF, set);
}

BCF_STATUS BcfSetPortAuthLevel(const BCF_HANDLE* handle, uint32_t level) {
    if (level >= kBcfAuthInvalid) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetBits(handle, kBcfFlags, 1, kBcfAuthShift, 3, level);
}
BCF_STATUS BcfIsPortAuthEnabled(const BCF_HANDLE* handle, bool* enabled) { return _BcfIsAuthLevel(handle, 1, enabled); }
BCF_STATUS BcfIsPortAuthMutual(const BCF_HANDLE* handle, bool* mutual) {
    return _BcfIsAuthLevel(handle, kBcfAuthMutual, mutual);
}
BCF_STATUS BcfSetPortAuthMutual(const BCF_HANDLE* handle, bool on) {
    uint32_t level = 0;
    const BCF_STATUS status = _BcfGetAuthLevel(handle, &level);
    if (status != BCF_SUCCESS) {
        return status;
    }
    if (level == kBcfAuthInvalid) {
        return BCF_ACCESS_FAILED;
    }
    if (level == 0) {
        return on ? BCF_BAD_ARGUMENT : BCF_SUCCESS;  // nothing to change
    }
    return _BcfSetBits(handle, kBcfFlags, 1, kBcfAuthShift, 3, on ? kBcfAuthMutual : 1);
}

BCF_STATUS BcfSetPortCountField(const BCF_HANDLE* handle, uint32_t value) {
    if (value > kBcfCountMax) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetBits(handle, kBcfCountField, 1, 0, 0xFF, value * 4 + 1);
}
BCF_STATUS BcfSetPortModeField(const BCF_HANDLE* handle, uint32_t value) {
    if (value > 3) {
        return BCF_BAD_ARGUMENT;
    }
    return _BcfSetBits(handle, kBcfFlags, 1, kBcfModeShift, 3, (value - 1) & 3);
}

bool _BcfIsValidAddressText(const char* text) { return text != nullptr && strlen(text) < 16 && _ZorIsValidIpv4(text); }
bool _BcfIsValidIscsiNameText(const char* text) { return text != nullptr && _BcfIsNameSetText(text, kBcfNameMax + 1); }
bool _BcfIsValidSecretText(const char* text) {
    return text != nullptr && strlen(text) >= 12 && strlen(text) <= 16 && _ZorIsValidNameText(text);
}
bool _BcfIsValidPortNumber(uint16_t number) { return number >= kBcfPortNumberMin; }
bool _BcfIsValidNetmaskText(const char* text) {
    return text != nullptr && strlen(text) < 16 && _ZorIsValidNetmask(text);
}
bool _BcfIsValidShortNameText(const char* text) { return text != nullptr && _BcfIsNameSetText(text, 128); }
bool _BcfIsValidFcoeTargetId(uint16_t id) { return id >= 1 && id <= 4093; }
bool _BcfIsValidFcoeOrder(uint8_t order) { return order <= 4; }
bool _BcfIsBelow4095(uint32_t value) { return value < 4095; }
bool _BcfIsFrom5To60(uint32_t value) { return value >= 5 && value <= 60; }
