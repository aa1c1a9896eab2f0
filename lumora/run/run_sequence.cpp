// LumoraMain: the steps of one run in order, the closing sequence that every path goes
// through (so the lock is always released and a closing message and exit code are always
// produced), and the release of everything in reverse order.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "adapters/vem_gen_update.h"
#include "backup/vem_backup.h"
#include "cmdline/lumora_cmdline.h"
#include "core/vem_exit_code.h"
#include "devices/vem_device.h"
#include "images/vem_images.h"
#include "lock/wix_lock.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "modules/vem_orom_flb.h"
#include "pim.h"
#include "run/lumora_run.h"
#include "run/run_internal.h"
#include "run/run_state.h"
#include "steps/vem_verification.h"
#include "vpd/vem_vpd.h"

namespace {

// The closing sequence: closing message, exit code, the closing lines of the interactive
// mode, and the release of the run's lists, loaded texts, lock and log.
uint32_t _LumoraCloseRun(LUMORA_RUN* run) {
    VEM_STATUS status = GetExitMessage(&run->Devices, run->ExitMessage, sizeof(run->ExitMessage));
    if (status != VEM_STATUS_SUCCESS) {
        run->Code = status;
    }
    run->ExitMessage[sizeof(run->ExitMessage) - 1] = '\0';

    LUMORA_CONVERT_RETURN_CODE_FUNCTION convert =
        FrontEndCallbacks.ConvertReturnCode != nullptr ? FrontEndCallbacks.ConvertReturnCode : ConvertReturnCodeGeneric;
    uint32_t exitCode = convert(&run->Devices, _LumoraFold(run->Code, VEM_GENERIC_ERROR));
    // The conversion answers below 100 for every code below 100; a code it could not judge
    // (a missing list) still must not leave the process.
    exitCode = VemFilterReturnCode(exitCode, VEM_GENERIC_ERROR);

    // An interactive run that ended before its dialogue still shows the progress display.
    if ((VemGetLogFlags() & VEM_LOG_FLAG_PROGRESS) != 0) {
        VemStopProgress();
        printf("\n");
    }
    if (exitCode != VEM_BAD_COMMAND_PARAMETER && IsInteractiveMode()) {
        printf("%s", run->ExitMessage);
        printf("\nTool execution completed with the following status: %s.\n",
               VemGetMessage(VEM_MESSAGES_EXIT_CODES, exitCode));
        if ((_LumoraGetExecutionOptions() & LUMORA_EXECUTION_NO_KEY_WAIT) == 0) {
            printf("Press any key to exit.");
            fflush(stdout);
            WaitForKeyPress();
        }
    } else {
        VemLogMessage(VEM_LOG_INFO, "%s", run->ExitMessage);
    }
    LUMORA_TRACE_FAILURE("Lumora exit code", exitCode);

    _LumoraFreeConfiguration(&run->Configuration);
    _LumoraFreeDevices(&run->Devices);
    // The image files the run read once go with the records that held them.
    VemEndImageFileRun();
    VemFreeMessages();
    status = WixUnlockInstance();
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("WixUnlockInstance error", status);
    }
    VemCloseLogFile();
    fflush(stdout);
    return exitCode;
}

}  // namespace

uint32_t LumoraMain(int argc, char** argv) {
    PimSetBreakHandler(true);

    LUMORA_RUN run;
    memset(&run, 0, sizeof(run));
    VemListInitialize(&run.Devices);
    VemListInitialize(&run.Configuration);
    // The run's device list holds device records: the result codes and the reports read them
    // as such; the reports show the VPD through the VPD library, and FLB files are read
    // through the image library.
    VemUseDeviceRecordOutcomes();
    VemInstallVpdLibrary();
    _VemSetFlbImageLibrary(&VemZorFlbImageLibrary);
    // A written shadow RAM is verified with the EEPROM module's comparison.
    _VemSetEepromVerifier(_VemVerifyEeprom);
    _VemSetRollbackImagePathsFunction(_VemSetImagesToRollback);
    // Every step and device of the run takes the image files it names from one read.
    VemBeginImageFileRun();

    // A termination signal held through an update step ends the run after that step: the
    // closing sequence follows at once, with no further write or report.
    if (_LumoraPrepareRun(&run, argc, argv) && _LumoraRunMode(&run) && PimGetHeldTerminationSignal() == 0) {
        _LumoraFinishRun(&run);
    }
    uint32_t exitCode = _LumoraCloseRun(&run);

    PimSetBreakHandler(false);
    return exitCode;
}
