// SBus access of an external PHY that carries an SBus (the serial bus to its internal
// receivers, on the Rask PHY): the SBus command registers sit in the PHY's register space
// (MDIO device 0x1F) and are reached with the public PHY register operations.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// SBus registers of MDIO device 0x1F.
constexpr uint32_t KOR_SBUS_MDIO_DEVICE = 0x1F;
constexpr uint32_t KOR_SBUS_REG_COMMAND = 0xF441;  // 0x21 write, 0x22 read
constexpr uint32_t KOR_SBUS_REG_ADDRESS = 0xF442;  // receiver << 8 | register
constexpr uint32_t KOR_SBUS_REG_EXECUTE = 0xF443;  // write 1 to execute; bits 1..0 zero when idle or done
constexpr uint32_t KOR_SBUS_REG_WRITE_LOW = 0xF444;
constexpr uint32_t KOR_SBUS_REG_WRITE_HIGH = 0xF445;
constexpr uint32_t KOR_SBUS_REG_READ_LOW = 0xF448;
constexpr uint32_t KOR_SBUS_REG_READ_HIGH = 0xF449;
constexpr uint16_t KOR_SBUS_COMMAND_WRITE = 0x21;
constexpr uint16_t KOR_SBUS_COMMAND_READ = 0x22;
constexpr uint16_t KOR_SBUS_STATE_MASK = 0x0003;
constexpr uint32_t KOR_SBUS_POLLS = 20;
constexpr uint32_t KOR_SBUS_POLL_DELAY_US = 100;

// The SBus module and the receiver registers that the interrupt protocol uses. Kind 1 (SBus
// master style): the request code << 16 | data goes to register 2 of the receiver, register 7
// of the SBus module set to 1 runs it, and register 8 of the receiver answers (busy flag
// 0x8000 in the low half, the result in the high half). Kind 2 (SerDes style): code | data
// goes to register 3 (the code already in bits 16-23), and register 4 answers (busy flag in
// bit 16, the result in the low half).
constexpr uint8_t KOR_SBUS_MODULE_ADDRESS = 0xFD;
constexpr uint8_t KOR_SBUS_REG_MODULE_TRIGGER = 7;
constexpr uint8_t KOR_SBUS_REG_KIND1_REQUEST = 2;
constexpr uint8_t KOR_SBUS_REG_KIND1_RESULT = 8;
constexpr uint32_t KOR_SBUS_KIND1_BUSY = 0x00008000;
constexpr uint8_t KOR_SBUS_REG_KIND2_REQUEST = 3;
constexpr uint8_t KOR_SBUS_REG_KIND2_RESULT = 4;
constexpr uint32_t KOR_SBUS_KIND2_BUSY = 0x00010000;

// An interrupt request: its kind (1 or 2), data OR-ed into the request, and the check of the
// answer (bits 15..0 a mask, bits 31..16 the value the masked answer must have; 0 accepts
// every answer).
struct KOR_SBUS_INTERRUPT {
    uint32_t Kind;
    uint32_t Data;
    uint32_t Check;
};

// Runs the command written to the command and address registers: waits for the SBus to be
// idle, starts it and waits for it to finish (up to 20 reads, 100 us apart, each);
// 0xC86A0004 when it stays busy.
KOR_STATUS _KorSbusWaitForCommand(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSbusWriteData(KOR_ADAPTER_HANDLE handle, uint32_t value);
KOR_STATUS _KorSbusReadData(KOR_ADAPTER_HANDLE handle, uint32_t* value);
// One 32-bit SBus register of a receiver.
KOR_STATUS _KorSbusWrite(KOR_ADAPTER_HANDLE handle, uint8_t receiver, uint8_t reg, uint32_t value);
KOR_STATUS _KorSbusRead(KOR_ADAPTER_HANDLE handle, uint8_t receiver, uint8_t reg, uint32_t* value);

// Runs an interrupt on a receiver and answers its 16-bit result; the result is polled up to
// 20 times, 100 us apart: 0xC86A0004 when it stays busy, 0xC86A8002 when the answer fails
// the check, 1 for another kind or a null output.
KOR_STATUS _KorSbusReadInterrupt(KOR_ADAPTER_HANDLE handle, uint8_t receiver, KOR_SBUS_INTERRUPT interrupt,
                                 uint32_t code, uint16_t* result);
