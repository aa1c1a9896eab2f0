// SBus interrupts of an external PHY that carries an SBus ring (the Rask PHY of part 0x31):
// the SBus registers are reached through a window of the PHY's MDIO device 31.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The MDIO window onto the SBus. The register numbers of the window are this system's own
// choice (placeholders until the PHY's documentation gives them): a receiver address, a
// register number, the data word in two halves and a command register (1 read, 2 write).
constexpr uint32_t KOR_SBUS_MDIO_DEVICE = 31;
constexpr uint32_t KOR_SBUS_WINDOW_ADDRESS = 0xF480;
constexpr uint32_t KOR_SBUS_WINDOW_REGISTER = 0xF481;
constexpr uint32_t KOR_SBUS_WINDOW_DATA_LOW = 0xF482;
constexpr uint32_t KOR_SBUS_WINDOW_DATA_HIGH = 0xF483;
constexpr uint32_t KOR_SBUS_WINDOW_COMMAND = 0xF484;
constexpr uint16_t KOR_SBUS_COMMAND_READ = 1;
constexpr uint16_t KOR_SBUS_COMMAND_WRITE = 2;

// The SBus module itself and its registers that the interrupt protocol uses: the interrupt
// code of kind 1 (register 2) and of kind 2 (register 3), the trigger of the SBus module's
// interrupt (register 7 of address 0xFD) and the result (register 4: bit 0 ready, bits
// 31:16 the value).
constexpr uint8_t KOR_SBUS_MODULE_ADDRESS = 0xFD;
constexpr uint8_t KOR_SBUS_REG_INTERRUPT_KIND1 = 2;
constexpr uint8_t KOR_SBUS_REG_INTERRUPT_KIND2 = 3;
constexpr uint8_t KOR_SBUS_REG_RESULT = 4;
constexpr uint8_t KOR_SBUS_REG_MODULE_TRIGGER = 7;
constexpr uint32_t KOR_SBUS_RESULT_READY = 0x1;
constexpr uint32_t KOR_SBUS_POLLS = 20;
constexpr uint32_t KOR_SBUS_POLL_DELAY_US = 100;

// One 32-bit SBus register of a receiver.
KOR_STATUS _KorSbusWrite(KOR_ADAPTER_HANDLE handle, uint8_t address, uint8_t reg, uint32_t value);
KOR_STATUS _KorSbusRead(KOR_ADAPTER_HANDLE handle, uint8_t address, uint8_t reg, uint32_t* value);

// Runs an SBus interrupt on a receiver and answers its 16-bit result: kind 1 writes
// code | data << 16 to register 2 of the address and then starts the SBus module's
// interrupt; kind 2 writes (data & 0xFFFF) | code to register 3. The result is polled up
// to 20 times 100 microseconds apart: 0xC86A0004 when it never becomes ready, 0xC86A8002
// when it lacks the expected bits, 1 for another kind or a null output.
KOR_STATUS _KorSbusReadInterrupt(KOR_ADAPTER_HANDLE handle, uint8_t address, uint32_t kind, uint32_t code,
                                 uint16_t expected, uint32_t data, uint16_t* value);
