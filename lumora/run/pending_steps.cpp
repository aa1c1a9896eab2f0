// The common report entry: the report of each kind from the update library's report writers.
#include "run/pending_steps.h"

#include "inventory/vem_inventory.h"
#include "inventory/xml_report.h"
#include "oem/vem_oem.h"

VEM_STATUS VemLogInventory(VEM_LIST* devices, const char* fileName, uint32_t kind) {
    switch (kind) {
    case VEM_REPORT_TEXT_INVENTORY: return _VemLogInventoryText(devices);
    case VEM_REPORT_XML_INVENTORY: return _VemLogInventoryXml(devices, fileName);
    case VEM_REPORT_OEM_H_DISCOVERY: return _VemLogInventoryXmlCustom1(devices, fileName != nullptr ? fileName : "");
    case VEM_REPORT_OEM_D_RESULT: return _VemLogInventoryXmlCustom3(devices, fileName);
    default: return 1;
    }
}
