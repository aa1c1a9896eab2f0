// The port tool's run: the program entry's OS-layer start and stop, OrvaMain with its fixed
// sequence, the dispatch of the three commands and the closing notes after a change.
#pragma once

#include <cstdint>

#include "devices/orva_device.h"

constexpr const char* ORVA_VERSION_TEXT = "1.43.36.0";
constexpr uint32_t ORVA_VERSION[4] = {1, 43, 36, 0};

// The program entry: OS checks, the OS layer around OrvaMain, the exit code.
int OrvaProgramEntry(int argc, char** argv);
// The adapter modules the tool drives and its family tables, registered once at its start:
// the first failing registration.
uint32_t OrvaRegisterAdapterModules();
// The tool's run; returns the exit code.
int OrvaMain(int argc, char** argv);

// The data-gathering step of "devices" and "get".
ORVA_STATUS OrvaGetDevicesData(ORVA_LIST* list, const char* value);
// The "set" dispatch: port option, transmit balancing, S-IOV or cage power.
ORVA_STATUS OrvaSetDevicesFeature(ORVA_LIST* list, const char* feature, const char* argument, uint32_t cage);
void OrvaPrintClosingNote(const char* command, const char* value);
