// The access layer's debug print and debug logs.
#pragma once

#include <cstdint>

#include "kor_types.h"

KOR_STATUS KorDebugPrint(uint32_t debugClass, const char* format, ...) __attribute__((format(printf, 2, 3)));
KOR_STATUS KorDebugPrintWithLocation(uint32_t debugClass, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
KOR_STATUS KorDebugPrintDefault(const char* format, ...) __attribute__((format(printf, 1, 2)));

uint32_t KorGetDebugPrintMask();
void KorSetDebugPrintMask(uint32_t mask);
KOR_STATUS KorPushDebugPrintMask(uint32_t conditionMask, uint32_t newMask, uint32_t* stackIndex, bool orCurrent);
uint32_t KorRestoreDebugPrintMask(uint32_t conditionMask, uint32_t stackIndex);

void _KorSetDebugPrintDestination(uint8_t toSyslog);
bool _KorGetDebugSyslogSetting();
bool _KorGetDebugMaskFromEnvironment(uint32_t* mask);
KOR_STATUS _KorOpenSdkDebugLog();
void _KorSetDebugLogMask(uint32_t mask);
KOR_STATUS _KorCloseSdkDebugLog();
bool _KorIsSdkDebugLogOpen();

KOR_STATUS KorOpenDebugLogFile(const char* path);
KOR_STATUS KorCloseDebugLogFile();
bool KorIsDebugLogFileOpen();

const char* KorGetOsTypeName(uint32_t osId);
uint32_t KorReverseBits(uint32_t value, uint32_t bitCount);
uint32_t KorGetRandomNumber();
int64_t KorGetTime();
const char* KorGetReleaseYear();
