// The state of one run of LumoraMain, shared by the files of its steps.
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "run/lumora_run.h"

struct LUMORA_RUN {
    VEM_LIST Devices;        // VEM_DEVICE records
    VEM_LIST Configuration;  // configuration-device records
    VEM_STATUS Code;         // the code the run will report
    uint32_t FilterMode;     // the device filter mode of the option word
    char ExitMessage[LUMORA_EXIT_MESSAGE_SIZE];
};

// The steps up to the matching of the devices against the configuration; false when the run
// ends early (run->Code then holds the code).
bool _LumoraPrepareRun(LUMORA_RUN* run, int argc, char** argv);
// The one mode of the run; false when the mode ends the run early.
bool _LumoraRunMode(LUMORA_RUN* run);
// Key revocation and the result report, after every mode that did not end the run early.
void _LumoraFinishRun(LUMORA_RUN* run);
