// The texts of the 40-gigabit shared code's status values.
#include <cstdint>

#include "selk_type.h"

namespace {
struct selk_status_row {
    selk_status status;
    const char* text;
};

constexpr selk_status_row SELK_STATUS_TEXTS[] = {
    {SELK_SUCCESS, "Success"},
    {SELK_ERR_NVM, "NVM Error"},
    {SELK_ERR_NVM_CHECKSUM, "NVM Checksum error"},
    {SELK_ERR_CONFIG, "Wrong configuration"},
    {SELK_ERR_PARAM, "Invalid Parameter"},
    {SELK_ERR_DEVICE_NOT_SUPPORTED, "Device not supported"},
    {SELK_ERR_RESET_FAILED, "Reset failed"},
    {SELK_ERR_NO_MEMORY, "No memory"},
    {SELK_ERR_BAD_PTR, "Bad pointer"},
    {SELK_ERR_SIZE, "Invalid size"},
    {SELK_ERR_TIMEOUT, "Timeout"},
    {SELK_ERR_AQ_ERROR, "Admin Queue error"},
    {SELK_ERR_AQ_TIMEOUT, "Admin Queue timeout"},
    {SELK_ERR_BUF_TOO_SHORT, "Buffer is too short"},
    {SELK_ERR_AQ_FULL, "Admin Queue is full"},
    {SELK_ERR_AQ_NO_WORK, "Admin Queue no work"},
    {SELK_ERR_NVM_BLANK_MODE, "NVM Blank mode"},
    {SELK_ERR_NOT_IMPLEMENTED, "Not implemented"},
    {SELK_ERR_NOT_READY, "Not ready"},
    {SELK_ERR_NOT_SUPPORTED, "Not supported"},
    {SELK_ERR_FW_API_VERSION, "Wrong FW API ver"},
};
}  // namespace

const char* selk_status_text(selk_status status) {
    for (const selk_status_row& row : SELK_STATUS_TEXTS) {
        if (row.status == status) {
            return row.text;
        }
    }
    return "Unknown Status returned";
}
