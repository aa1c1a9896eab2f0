// The five replaceable slots of the front end and the routines that fill them.
#include "cmdline/lumora_cmdline.h"
#include "core/vem_options.h"
#include "core/vem_exit_code.h"
#include "run/pending_steps.h"
#include "run/lumora_run.h"
#include "run/run_internal.h"

namespace {

// Before the command line chooses a flow only the two code routines are needed (the early
// failure paths of the run use them).
constexpr FRONT_END_CALLBACKS LUMORA_INITIAL_CALLBACKS = {
    nullptr, nullptr, nullptr, VemFilterReturnCode, ConvertReturnCodeGeneric, PrintDriverVersions,
};

}  // namespace

// The initial value is a compile-time constant, so the slots are already usable before main starts
// and before any other file's run-time initialisers.
FRONT_END_CALLBACKS FrontEndCallbacks = LUMORA_INITIAL_CALLBACKS;

// The copy replaces the whole structure, the driver-version slot included; option flags set
// through VemSetOptionFlags are not touched here.
void ResetFrontEndCallbacks() { FrontEndCallbacks = LUMORA_INITIAL_CALLBACKS; }

// Each branch assigns the same five slots and the line before them the sixth, so a repeated call
// keeps no routine of the flow chosen earlier.
void SetFrontEndCallbacks() {
    FrontEndCallbacks.PrintDriverVersions = PrintDriverVersions;
    // This test comes first, so when both sub-options are set the h flow wins and VEM_OPTION_OEM_D
    // is not set here.
    if (IsSubOptionSet("oem", "h")) {
        FrontEndCallbacks.Usage = PrintUsageCustom1;
        FrontEndCallbacks.UpdateDevices = UpdateDevicesCustom1;
        FrontEndCallbacks.LogInventory = LogInventoryGeneric;
        FrontEndCallbacks.FilterReturnCode = VemFilterReturnCode;
        FrontEndCallbacks.ConvertReturnCode = ConvertReturnCodeCustom1;
        VemSetOptionFlags(VEM_OPTION_OEM_H);
    } else if (IsSubOptionSet("oem", "d")) {
        FrontEndCallbacks.Usage = PrintUsageGeneric;
        FrontEndCallbacks.UpdateDevices = UpdateDevicesGeneric;
        // This flow departs from the generic one only in its report and its two return-code
        // routines.
        FrontEndCallbacks.LogInventory = LogInventoryCustom3;
        FrontEndCallbacks.FilterReturnCode = FilterReturnCodeCustom3;
        FrontEndCallbacks.ConvertReturnCode = ConvertReturnCodeCustom3;
        VemSetOptionFlags(VEM_OPTION_OEM_D);
    } else {
        FrontEndCallbacks.Usage = PrintUsageGeneric;
        FrontEndCallbacks.UpdateDevices = UpdateDevicesGeneric;
        FrontEndCallbacks.LogInventory = LogInventoryGeneric;
        FrontEndCallbacks.FilterReturnCode = VemFilterReturnCode;
        FrontEndCallbacks.ConvertReturnCode = ConvertReturnCodeGeneric;
    }
}

// An emptied slot falls back to the generic filter, so early failure paths can fold a code before
// a flow is chosen.
VEM_STATUS _LumoraFold(VEM_STATUS code, VEM_STATUS fallback) {
    if (FrontEndCallbacks.FilterReturnCode == nullptr) {
        return VemFilterReturnCode(code, fallback);
    }
    return FrontEndCallbacks.FilterReturnCode(code, fallback);
}

VEM_STATUS LogInventoryGeneric(VEM_LIST* devices, const char* reportFileName) {
    return VemLogInventory(devices, reportFileName, VEM_REPORT_XML_INVENTORY);
}

// Kind 3 leads VemLogInventory to _VemLogInventoryXmlCustom3, which gets the file name unchanged,
// even when it is null.
VEM_STATUS LogInventoryCustom3(VEM_LIST* devices, const char* reportFileName) {
    return VemLogInventory(devices, reportFileName, VEM_REPORT_OEM_D_RESULT);
}
