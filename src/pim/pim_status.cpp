// Texts of the console library's statuses (facility 0xC), entered into the status
// registry once per process.
#include "kor_status.h"
#include "pim.h"

namespace {

constexpr uint32_t PIM_FACILITY = 0xC;
constexpr uint32_t PIM_SEVERITY_ERROR = 3;
constexpr uint32_t PIM_SEVERITY_INFORMATIONAL = 1;

struct PIM_STATUS_TEXT {
    KOR_STATUS Status;
    const char* Text;
};

constexpr PIM_STATUS_TEXT PIM_STATUS_TEXTS[] = {
    {PIM_STATUS_INIT_FAILED, "PIM library initialization failed"},
    {PIM_STATUS_NO_KEYSTROKE, "No keystroke was read"},
    {PIM_STATUS_KEY_UNRECOGNIZED, "Keystroke was unrecognized and could not be decoded"},
    {PIM_STATUS_BAD_BACKGROUND, "Attempt to use a foreground color for a background has failed"},
    {PIM_STATUS_OUT_OF_RANGE, "PIM Out of range error"},
    {PIM_STATUS_UNSUPPORTED, "PIM unsupported"},
    {PIM_STATUS_MENU_NOT_INITIALIZED, "Menu is not initialized"},
    {PIM_STATUS_ALLOCATION_FAILED, "PIM allocation failed"},
    {PIM_STATUS_DEVICE_ERROR, "PIM device error"},
    {PIM_STATUS_PARSE_LIST_MALFORMED, "PIM command parse list malformed"},
    {PIM_STATUS_PARSE_CONFLICT, "PIM conflict detected in command list"},
    {PIM_STATUS_PARSE_INVALID_OPTION, "PIM invalid command parse option"},
    {PIM_STATUS_PARSE_NO_PARAMETERS, "PIM no additional parameters"},
    {PIM_STATUS_PARSE_DUPLICATE, "PIM duplicate parameter"},
    {PIM_STATUS_SCREEN_TOO_TALL, "PIM screen size exceeds maximum vertical resolution"},
    {PIM_STATUS_SCREEN_TOO_WIDE, "PIM screen size exceeds maximum horizontal resolution"},
    {PIM_STATUS_USER_EXIT, "PIM user exit"},
};

bool _pimStatusTextsRegistered = false;

}  // namespace

void PimRegisterStatusTexts() {
    if (_pimStatusTextsRegistered) {
        return;
    }
    _pimStatusTextsRegistered = true;
    for (const PIM_STATUS_TEXT& entry : PIM_STATUS_TEXTS) {
        uint32_t severity =
            (entry.Status >> 30) == PIM_SEVERITY_ERROR ? PIM_SEVERITY_ERROR : PIM_SEVERITY_INFORMATIONAL;
        KorMakeStatusCode(severity, PIM_FACILITY, entry.Status & 0xFFFF, entry.Text);
    }
}
