// The port tool's debug log: a message mask and a file ("orva.log") chosen by the
// environment, and the line formats the whole tool uses. The tool logs its failures; what
// the user must see is printed by the step that decides it.
#pragma once

#include <cstdint>

#include "kor_debug.h"

// Message classes of the tool's log; only the low 28 bits of the mask select classes.
constexpr uint32_t ORVA_LOG_PROGRESS = 0x1;     // progress and failure lines
constexpr uint32_t ORVA_LOG_AQ_DUMP = 0x80;     // admin-command dumps
constexpr uint32_t ORVA_LOG_AQ_FAILURE = 0x82;  // admin-command failure lines
constexpr uint32_t ORVA_LOG_CLASS_BITS = 0x0FFFFFFF;
constexpr uint32_t ORVA_LOG_ECHO_TO_STDOUT = 0x40000000;  // every logged line also on stdout
// Class of the lines handed to the debug print, and of the entry lines and
// the version line, which go straight to the access layer's log.
constexpr uint32_t ORVA_KOR_LOG_CLASS = 0x80000000;
constexpr uint32_t ORVA_KOR_ENTRY_CLASS = 0x8000;

// Environment variables: the tool's own mask, and the access layer's mask.
constexpr const char* ORVA_DEBUG_LOG_VARIABLE = "ORVA_DEBUG_LOG";
constexpr const char* ORVA_SDK_DEBUG_LOG_VARIABLE = "ZT_DEBUG_LOG";
constexpr const char* ORVA_DEBUG_LOG_FILE = "orva.log";
constexpr const char* ORVA_SDK_DEBUG_LOG_FILE = "ZTSDK.LOG";

// Source names the failure lines carry (each family's own in its folder, orva/families/<family>/).
constexpr const char* ORVA_SOURCE_ENTRY = "orva";
constexpr const char* ORVA_SOURCE_DEVICE = "orva_device";
constexpr const char* ORVA_SOURCE_PFA = "orva_pfa";
constexpr const char* ORVA_SOURCE_HW = "orva_hw_i";

// 0, or 20 when a log named by the environment cannot be opened (the run goes on).
uint32_t OrvaOpenDebugLog();
void OrvaCloseDebugLog();
void OrvaDebugPrint(uint32_t debugClass, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The tool's mask (0 = off).
uint32_t OrvaGetDebugMask();

// "file:function:line: message [0xSTATUS,STATUS]" and the same without a status.
#define ORVA_LOG_STATUS(source, message, status)                                                       \
    OrvaDebugPrint(ORVA_LOG_PROGRESS, "%s:%s:%d: %s [0x%X,%d]\n", source, __func__, __LINE__, message, \
                   (unsigned)(status), (int)(status))
#define ORVA_LOG_MESSAGE(source, message) \
    OrvaDebugPrint(ORVA_LOG_PROGRESS, "%s:%s:%d: %s\n", source, __func__, __LINE__, message)
#define ORVA_TRACE_ENTRY() KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "Entering %s\n", __func__)
