// Process-wide state of the update library's logging, shared by its source files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vem_log.h"

struct VEM_LOG_STATE {
    FILE* Stream;  // NULL, stdout or the open log file
    uint32_t Flags;
    char ErrorPrefix[VEM_LOG_PREFIX_SIZE];
    char WarningPrefix[VEM_LOG_PREFIX_SIZE];
    char InfoPrefix[VEM_LOG_PREFIX_SIZE];
    char Title[VEM_LOG_TITLE_SIZE];
    uint32_t DebugMask;
    uint64_t StartTime;
    uint64_t PreviousTime;
    uint32_t ProgressStart;
    uint32_t ProgressEnd;
    char FillCharacter;
    uint32_t StepCounter;
    uint32_t FillCounter;
    bool SystemLogOpen;
};

extern VEM_LOG_STATE gVemLog;

// Advances the console spinner by one step.
void _VemProgressStep();
