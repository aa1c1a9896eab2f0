// The device heading line of the walks over the device list.
#include "walks/vem_device_heading.h"

#include "kor_names.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"

// Longest branding string shown, terminator excluded.
constexpr uint32_t VEM_HEADING_BRANDING_LENGTH = 1023;

void _VemLogDeviceHeading(const VEM_DEVICE* device) {
    const VEM_FUNCTION* function = device != nullptr ? device->CurrentFunction : nullptr;
    KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    char branding[VEM_HEADING_BRANDING_LENGTH + 1] = {};
    if (function != nullptr && function->Node != nullptr) {
        uint32_t length = sizeof(branding);
        const KOR_STATUS status = KorGetDeviceBrandingString(function->Node->Location, branding, &length);
        // A name cut to the buffer still names the adapter; any other failure leaves none.
        if (status != KOR_SUCCESS && length <= sizeof(branding)) {
            branding[0] = '\0';
        }
        branding[VEM_HEADING_BRANDING_LENGTH] = '\0';
    }
    VemLogMessage(VEM_LOG_INFO, "[%02d:%03d:%02d:%02d]: %s\n", (int)location.Segment, (int)location.Bus,
                  (int)KorLocationDevice(location), (int)KorLocationFunction(location), branding);
}
