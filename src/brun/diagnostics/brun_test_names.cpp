// The names of the diagnostic test ids, one constant table ended by the "Unknown" row.
#include "brun_diagnostics.h"

namespace {

struct BRUN_TEST_NAME {
    // Signed, because -1 marks the end of the table.
    BRUN_TEST_ID Id;
    const char* Name;
};

// The -1 row must stay last, since the search has no other bound; rows placed after it would never
// be found. The order of the others is free. Ids 9 and 10 have no row and so read as "Unknown".
constexpr BRUN_TEST_NAME BRUN_TEST_NAMES[] = {
    {1, "EEPROM"},
    {2, "FIFO"},
    {3, "Register"},
    {4, "Interrupt"},
    {5, "MAC Loopback"},
    {6, "PHY Loopback"},
    {7, "Tranceiver Loopback"},
    {8, "External Loopback"},
    {11, "Link"},
    {12, "Network"},
    {13, "TDR"},
    {14, "IPSecurity"},
    {15, "Modem"},
    {16, "Ostra(R) QRP"},
    {17, "Loopback"},
    {18, "Extended Loopback"},
    {19, "TSO"},
    {20, "TX Checksum Offload"},
    {21, "RX Checksum Offload"},
    {22, "VLAN"},
    {23, "VMDq"},
    {24, "NFS"},
    {25, "DCE"},
    {26, "Rx Queues"},
    {27, "LinkSec"},
    {28, "IPSec"},
    {29, "IPSec w/ TSO"},
    {30, "Time Sync"},
    {31, "Rx Filters"},
    {32, "5 tuple filter Offload"},
    {33, "SCTP Crc Offload"},
    {34, "BCN CM Tag Offload"},
    {35, "Short BCN Rx Filters"},
    {36, "BCN RX Filter"},
    {37, "RSC Offload"},
    {38, "IOV"},
    {39, "FCoE Tx/Rx Features"},
    {40, "SCTP Rx CRC Offload"},
    {41, "RSS Offload"},
    {42, "PHY Power Down"},
    {43, "PHY Link Disconnect"},
    {44, "MSIX Interrupts"},
    {45, "Flow Director filter Offload"},
    {46, "Wake Up Filters"},
    {47, "HW Alarms"},
    {48, "EEE"},
    {49, "Shadow RAM"},
    {50, "DMAC"},
    {51, "QAV Bandwidth 1Q"},
    {52, "QAV Bandwidth 2Q"},
    {53, "QAV Priority"},
    {54, "QAV Fetch Const Time"},
    {55, "NVM Security"},
    {56, "Switch Loopback"},
    {57, "NVGRE Filtering"},
    {58, "NVGRE Offload"},
    {59, "VXLAN Filtering"},
    {60, "VXLAN Offload"},
    {61, "Push Mode TX"},
    {62, "RDMA"},
    {63, "FLASH"},
    {64, "NVM Autoload"},
    {65, "PCS PHY Loopback"},
    {66, "Port VLAN"},
    {-1, "Unknown"},
};

}  // namespace

// Never returns null. The string is constant and not to be freed, and every id without a row
// yields the same pointer, which BrunPerformDiagnosticTest relies on.
const char* BrunGetTestName(uint64_t id) {
    const BRUN_TEST_NAME* row = BRUN_TEST_NAMES;
    // The row's id is sign-extended before the comparison, so callers must widen theirs through
    // int64_t as well. Passing (uint64_t)-1 ends on the last row.
    while (row->Id != -1 && (uint64_t)(int64_t)row->Id != id) {
        row++;
    }
    return row->Name;
}
