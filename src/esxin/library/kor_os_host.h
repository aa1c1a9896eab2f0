// Public interface of the ESXi OS layer: start and stop, the host checks, the drivers
// (native base drivers and the tool kernel driver) and their versions.
#pragma once

#include <cstdint>

#include "kor_types.h"

// True when the kernel names itself "VMkernel"; stores the platform's OS id (18) first.
bool KorIsTargetOperatingSystem(uint32_t* osId);
// Tool kernel driver state.
bool KorIsZtDriverFilePresent();
bool KorIsZtDriverLoaded();
bool _KorOsSpecIsZtDriverConnected();
bool _KorIsZtDriverVersionCorrect();
// The tool driver's version text; `text` holds 64 bytes.
KOR_STATUS KorGetDriverVersion(char* text);
// Version text of a base driver by its public id (0-5 native, 7-10 older packages).
KOR_STATUS KorGetBaseDriverVersionById(uint32_t id, char* text, uint32_t length);
