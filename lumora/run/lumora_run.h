// The update tool's run: its main routine LumoraMain, the five replaceable slots through
// which the generic tool and the two OEM flows differ, and the steps of the run (execution
// options, configuration and messages files, the update slots, console texts).
//
// Process-wide state (the slots, the execution options), single-threaded use.
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"

// ---- Replaceable slots -------------------------------------------------------------------
typedef void (*LUMORA_USAGE_FUNCTION)();
typedef VEM_STATUS (*LUMORA_UPDATE_DEVICES_FUNCTION)(VEM_LIST* devices, const char* updateFileName);
typedef VEM_STATUS (*LUMORA_LOG_INVENTORY_FUNCTION)(VEM_LIST* devices, const char* reportFileName);
typedef VEM_STATUS (*LUMORA_FILTER_RETURN_CODE_FUNCTION)(VEM_STATUS code, VEM_STATUS fallback);
typedef VEM_STATUS (*LUMORA_CONVERT_RETURN_CODE_FUNCTION)(const VEM_LIST* devices, VEM_STATUS code);
typedef void (*LUMORA_PRINT_DRIVER_VERSIONS_FUNCTION)();

struct FRONT_END_CALLBACKS {
    LUMORA_USAGE_FUNCTION Usage;
    LUMORA_UPDATE_DEVICES_FUNCTION UpdateDevices;
    LUMORA_LOG_INVENTORY_FUNCTION LogInventory;
    LUMORA_FILTER_RETURN_CODE_FUNCTION FilterReturnCode;
    LUMORA_CONVERT_RETURN_CODE_FUNCTION ConvertReturnCode;
    LUMORA_PRINT_DRIVER_VERSIONS_FUNCTION PrintDriverVersions;  // the same in every flow
};

// The slots. Before SetFrontEndCallbacks runs, FilterReturnCode and ConvertReturnCode hold
// the generic routines and Usage, UpdateDevices and LogInventory are empty.
extern FRONT_END_CALLBACKS FrontEndCallbacks;

// Fills the slots from the command line: -oem h selects the first OEM flow (and sets
// VEM_OPTION_OEM_H), else -oem d the second (VEM_OPTION_OEM_D), else the generic routines.
void SetFrontEndCallbacks();
// Puts the slots back into their state before SetFrontEndCallbacks.
void ResetFrontEndCallbacks();

// ---- The run -------------------------------------------------------------------------------
// The whole run after the OS layer has started; the exit code (below 100).
uint32_t LumoraMain(int argc, char** argv);

// Product texts of the banner and the log file's header.
constexpr const char* LUMORA_PRODUCT_NAME_LINE = "Lumora Ethernet Adapter NVM Update Tool";
constexpr const char* LUMORA_VERSION_LINE = "Lumora version 1.43.36.0";
// The notice line, with the release year.
constexpr const char* LUMORA_NOTICE_FORMAT = "Copyright (C) 2013 - %s Lumora developers. All rights reserved.";

// Sizes of the run's text buffers.
constexpr uint32_t LUMORA_EXIT_MESSAGE_SIZE = 512;

// ---- Execution options ---------------------------------------------------------------------
constexpr const char* LUMORA_EXECUTION_OPTIONS_VARIABLE = "TAV_CONFIG";
// Bit of TAV_CONFIG: no "Press any key to exit." and no key wait at the end of an
// interactive run.
constexpr uint32_t LUMORA_EXECUTION_NO_KEY_WAIT = 0x1;
// The hexadecimal value of TAV_CONFIG; 0 when it is absent or not a valid value.
uint32_t GetConfigurationEnvVariableValue();

// ---- Files named on the command line ---------------------------------------------------------
// Kinds of VemReadConfigSource.
constexpr uint32_t LUMORA_CONFIG_SOURCE_TEXT = 0;
constexpr uint32_t LUMORA_CONFIG_SOURCE_OEM_DISCOVERY = 1;
// The configuration file of a run that asks for none.
constexpr const char* LUMORA_DEFAULT_CONFIG_FILE = "lumora.cfg";
constexpr const char* LUMORA_ROLLBACK_CONFIG_FILE = ".rollback.cfg";

// Reads a configuration source into the list: kind 0 a text configuration file, kind 1 the
// first OEM flow's discovery file; 1 for another kind.
VEM_STATUS VemReadConfigSource(const char* path, VEM_LIST* configuration, uint32_t kind);
// Reads the configuration the command line names (-c, the rollback file of -r, or
// lumora.cfg for -u and the interactive mode); 0 when the run reads none.
VEM_STATUS ReadConfigFile(VEM_LIST* configuration);
// Loads the -messages file into the message tables.
VEM_STATUS LoadCustomMessages();
// Copies the -nvmsettings file name (after the archive path) into every device record.
VEM_STATUS SetNvmSettingsFilePath(VEM_LIST* devices);

// ---- Slot routines -------------------------------------------------------------------------
VEM_STATUS UpdateDevicesGeneric(VEM_LIST* devices, const char* updateFileName);
VEM_STATUS UpdateDevicesCustom1(VEM_LIST* devices, const char* updateFileName);
VEM_STATUS LogInventoryGeneric(VEM_LIST* devices, const char* reportFileName);
VEM_STATUS LogInventoryCustom3(VEM_LIST* devices, const char* reportFileName);

// ---- Console -------------------------------------------------------------------------------
void PrintBanner();
void PrintVersions();
void PrintDriverVersions();
void PrintInteractiveWarning();
// Reads one key from standard input without echo (or one byte when it is no terminal);
// returns at end of input too.
void WaitForKeyPress();
