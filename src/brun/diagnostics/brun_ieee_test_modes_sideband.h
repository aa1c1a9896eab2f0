// The serial-lane test patterns of the adapters whose lanes are driven by an external serial
// PHY on the adapter's I2C bus (register 0 reads 0x03E5, at I2C address 0xBE or 0xB0) or by
// the on-chip PHY behind the sideband fabric. The on-chip PHY has two register banks (0x4xxx
// and 0x8xxx); the PCI function number picks the bank and the sideband port. The MAC types
// that take these routines, and the device ids whose stop runs here, are family facts.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_ieee_test_modes.h"

constexpr uint8_t IEEE_SERIAL_PHY_I2C_ADDRESS_FIRST = 0xBE;
constexpr uint8_t IEEE_SERIAL_PHY_I2C_ADDRESS_SECOND = 0xB0;
constexpr uint16_t IEEE_SERIAL_PHY_ID = 0x03E5;

// Finds the external serial PHY: both addresses are always read; 0xBE wins. KOR_NOT_IMPLEMENTED
// when neither answers with the PHY's id.
KOR_STATUS _IeeeInPhiGetPhyAddress(BRUN_ADAPTER_NODE* node, uint8_t* address);
// Writes the PHY's pattern sequence for modes 57, 59, 62 and 70 at record->PhyI2cAddress (5 ms
// after each write): the status of the last write; other modes write nothing and answer 0.
KOR_STATUS _IeeeInPhiSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
// The serial PHY's stop: its reload key, then the PHY debug mode off.
KOR_STATUS _IeeeInPhiStopTest(BRUN_ADAPTER_NODE* node);
// The on-chip PHY's patterns on the first platform (one sideband port, the high bank on
// function 1) and on the second (bank by function bit 0, port by function bit 1): always 0.
KOR_STATUS _IeeeHestmoorMorvitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
KOR_STATUS _IeeeGlenvardMorvit73SetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
// The port-2 test bits: set-up by mode (no set-up path selects it) and their clearing stop.
KOR_STATUS _IeeeHestmoorSidebandSetupTest(KOR_ADAPTER_HANDLE handle, uint32_t testMode);
KOR_STATUS _IeeeHestmoorDisableTestBits(BRUN_ADAPTER_NODE* node);

// The dispatch's questions: does the adapter's MAC type take the serial-lane chain (then the
// set-up that serves it, or null), and is its stop one of these routines (then that stop).
typedef KOR_STATUS (*IEEE_SETUP_ROUTINE)(BRUN_ADAPTER_NODE*, uint32_t, IEEE_TEST_RECORD*);
typedef KOR_STATUS (*IEEE_STOP_ROUTINE)(BRUN_ADAPTER_NODE*);
bool _IeeeSerialLaneSetup(BRUN_ADAPTER_NODE* node, IEEE_TEST_RECORD* record, IEEE_SETUP_ROUTINE* setup);
IEEE_STOP_ROUTINE _IeeeSerialLaneStop(BRUN_ADAPTER_NODE* node, uint32_t moduleId);
// After the family stop or the stop by device id: the on-chip PHY's patterns off and the PHY given back to the firmware,
// on the adapters whose set-up drives that PHY.
void _IeeeSerialLaneAfterStop(BRUN_ADAPTER_NODE* node);
