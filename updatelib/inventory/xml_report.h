// The XML inventory and update report: the machine-readable twin of the console output,
// written from the device and function records as the inventory, the update and the opt-in
// left them. After an inventory run (VemReportKind 0) the root is <DeviceInventory> and each
// module says whether an update would change it; after an update or an opt-in (kind 1) the
// root is <DeviceUpdate>, each written module carries its result, and the trailer says
// whether another run, a reboot or a power cycle is needed.
//
// The element and attribute names, their order, the tab indentation and the value formats
// are fixed. Every text that comes from the device (PBA, branding, VPD fields), from the
// messages file (status texts) or from a family's formatter is written as XML character
// data, so that the document stays well formed whatever the text holds; and once the root
// element has been started, every path closes it. Single-threaded.
#pragma once

#include <cstdint>
#include <cstdio>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_FUNCTION;

// Functions whose State shares a bit with this mask are reported: selected, matched to the
// configuration, or failed to initialise.
constexpr uint32_t VEM_XML_REPORT_STATE_MASK = 0x80000082;

// Writes the report of the device list to the file, or to standard output when the name is
// NULL or empty. 0; 101 for a NULL list; 4 when the file cannot be opened ("Can't open result
// file '%s'.\n"), written or closed ("Can't close result file.\n"); 3 when a device record
// cannot be fetched; the status of a failing device count or next-update check; 101 or 4 when
// the last device's function record or Instance failed. The document is closed in every case
// after its root element was started.
VEM_STATUS _VemLogInventoryXml(VEM_LIST* devices, const char* fileName);

// One Instance element of a function (normal or recovery mode). The reboot and power-cycle
// flags are raised from the device's required actions when one of its modules was written.
// 0; the function-number status when the opening tag cannot be written (nothing written);
// 103 when the VPD element ran out of memory (the Instance is still closed).
VEM_STATUS _VemLogInventoryXmlForDevice(FILE* file, VEM_FUNCTION* function, bool* reboot, bool* powerCycle);
VEM_STATUS _VemLogInventoryXmlForRecoveryDevice(FILE* file, VEM_FUNCTION* function, bool* reboot, bool* powerCycle);
// The opening Instance tag: ids, bus, dev, func, PBA, port_id and display.
VEM_STATUS _VemLogInventoryXmlInstance(FILE* file, VEM_FUNCTION* function);
// One Module element: type, recovery flag, version, previous_version or (inventory only) the
// update flag, and a Status line when the state is 5 (done).
void _VemLogInventoryXmlModule(FILE* file, uint32_t update, const char* type, const char* version,
                               const char* previousVersion, uint32_t state, uint32_t result, bool recovery);

// The function number the report shows: the PCI function, plus 8 times the PCI device when
// the port is partitioned. The partitioning query's status.
VEM_STATUS _VemGetPciFunction(VEM_FUNCTION* function, uint32_t* number);
// The highest function number of the function's PCI device (twice it plus one when
// partitioned). 0; 8 when the highest PCI function cannot be read (traced); 101 for NULL.
VEM_STATUS _VemGetMaxPciFunction(VEM_FUNCTION* function, uint32_t* number);

// Writes a text as XML character data, usable both in attribute values and between tags:
// & < > " ' become entity references, tab, line feed and carriage return character
// references, valid UTF-8 sequences are kept, any other byte of 0x80 and above is taken as
// the Latin-1 character of that code, and control characters XML cannot carry become
// U+FFFD. A NULL text writes nothing.
void _VemWriteXmlText(FILE* file, const char* text);

// ---- VPD fields of the report ---------------------------------------------------------------
// Field types of a parsed VPD that the report shows.
constexpr uint32_t VEM_XML_VPD_STRING = 1;     // identifier string
constexpr uint32_t VEM_XML_VPD_READ_ONLY = 4;  // keyword field of VPD-R
constexpr uint32_t VEM_XML_VPD_WRITABLE = 5;   // keyword field of VPD-W
constexpr uint32_t VEM_XML_VPD_CHECKSUM = 6;   // the RV field
// Room of a field's value text: the longest VPD data and its terminator.
constexpr uint32_t VEM_XML_VPD_VALUE_SIZE = 1025;
// Answer of the field reader past the last parsed field.
constexpr VEM_STATUS VEM_XML_VPD_NO_MORE_FIELDS = 7;

// One parsed field of a loaded VPD, as the report shows it.
struct VEM_XML_VPD_FIELD {
    uint32_t Type;                       // 1 to 7, as the VPD library numbers them
    char Keyword[2];                     // the two keyword characters (types 4, 5, 6)
    uint8_t Checksum;                    // type 6: the checksum byte held in the field entry
    char Value[VEM_XML_VPD_VALUE_SIZE];  // types 1, 4, 5: the field's data, zero-terminated
};

// Reads entry `index` of the parsed field table of a loaded VPD (the EEPROM record's Vpd):
// 0 and the field; VEM_XML_VPD_NO_MORE_FIELDS past the last one. Installed by the VPD
// library; without a reader the report has no VPD element.
typedef VEM_STATUS (*VEM_XML_VPD_FIELD_READER)(void* vpd, uint32_t index, VEM_XML_VPD_FIELD* field);
// NULL removes the reader.
void _VemSetXmlVpdFieldReader(VEM_XML_VPD_FIELD_READER reader);
