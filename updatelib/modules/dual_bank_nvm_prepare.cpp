// The firmware's consent before a dual-bank NVM write: the image is offered to the firmware,
// which answers per component whether it takes it, and the answers are judged (same image,
// older image, refused security revision, bad image, acceptable only in recovery mode).
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"

namespace {

// Answers of the access layer's prepare.
constexpr KOR_STATUS kKorFlashImageBad = 0xC86A2010;
// The access layer checks the image's size and signatures before it asks the firmware.
constexpr uint8_t kCheckImageFirst = 1;

// ComponentResponse values and the codes that go with them.
constexpr uint8_t kResponseAccepted = 0;
constexpr uint8_t kResponseAcceptedWithCode = 1;  // same or older image
constexpr uint8_t kResponseRefused = 2;
constexpr uint8_t kResponseRecoveryOnly = 3;
constexpr uint8_t kCodeSame = 1;
constexpr uint8_t kCodeOlder = 2;
constexpr uint8_t kCodeSameAlternate = 10;
constexpr uint8_t kCodeOlderAlternate = 11;
constexpr uint8_t kCodeSecurityRevision = 7;

bool _VemDualBankResponseValid(const VEM_COMPONENT_ANSWER& answer) {
    switch (answer.Response) {
    case kResponseAccepted:
    case kResponseRecoveryOnly: return answer.Code == 0;
    case kResponseAcceptedWithCode:
        return answer.Code == kCodeSame || answer.Code == kCodeOlder || answer.Code == kCodeSameAlternate ||
               answer.Code == kCodeOlderAlternate;
    case kResponseRefused: return answer.Code >= 3 && answer.Code <= 8;
    default: return false;
    }
}

}  // namespace

VEM_STATUS _VemDoubleBankDeviceCheckNvmUpdateAcceptability(VEM_DEVICE* device, const VEM_COMPONENT_ANSWER answers[3]) {
    if (device == nullptr || answers == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_COMPONENT_ANSWER& nvm = answers[0];
    VemDebugTrace("NVM bank ComponentResponse: 0x%02X, ComponentResponseCode: 0x%02X\n", nvm.Response, nvm.Code);
    VemDebugTrace("OROM ComponentResponse:     0x%02X, ComponentResponseCode: 0x%02X\n", answers[1].Response,
                  answers[1].Code);
    VemDebugTrace("Netlist ComponentResponse:  0x%02X, ComponentResponseCode: 0x%02X\n", answers[2].Response,
                  answers[2].Code);
    for (uint32_t i = 0; i < 3; i++) {
        if (!_VemDualBankResponseValid(answers[i])) {
            return VEM_NVM_PREREQUISITE_ERROR;
        }
    }
    const bool recovery =
        (device->State & VEM_STATE_RECOVERY_MODE) != 0 || (device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
    if (nvm.Response == kResponseRecoveryOnly && recovery) {
        return VEM_SUCCESS;
    }
    bool refused = false;
    bool securityRevision = false;
    bool badImage = false;
    bool prerequisite = false;
    for (uint32_t i = 0; i < 3; i++) {
        refused = refused || answers[i].Response == kResponseRefused;
        securityRevision = securityRevision || answers[i].Code == kCodeSecurityRevision;
        badImage = badImage || answers[i].Code == 4 || answers[i].Code == 6 || answers[i].Code == 8;
        prerequisite = prerequisite || answers[i].Code == 3 || answers[i].Code == 5;
    }
    if (refused) {
        return securityRevision ? VEM_LOWER_SECURITY_REVISION
               : badImage       ? VEM_FLASH_BAD_IMAGE
               : prerequisite   ? VEM_NVM_PREREQUISITE_ERROR
                                : VEM_STATUS_BAD_PARAMETER;
    }
    switch (nvm.Response) {
    case kResponseAccepted: return VEM_SUCCESS;
    case kResponseAcceptedWithCode:
        if (nvm.Code == kCodeSame || nvm.Code == kCodeSameAlternate) {
            return VemAreOptionFlagsSet(VEM_OPTION_SKIP_BINARY_COMPARE) || VemAreOptionFlagsSet(VEM_OPTION_OEM_H)
                       ? VEM_SUCCESS
                       : VEM_NVM_PREREQUISITE_ERROR;
        }
        return device->EepromModule.ImageDowngrade != 0 || device->EepromModule.ReplacesGiven != 0
                   ? VEM_SUCCESS
                   : VEM_NVM_PREREQUISITE_ERROR;
    default: return VEM_STATUS_BAD_PARAMETER;
    }
}

VEM_STATUS _VemDoubleBankDevicePrepareNvmUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGetNvmImage(device, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmImage error", status);
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    if (_VemIsPldmImage(&image)) {
        // The component table sent with a package is laid out with the module's prepare,
        // which is not built yet: refuse rather than write a package the firmware has not
        // agreed to.
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceSetPassComponentTable error", VEM_STATUS_NOT_SUPPORTED);
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const KOR_STATUS prepared =
        KorPrepareUpdate(handle, nullptr, 0, image.Payload, image.PayloadSize, kCheckImageFirst, 0);
    if (prepared == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorPrepareUpdate error", prepared);
    return prepared == KOR_LOWER_SECURITY_REVISION ? VEM_LOWER_SECURITY_REVISION
           : prepared == kKorFlashImageBad       ? VEM_FLASH_BAD_IMAGE
                                                 : VEM_UPDATE_ERROR;
}
