// The firmware API check: the API version in the access layer's firmware version text, against
// the limits of the adapter family's facts.
#include "zor_firmware_api.h"

#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

// The longest firmware version text the access layer writes, with its terminator.
constexpr uint32_t kZorFirmwareVersionTextSize = 64;

// The API major and minor in a text of the form "FW:<major>.<minor> API:<major>.<minor>...".
bool _ZorScanFirmwareApi(const char* text, uint16_t* major, uint16_t* minor) {
    return KorScanFormattedString(text, "FW:%*d.%*d API:%hu.%hu", major, minor) == 2;
}

}  // namespace

ZOR_STATUS _ZorGetFirmwareApiState(KOR_ADAPTER_HANDLE adapter, KOR_MODULE_ID module, ZOR_FIRMWARE_API_STATE* state) {
    if (!KorIsAdapterHandleValid(adapter)) {
        return _ZorError(ZOR_INVALID_ADAPTER);
    }
    if (state == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const KOR_MAC_TYPE macType = KorGetMacType(adapter);
    if (KorMacTypeModule(macType) != module) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const KOR_FAMILY_FACTS* facts = KorGetFamilyFacts(module);
    if (facts == nullptr || facts->FirmwareApi.Range.NewestMinor == 0) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    char text[kZorFirmwareVersionTextSize] = {};
    const KOR_STATUS read = KorGetFirmwareVersion(adapter, text);
    if (read == KOR_NOT_IMPLEMENTED) {
        return _ZorError(ZOR_UNSUPPORTED_FEATURE);
    }
    text[kZorFirmwareVersionTextSize - 1] = '\0';
    uint16_t major = 0;
    uint16_t minor = 0;
    if (read != KOR_SUCCESS || !_ZorScanFirmwareApi(text, &major, &minor)) {
        return _ZorError(ZOR_ERROR);
    }
    const KOR_FIRMWARE_API_LIMITS& limits = facts->FirmwareApi;
    const KOR_FIRMWARE_API_RANGE& range =
        limits.KindMacType != 0 && limits.KindMacType == macType ? limits.KindRange : limits.Range;
    if (major > ZOR_FIRMWARE_API_MAJOR) {
        *state = ZOR_FIRMWARE_API_MAJOR_NEWER;
    } else if (major < ZOR_FIRMWARE_API_MAJOR || minor < range.OldestMinor) {
        *state = ZOR_FIRMWARE_API_OLDER;
    } else if (minor > range.NewestMinor) {
        *state = ZOR_FIRMWARE_API_MINOR_NEWER;
    } else {
        *state = ZOR_FIRMWARE_API_SUPPORTED;
    }
    return ZOR_SUCCESS;
}
