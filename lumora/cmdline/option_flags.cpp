// The copy of the parsed options into the update library's option word.
#include "cmdline/lumora_cmdline.h"
#include "core/vem_options.h"
#include "log/vem_log.h"

namespace {

// One option (or option with sub-option) and what it sets: option bits, the device filter
// mode, and an information line for the user log.
struct LUMORA_OPTION_FLAG {
    const char* Option;
    const char* SubOption;
    uint32_t Flags;
    uint32_t FilterMode;
    const char* InfoLine;
};

constexpr LUMORA_OPTION_FLAG LUMORA_OPTION_FLAGS[] = {
    {"f", nullptr, VEM_OPTION_SKIP_BINARY_COMPARE, 0, nullptr},
    {"P", nullptr, VEM_OPTION_KEEP_OROM, 0, nullptr},
    {"b", nullptr, VEM_OPTION_BACKUP, 0, nullptr},
    {"rd", nullptr, VEM_OPTION_RESET_USER_SETTINGS, 0, nullptr},
    {"debug_save_image", nullptr, VEM_OPTION_DEBUG_SAVE_IMAGE | VEM_OPTION_DEBUG_SAVE_IMAGE_COMPANION, 0, nullptr},
    {"sv", nullptr, VEM_OPTION_SKIP_VERIFICATION, 0, nullptr},
    {"r", nullptr, VEM_OPTION_ROLLBACK | VEM_OPTION_SKIP_BINARY_COMPARE, 0, nullptr},
    {"debug_allow_update", nullptr, VEM_OPTION_DEBUG_ALLOW_UPDATE, 0, nullptr},
    {"debug_skip_device_excluded", nullptr, VEM_OPTION_DEBUG_SKIP_DEVICE_EXCLUDED, 0, nullptr},
    {"debug_skip_all_excluded", nullptr, VEM_OPTION_DEBUG_SKIP_ALL_EXCLUDED, 0, nullptr},
    {"debug_full_verify", nullptr, VEM_OPTION_DEBUG_FULL_VERIFY, 0, nullptr},
    {"RecoveryDevices", nullptr, VEM_OPTION_RECOVERY_DEVICES, LUMORA_FILTER_MODE_RECOVERY_DEVICES,
     "Tool works in recovery mode.\n"},
    {"UpdateDevices", nullptr, VEM_OPTION_UPDATE_DEVICES, LUMORA_FILTER_MODE_UPDATE_DEVICES, nullptr},
    {"optinminsrev", nullptr, VEM_OPTION_OPT_IN_MIN_SREV, 0, nullptr},
    {"if", "vendor", VEM_OPTION_INTERFACE_VENDOR, 0, nullptr},
    {"if", "devlink", VEM_OPTION_INTERFACE_DEVLINK, 0, nullptr},
};

}  // namespace

uint32_t SetOptionFlagsFromCommandLine() {
    uint32_t mode = LUMORA_FILTER_MODE_ALL;
    for (const LUMORA_OPTION_FLAG& row : LUMORA_OPTION_FLAGS) {
        bool given = row.SubOption != nullptr ? IsSubOptionSet(row.Option, row.SubOption) : IsOptionSet(row.Option);
        if (!given) {
            continue;
        }
        if (row.InfoLine != nullptr) {
            VemLogMessage(VEM_LOG_INFO, "%s", row.InfoLine);
        }
        VemSetOptionFlags(row.Flags);
        if (row.FilterMode != LUMORA_FILTER_MODE_ALL && mode == LUMORA_FILTER_MODE_ALL) {
            mode = row.FilterMode;
        }
    }
    return mode;
}
