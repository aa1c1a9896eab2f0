// What the update library's generic code needs to know about a family beyond the slots of its
// operation table and the MAC-type facts of the access layer: one record per family, kept in
// the family's folder (families/<family>/<family>_update_facts.cpp) and registered by module
// id, so that generic code asks the record a question instead of comparing module ids or
// device ids. A module id without a record answers the neutral value of every question.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "log/vem_result_codes.h"

struct BRUN_ADAPTER_NODE;
struct VEM_FAMILY_PRESERVE_RULES;

struct VEM_FAMILY_UPDATE_FACTS {
    KOR_MODULE_ID ModuleId;  // the family's module, under which the list registers the record
    // Each question's neutral answer is the default: a record states only what differs.
    // The family's part of the discovery report's NIC type ("OSTRA_<name>_NIC"); NULL: "#".
    const char* NicTypeName = nullptr;
    // The NVM configuration word whose LAN-on-motherboard bit tells whether a function has an
    // option ROM, and whether that word unset (0xFFFF) means it has one.
    uint32_t OromLomWord = 3;  // the older word; the later generations keep it in word 16
    bool UnsetLomWordMeansOrom = false;
    // A pointer word with bit 15 set counts 4 KB blocks (else words).
    bool PointersCountBlocks = false;
    // The devices whose PHY identifier is the PHY's own register: the one whose PHY firmware
    // is asked first (read at the default page; 0 none) and those read at page 0.
    uint16_t PhyIdFirmwareDeviceId = 0;
    const uint16_t* PhyIdRegisterDeviceIds = nullptr;
    uint32_t PhyIdRegisterDeviceIdCount = 0;
    // The devices whose PHY is read through its registers, and those whose adapter reads it;
    // another device's PHY kind is the one its adapter reports.
    const uint16_t* RegisterPhyDeviceIds = nullptr;
    uint32_t RegisterPhyDeviceIdCount = 0;
    const uint16_t* AdapterPhyDeviceIds = nullptr;
    uint32_t AdapterPhyDeviceIdCount = 0;
    // Whether the library supports a function the family's module claims; NULL: every one.
    bool (*IsSupportedFunction)(BRUN_ADAPTER_NODE* node) = nullptr;
    // The family's rows of the preservation tables (preserve/vem_preserve.h); NULL: none.
    const VEM_FAMILY_PRESERVE_RULES* PreserveRules = nullptr;
    // Whether a function of this MAC type is an adapter of its own, whatever else shares its PCI
    // segment and bus (its NVM is its own); NULL: none is, the functions of a bus form one.
    bool (*IsOwnAdapter)(KOR_MAC_TYPE macType) = nullptr;
};

// The record of a module id, or of the module a MAC type carries: the one the family's
// registered update table names (VEM_KFO_FAMILY_TABLE::UpdateFacts); NULL when none is.
const VEM_FAMILY_UPDATE_FACTS* VemGetFamilyUpdateFacts(KOR_MODULE_ID id);
const VEM_FAMILY_UPDATE_FACTS* VemGetMacTypeFamilyUpdateFacts(KOR_MAC_TYPE macType);
// True when the device id is one of the listed ones.
bool VemIsDeviceIdListed(const uint16_t* ids, uint32_t count, uint16_t deviceId);
