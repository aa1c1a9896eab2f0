// The library's status vocabulary and its registration with the access layer.
#include "zor_status.h"

#include "kor_status.h"

namespace {

constexpr uint32_t kZorSeverityError = 3;

struct ZOR_STATUS_TEXT {
    uint32_t Code;
    const char* Text;
};

constexpr ZOR_STATUS_TEXT kZorStatusTexts[] = {
    {ZOR_INVALID_ADAPTER, "Invalid adapter selected"},
    {ZOR_UNSUPPORTED_FEATURE, "Unsupported feature"},
    {ZOR_RESOURCE_ALLOCATION_FAILURE, "Resource allocation failure"},
    {ZOR_BAD_PARAMETER, "Bad parameter"},
    {ZOR_ERROR, "ZOR error"},
    {ZOR_EEPROM_READ_FAILED, "EEPROM read failed"},
    {ZOR_EEPROM_WRITE_FAILED, "EEPROM write failed"},
    {ZOR_BAD_EEPROM_IMAGE, "Bad EEPROM Image"},
    {ZOR_EEPROM_WORD_OUT_OF_BOUNDS, "EEPROM word out of bounds"},
    {ZOR_FLASH_UNSUPPORTED, "Flash is unsupported"},
    {ZOR_FLASH_OPERATION_FAILED, "Flash operation failed"},
    {ZOR_OROM_AREA_UNSUPPORTED, "Option ROM area in the flash is not supported for this device"},
    {ZOR_FLASH_AUTHENTICATION_FAILED, "FLASH image authentication failed"},
    {ZOR_INVALID_FLASH_IMAGE, "Invalid flash firmware image"},
    {ZOR_FLASH_IMAGE_TOO_BIG, "Flash firmware image too big"},
    {ZOR_FLASH_ACCESS_DISABLED, "Flash firmware access disabled"},
    {ZOR_ADAPTER_NOT_SUPPORTED, "Adapter not supported by flash firmware"},
    {ZOR_INVALID_ISCSI_BOOT_CONFIG, "Invalid iSCSI boot configuration"},
    {ZOR_INVALID_FLB_FORMAT, "Invalid FLB File Format"},
};

}  // namespace

const char* _ZorStatusText(uint32_t code) {
    for (const ZOR_STATUS_TEXT& row : kZorStatusTexts) {
        if (row.Code == code) {
            return row.Text;
        }
    }
    return nullptr;
}

ZOR_STATUS _ZorError(uint32_t code) {
    return KorMakeStatusCode(kZorSeverityError, KOR_FACILITY_IMAGE_LIBRARY, code, _ZorStatusText(code));
}

ZOR_STATUS ZorRegisterStatusCodes() {
    for (const ZOR_STATUS_TEXT& row : kZorStatusTexts) {
        _ZorError(row.Code);
    }
    return ZOR_SUCCESS;
}
