// I2C of the 40-gigabit module: byte and word access through the MAC's I2C command registers
// or the admin queue, the bit-banged bus with its checksummed combined transfers, register
// access over the sideband fabric, and the classification of the plugged module.
#include "kor_ops_logic.h"
#include "selk_i_internal.h"
#include "selk_i_phy.h"
#include "shared/selk_commands.h"
#include "shared/selk_phy.h"

namespace {

// These bits belong to a port's I2C parameter register. kI2cBitBang decides who drives the pins:
// _KorSelkStart sets it for software, while _KorSelkStop and _KorSelkTakeI2cPort clear it so that
// the command register can work. A set Released bit lets go of its line; a clear one drives the
// level held in the clock or data bit.
constexpr uint32_t kI2cBitBang = 1u << 8;
constexpr uint32_t kPinClock = 1u << 9;
constexpr uint32_t kPinData = 1u << 10;
constexpr uint32_t kPinDataReleased = 1u << 11;
constexpr uint32_t kPinDataIn = 1u << 12;
constexpr uint32_t kPinClockReleased = 1u << 13;
constexpr uint32_t kPinClockIn = 1u << 14;
constexpr uint32_t kI2cCommandRead = 0x08000000;
constexpr uint32_t kI2cReady = 1u << 29;
constexpr uint32_t kI2cError = 1u << 31;
constexpr uint32_t kI2cReadyPolls = 100;
constexpr uint32_t kI2cReadyPollUs = 100;
constexpr uint32_t kClockStretchPolls = 500;
constexpr uint32_t kAckSamples = 10;
constexpr uint32_t kCombinedAttempts = 3;
// The device answers a read request whose checksum it rejected with this word and the checksum
// below. Both must match before the answer counts as a rejection, because the word alone could be
// register content.
constexpr uint16_t kRejectedAnswer = 0xBADA;
constexpr uint8_t kRejectedChecksum = 0xBD;
constexpr uint8_t kWriteAccepted = 0xFF;
constexpr uint32_t kFirmwareI2cByAq = 0x5FFFF;
constexpr uint32_t kApiQsfpPages = 0x1000E;
constexpr uint8_t kPhySelectI2c = 2;
constexpr uint32_t kSidebandPolls = 1000;
constexpr uint32_t kSidebandPollUs = 10;
constexpr uint32_t kSidebandBusy = 1u << 31;
constexpr uint32_t kSidebandError = 0xC0000;
constexpr uint8_t kQsfpIdentifiers[] = {0x0C, 0x0D, 0x11};
constexpr uint8_t kSfpTypeThreeIdentifiers[] = {0x03, 0x0C, 0x0D};

bool _KorSelkContext(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_SELK_ADAPTER_INTERFACE** context) {
    return _KorSelkResolve(handle, adapter, context);
}

// ---- Command-register access ------------------------------------------------------------------

KOR_STATUS _KorSelkWaitI2cReady(KorAdapter* adapter, uint32_t port, uint32_t* command) {
    // At most 100 polls, 100 microseconds apart, so a transfer that does not finish is given up
    // after about 10 ms. The caller gets the last register value through command, including the
    // error bit, which is not judged here.
    for (uint32_t i = 0; i < kI2cReadyPolls; ++i) {
        const KOR_STATUS status = KorReadMacRegister32(adapter, KOR_SELK_REG_I2C_COMMAND + 4 * port, command);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read data from I2C register.\n");
            return status;
        }
        if ((*command & kI2cReady) != 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(kI2cReadyPollUs);
    }
    return KOR_TIMEOUT_ERROR;
}

// Takes the PHY interface (or the PHY flash ownership) for a transfer when nobody holds it and
// hands the command register the pins; `taken` says whether it was taken here.
KOR_STATUS _KorSelkTakeI2cPort(KorAdapter* adapter, uint32_t port, bool flashOwnership, bool* taken) {
    *taken = false;
    // A nonzero PhyInterfaceOwned means an outer caller holds the interface. Nothing is acquired
    // then, taken stays false so that nothing is released later, and the bit-bang bit is left as
    // that caller set it.
    if (adapter->PhyInterfaceOwned != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = flashOwnership ? KorAcquirePhyFlashOwnership(adapter) : KorAcquirePhyInterface(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to acquire PHY NVM ownership\n");
        return status;
    }
    *taken = true;
    const uint32_t offset = KOR_SELK_REG_I2C_PARAMETERS + 4 * port;
    // The pins are switched only after ownership was obtained, and only the bit-bang bit changes,
    // so the port's other parameters survive.
    KorWriteMacRegister32(adapter, offset, KorReadMacRegister32Value(adapter, offset) & ~kI2cBitBang);
    return KOR_SUCCESS;
}

// Needs the same flashOwnership value as the matching take, because it selects which of the two
// releases is called. With taken false it does nothing.
void _KorSelkGiveI2cPort(KorAdapter* adapter, bool flashOwnership, bool taken) {
    if (taken) {
        flashOwnership ? KorReleasePhyFlashOwnership(adapter) : KorReleasePhyInterface(adapter);
    }
}

KOR_STATUS _KorSelkI2cWord(KOR_ADAPTER_HANDLE handle, bool write, uint8_t offset, uint8_t deviceAddress, uint8_t port,
                           uint16_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (port > 3) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Invalid port number\n");
        return KOR_INVALID_PARAMETER;
    }
    bool taken = false;
    // A read takes the PHY flash ownership and a write the PHY interface, hence the negated flag
    // here and at the release below.
    KOR_STATUS status = _KorSelkTakeI2cPort(adapter, port, !write, &taken);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Offset in bits 16 to 23, three address bits in 24 to 26, and bit 27 set for a read. Reading
    // offset 0x10 of device 0xA8 gives 0x0C100000; writing 0x1234 there gives 0x04101234. The
    // write's mask cuts off the upper address bits, which would otherwise run into bit 27 and
    // above.
    const uint32_t command =
        write ? (((uint32_t)offset << 16) | *value | ((uint32_t)(deviceAddress >> 1) << 24)) & 0x7FFFFFF
              : ((uint32_t)((deviceAddress >> 1) & 7) << 24) | ((uint32_t)offset << 16) | kI2cCommandRead;
    uint32_t answer = 0;
    status = KorWriteMacRegister32(adapter, KOR_SELK_REG_I2C_COMMAND + 4 * port, command);
    if (status == KOR_SUCCESS) {
        status = _KorSelkWaitI2cReady(adapter, port, &answer);
    }
    if (status == KOR_SUCCESS) {
        // The command register also carries the answer: data in the low 16 bits and the error in
        // bit 31. It is read once more after the ready bit was seen, and this last value is the
        // one judged.
        status = KorReadMacRegister32(adapter, KOR_SELK_REG_I2C_COMMAND + 4 * port, &answer);
    }
    if (status == KOR_SUCCESS && (answer & kI2cError) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, write ? "Can't write command to I2C (error on CMD CSR).\n"
                                                  : "Can't read command to I2C (error on CMD CSR).\n");
        status = KOR_IO_FAILURE;
    }
    if (status == KOR_SUCCESS && !write) {
        *value = (uint16_t)answer;
    }
    // From the take onwards, failures are carried in status instead of returned early, so each of
    // those paths reaches this release.
    _KorSelkGiveI2cPort(adapter, !write, taken);
    return status;
}

// The byte write of the command register: the command carries 16 bits, so the byte beside the
// one written is read first and written back unchanged. At the last offset the pair is the
// byte before and this one, so that the offset never runs into the command's address bits.
// The device address takes the command's three address bits, as in the word operations: with
// two of them a byte meant for 0xA8 would land on 0xA0.
KOR_STATUS _KorSelkWriteI2CByteByRegister(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint32_t port,
                                          uint8_t offset, uint8_t deviceAddress, uint8_t value) {
    bool taken = false;
    KOR_STATUS status = _KorSelkTakeI2cPort(adapter, port, false, &taken);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool last = offset == 0xFF;
    const uint8_t first = last ? (uint8_t)(offset - 1) : offset;
    uint8_t other = 0;
    // The neighbour is read while the port is already held. If this read fails, the steps below
    // are skipped and nothing is written, since the second byte of the pair would be unknown.
    status = KorReadI2CByte(adapter, last ? first : (uint8_t)(offset + 1), deviceAddress, &other);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read next byte from eeprom.\n");
    }
    uint32_t command = 0;
    if (status == KOR_SUCCESS) {
        status = KorReadMacRegister32(adapter, KOR_SELK_REG_I2C_COMMAND + 4 * port, &command);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read from I2C register.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        // The low byte belongs to the offset in the command and the high byte to the one after it.
        // Writing 0x5A at 0x10 with 0x33 at 0x11 sends 0x335A at offset 0x10. Writing 0x5A at 0xFF
        // with 0x33 at 0xFE sends 0x5A33 at offset 0xFE.
        const uint16_t data = last ? (uint16_t)(value << 8 | other) : (uint16_t)(other << 8 | value);
        // The mask keeps the register's top four bits and clears bit 27, the read bit, so the
        // command is a write.
        command = (command & 0xF0000000u) | (uint32_t)((deviceAddress >> 1) & 7) << 24 | (uint32_t)first << 16 | data;
        status = KorWriteMacRegister32(adapter, KOR_SELK_REG_I2C_COMMAND + 4 * port, command);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write data to I2C eeprom at address %d.\n", offset);
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWaitI2cReady(adapter, port, &command);
    }
    // The error bit says the transfer failed, as in the word operations.
    if (status == KOR_SUCCESS && (command & kI2cError) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't write command to I2C (error on CMD CSR).\n");
        status = KOR_IO_FAILURE;
    }
    _KorSelkGiveI2cPort(adapter, false, taken);
    (void)context;
    return status;
}

// The comparison is with 0x5FFFF, so it first holds at firmware 6.0 (0x60000), and it also needs
// the SELK MAC type. Otherwise bytes go through the command registers.
bool _KorSelkI2cByAq(const KorAdapter* adapter, const selk_hw& hw) {
    return ((uint32_t)hw.aq.fw_major << 16 | hw.aq.fw_minor) > kFirmwareI2cByAq &&
           adapter->MacType == KOR_MAC_TYPE_SELK;
}

// Devices 0x158A and 0x158B use the I2C port after their MDIO port. The mask wraps the sum, so
// MDIO port 3 becomes I2C port 0, and the result meets the limit of 3 that _KorSelkI2cWord checks.
uint32_t _KorSelkI2cPort(const selk_hw& hw) {
    return (hw.dev_caps.mdio_port_num + (hw.device_id == 0x158A || hw.device_id == 0x158B ? 1 : 0)) & 3;
}

// Taking the array by reference keeps its length in the type, so lists of different sizes work
// without a separate count.
template <size_t N>
bool _KorSelkListed(const uint8_t (&list)[N], uint8_t value) {
    for (uint8_t v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

KOR_STATUS _KorSelkI2cByteByAq(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, bool write, uint8_t offset,
                               uint8_t deviceAddress, uint8_t* value) {
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    selk_hw& hw = context->Hw;
    const uint32_t api = (uint32_t)hw.aq.api_major << 16 | hw.aq.api_minor;
    // Only offsets from 0x80 up in the module EEPROM need this check, and only from API 1.15 on.
    // The identifier itself sits at offset 0, below that limit, so reading it cannot lead into
    // this branch again. If it cannot be read, the address stays as given.
    if (api > kApiQsfpPages && (offset & 0x80) != 0 && deviceAddress == KOR_SELK_MODULE_EEPROM_ADDRESS) {
        uint8_t identifier = 0;
        if (KorReadI2CEeprom8(adapter, 0, &identifier) == KOR_SUCCESS && _KorSelkListed(kQsfpIdentifiers, identifier)) {
            deviceAddress = 0;  // the upper pages of a QSFP-type module
        }
    }
    // The command works on a 32-bit copy. The caller's byte is updated only after success, so a
    // failed read leaves it unchanged.
    uint32_t word = *value;
    const selk_status result =
        write ? selk_aq_set_phy_register(&hw, kPhySelectI2c, deviceAddress, false, false, 0, offset, word, nullptr)
              : selk_aq_get_phy_register(&hw, kPhySelectI2c, deviceAddress, false, false, 0, offset, &word, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    if (result != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, write ? "ERROR: can't write PHY register via AQ command.\n"
                                                  : "ERROR: can't read PHY register via AQ command.\n");
        return KOR_SELK_PHY_REGISTER_FAILED;
    }
    *value = (uint8_t)word;
    return KOR_SUCCESS;
}

// ---- The bit-banged bus ------------------------------------------------------------------------

struct KorSelkPins {
    KorAdapter* Adapter;
    uint32_t Offset;
    uint32_t Value;

    // Register writes can be posted on the way to the device. The read that follows pushes the
    // write out, so the delays in the callers count from the real pin change.
    void Write() {
        KorWriteMacRegister32(Adapter, Offset, Value);
        (void)KorReadMacRegister32Value(Adapter, KOR_SELK_REG_PIN_FLUSH);
    }
    uint32_t Read() { return KorReadMacRegister32Value(Adapter, Offset); }
};

// Releases the clock, then keeps setting it high until it reads back high. A device may hold the
// clock low to gain time, so up to 500 polls of one microsecond are allowed. The function returns
// nothing, and after the last poll the transfer simply goes on.
void _KorSelkRaiseClock(KorSelkPins& p) {
    p.Value |= kPinClockReleased;
    p.Write();
    for (uint32_t i = 0; i < kClockStretchPolls; ++i) {
        p.Value |= kPinClock;
        p.Write();
        KorDelayMicroseconds(1);
        if ((p.Read() & kPinClockIn) != 0) {
            break;
        }
    }
}

void _KorSelkLowerClock(KorSelkPins& p) {
    p.Value &= ~(kPinClock | kPinClockReleased);
    p.Write();
    KorDelayMicroseconds(1);
}

// A zero is simply driven. A one is driven first, then released and read back: if the line is
// still low, something else is holding it, and the bit counts as failed. Only a one can therefore
// return an error.
KOR_STATUS _KorSelkSetData(KorSelkPins& p, bool one) {
    if (!one) {
        p.Value &= ~(kPinData | kPinDataReleased);
        p.Write();
        KorDelayMicroseconds(3);
        return KOR_SUCCESS;
    }
    p.Value = (p.Value & ~kPinDataReleased) | kPinData;
    p.Write();
    KorDelayMicroseconds(3);
    p.Value |= kPinDataReleased;
    p.Write();
    const uint32_t sampled = p.Read();
    KorDelayMicroseconds(1);
    if ((sampled & kPinDataIn) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: I2C data was not set to %X\n", 1);
        return KOR_IO_FAILURE;
    }
    return KOR_SUCCESS;
}

// Data falls while the clock is high, which is the I2C start condition. As data and clock are both
// raised first, it also serves as a repeated start in the middle of a transfer. Loading the
// register here keeps the port's other parameter bits in each later write.
void _KorSelkStart(KorSelkPins& p) {
    p.Value = p.Read() | kI2cBitBang;
    _KorSelkSetData(p, true);
    _KorSelkRaiseClock(p);
    KorDelayMicroseconds(5);
    _KorSelkSetData(p, false);
    KorDelayMicroseconds(4);
    _KorSelkLowerClock(p);
    KorDelayMicroseconds(5);
}

// Data must be low before the clock rises, so that its rise under a high clock forms the stop
// condition. Afterwards both lines are released and the pins leave bit-bang mode.
void _KorSelkStop(KorSelkPins& p) {
    _KorSelkSetData(p, false);
    _KorSelkRaiseClock(p);
    KorDelayMicroseconds(4);
    _KorSelkSetData(p, true);
    KorDelayMicroseconds(5);
    p.Value = (p.Value & ~kI2cBitBang) | kPinDataReleased | kPinClockReleased;
    p.Write();
}

void _KorSelkClockPulse(KorSelkPins& p) {
    _KorSelkRaiseClock(p);
    KorDelayMicroseconds(4);
    _KorSelkLowerClock(p);
    KorDelayMicroseconds(5);
}

// A device cut off in the middle of a byte may still be holding the data line. Nine clocks with
// data released let it finish eight bits and the acknowledge slot; the start and stop that follow
// then return the bus to idle.
void _KorSelkBusReset(KorSelkPins& p) {
    _KorSelkStart(p);
    _KorSelkSetData(p, true);
    for (uint32_t i = 0; i < 9; ++i) {
        _KorSelkClockPulse(p);
    }
    _KorSelkStart(p);
    _KorSelkStop(p);
}

// The data line is set while the clock is low and stays put through the pulse, because a change
// under a high clock would read as a start or stop. If the line cannot be set, no clock is given.
KOR_STATUS _KorSelkWriteBit(KorSelkPins& p, bool bit) {
    if (_KorSelkSetData(p, bit) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: I2C data was not set to %X\n", bit ? 1 : 0);
        return KOR_IO_FAILURE;
    }
    _KorSelkClockPulse(p);
    return KOR_SUCCESS;
}

// Data is released before the clock rises so that the device can drive it, and is sampled 4
// microseconds into the high phase.
bool _KorSelkReadBit(KorSelkPins& p) {
    p.Value |= kPinData | kPinDataReleased;
    p.Write();
    _KorSelkRaiseClock(p);
    KorDelayMicroseconds(4);
    const bool bit = (p.Read() & kPinDataIn) != 0;
    _KorSelkLowerClock(p);
    KorDelayMicroseconds(5);
    return bit;
}

// Sends the highest bit first, then releases data for the ninth clock, in which the device pulls
// the line low to acknowledge. When a bit fails, it returns without a stop; _KorSelkCombined
// cleans the bus up afterwards.
KOR_STATUS _KorSelkSendByte(KorSelkPins& p, uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
        const KOR_STATUS status = _KorSelkWriteBit(p, ((byte >> bit) & 1) != 0);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    p.Value |= kPinData | kPinDataReleased;
    p.Write();
    _KorSelkRaiseClock(p);
    KorDelayMicroseconds(4);
    // The acknowledge is sampled up to ten times, about a microsecond apart, for a device that
    // answers late. The clock is lowered in both outcomes, so the next step starts from a low
    // clock.
    for (uint32_t i = 0; i < kAckSamples; ++i) {
        if ((p.Read() & kPinDataIn) == 0) {
            _KorSelkLowerClock(p);
            KorDelayMicroseconds(5);
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(1);
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: I2C ACK was not received.\n");
    _KorSelkLowerClock(p);
    KorDelayMicroseconds(5);
    return KOR_IO_FAILURE;
}

uint8_t _KorSelkReadByte(KorSelkPins& p) {
    uint8_t byte = 0;
    for (int bit = 7; bit >= 0; --bit) {
        byte = (uint8_t)(byte << 1 | (_KorSelkReadBit(p) ? 1 : 0));
    }
    return byte;
}

// The zero written in the ninth clock acknowledges the byte and asks the device for another. The
// last byte of a read must not go through here, because it has to be left without acknowledgement.
KOR_STATUS _KorSelkReceiveByteWithAck(KorSelkPins& p, uint8_t* byte) {
    *byte = _KorSelkReadByte(p);
    return _KorSelkWriteBit(p, false);
}

}  // namespace

// The inverted ones'-complement sum of the bytes (8-bit addition, the carry added back in).
uint8_t _KorSelkI2cChecksum(const uint8_t* bytes, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += bytes[i];
        // Folding the carry after each addition keeps the sum within 8 bits. Bytes 0xF0 and 0x20
        // add up to 0x110, fold to 0x11 and give 0xEE. With a count of 0 the result is 0xFF.
        sum = (sum & 0xFF) + (sum >> 8);
    }
    return (uint8_t)~sum;
}

namespace {

// One attempt of a combined transfer; `step` names the step that failed.
KOR_STATUS _KorSelkCombinedAttempt(KorSelkPins& p, bool write, uint8_t device, uint16_t reg, uint16_t* value,
                                   uint32_t* step) {
    // The first byte holds register bits 8 to 14 in its upper seven bits and the direction in bit
    // 0, set for a read. Register 0x0123 is sent as 0x02, 0x23 for a write and as 0x03, 0x23 for a
    // read. Bit 15 of the register number has no place and drops out.
    const uint8_t high = write ? (uint8_t)((reg >> 7) & 0xFE) : (uint8_t)(((reg >> 7) & 0xFF) | 1);
    const uint8_t low = (uint8_t)reg;
    uint8_t request[4] = {high, low, (uint8_t)(*value >> 8), (uint8_t)*value};
    // The checksum covers the register bytes and, for a write, the data, but not the device
    // address. A read of register 0x0123 sums 0x03 and 0x23 to 0x26 and sends 0xD9.
    const uint8_t xsum = _KorSelkI2cChecksum(request, write ? 4 : 2);
    *step = 0;
    _KorSelkStart(p);
    uint8_t out[6] = {device, high, low};
    uint32_t count = 3;
    if (write) {
        out[count++] = request[2];
        out[count++] = request[3];
    }
    out[count++] = xsum;
    // The step advances once per byte sent, which makes it the index into the message tables: a
    // read sends four bytes here and a write six. A failure leaves it at the byte that was not
    // acknowledged.
    for (uint32_t i = 0; i < count; ++i, ++*step) {
        if (_KorSelkSendByte(p, out[i]) != KOR_SUCCESS) {
            return KOR_IO_FAILURE;
        }
    }
    // A second start without a stop keeps the bus, and the address with bit 0 set turns the
    // transfer around. Writes do this too, because the device then answers whether it accepted the
    // checksum.
    _KorSelkStart(p);
    if (_KorSelkSendByte(p, (uint8_t)(device | 1)) != KOR_SUCCESS) {
        return KOR_IO_FAILURE;
    }
    ++*step;
    if (write) {
        const uint8_t answer = _KorSelkReadByte(p);
        ++*step;
        if (_KorSelkWriteBit(p, false) != KOR_SUCCESS) {
            return KOR_IO_FAILURE;
        }
        _KorSelkStop(p);
        // The bus part has ended properly by now, and only the device's verdict was negative. The
        // message is printed here, so step is set to a value past the tables to keep
        // _KorSelkCombined from printing a second one.
        if (answer != kWriteAccepted) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR I2C write: invalid XSUM\n");
            *step = UINT32_MAX;
            return KOR_IO_FAILURE;
        }
        return KOR_SUCCESS;
    }
    uint8_t dataHigh = 0;
    uint8_t dataLow = 0;
    if (_KorSelkReceiveByteWithAck(p, &dataHigh) != KOR_SUCCESS) {
        return KOR_IO_FAILURE;
    }
    ++*step;
    if (_KorSelkReceiveByteWithAck(p, &dataLow) != KOR_SUCCESS) {
        return KOR_IO_FAILURE;
    }
    ++*step;
    const uint8_t answerXsum = _KorSelkReadByte(p);
    ++*step;
    // Leaving data high in the ninth clock tells the device that this was the last byte, so it
    // lets go of the line and the stop can be formed.
    if (_KorSelkWriteBit(p, true) != KOR_SUCCESS) {
        return KOR_IO_FAILURE;
    }
    _KorSelkStop(p);
    const uint16_t data = (uint16_t)(dataHigh << 8 | dataLow);
    if (data == kRejectedAnswer && answerXsum == kRejectedChecksum) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR I2C read: invalid XSUM\n");
        *step = UINT32_MAX;
        return KOR_IO_FAILURE;
    }
    *value = data;
    return KOR_SUCCESS;
}

// Indexed by the step at which _KorSelkCombinedAttempt gave up, so the order must follow its
// sequence. Entry 7, the checksum, has no failing return of its own, since _KorSelkReadByte
// reports no error, but it keeps the NACK at index 8.
const char* const kReadSteps[] = {
    "ERROR I2C read: clock out device address failed\n",
    "ERROR I2C read: clock out offset high failed\n",
    "ERROR I2C read: clock out offset low failed\n",
    "ERROR I2C read: clock out XSUM failed\n",
    "ERROR I2C read: clock out device address on re-start failed\n",
    "ERROR I2C read: clock in data high failed\n",
    "ERROR I2C read: clock in data low failed\n",
    "ERROR I2C read: clock in XSUM failed\n",
    "ERROR I2C read: clock out NACK failed\n",
};
// The same scheme for writes: two data bytes more going out and a single answer byte coming in
// give nine steps again, so one limit of 9 fits both tables.
const char* const kWriteSteps[] = {
    "ERROR I2C write: clock out device address failed\n",
    "ERROR I2C write: clock out offset high failed\n",
    "ERROR I2C write: clock out offset low failed\n",
    "ERROR I2C write: clock out data high failed\n",
    "ERROR I2C write: clock out data low failed\n",
    "ERROR I2C write: clock out XSUM failed\n",
    "ERROR I2C write: clock out device address on re-start failed\n",
    "ERROR I2C write: clock in XSUM failed\n",
    "ERROR I2C write: clock out ACK failed\n",
};

KOR_STATUS _KorSelkCombined(KOR_ADAPTER_HANDLE handle, bool write, uint32_t deviceAddress, uint16_t* value,
                            uint32_t reg) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (write) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "I2C write: device 0x%X, offset: 0x%X, value 0x%X.\n", deviceAddress, reg,
                      *value);
    } else {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "I2C read: device 0x%X, offset: 0x%X, value ptr:%p.\n", deviceAddress, reg,
                      (void*)value);
    }
    // The pin value starts at 0 because _KorSelkStart loads it from the register before the first
    // write.
    KorSelkPins pins = {adapter, KOR_SELK_REG_I2C_PARAMETERS + 4u * (context->ExternalPhy.BitBangPort & 3), 0};
    KOR_STATUS status = KOR_IO_FAILURE;
    for (uint32_t attempt = 0; attempt < kCombinedAttempts; ++attempt) {
        uint32_t step = 0;
        // Each attempt gets a fresh copy, so a failed read cannot change the caller's value, and a
        // repeated write sends the same data.
        uint16_t word = *value;
        status = _KorSelkCombinedAttempt(pins, write, (uint8_t)deviceAddress, (uint16_t)reg, &word, &step);
        if (status == KOR_SUCCESS) {
            *value = word;
            if (write) {
                KorDebugPrint(KOR_SELK_TRACE_ENTRY, "I2C write: success (atempt %d)\n", (int)attempt);
            } else {
                KorDebugPrint(KOR_SELK_TRACE_ENTRY, "I2C read: success - 0x%X (atempt %d)\n", word, (int)attempt);
            }
            return KOR_SUCCESS;
        }
        if (step < 9) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", write ? kWriteSteps[step] : kReadSteps[step]);
        }
        // The reset follows each failed attempt, the last one included. An attempt can stop in the
        // middle of a byte, and neither the next try nor a later user should find the bus in that
        // state.
        _KorSelkBusReset(pins);
    }
    return status;
}

KOR_STATUS _KorSelkCombinedLocked(KOR_ADAPTER_HANDLE handle, bool write, uint32_t deviceAddress, uint16_t* value,
                                  uint32_t reg) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // If the interface is already held, the transfer runs under that ownership and leaves it in
    // place. Otherwise it is taken once around all three attempts, so nothing else gets between a
    // failure and its bus reset.
    if (adapter->PhyInterfaceOwned != 0) {
        return _KorSelkCombined(handle, write, deviceAddress, value, reg);
    }
    KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to acquire PHY NVM ownership\n");
        return status;
    }
    status = _KorSelkCombined(handle, write, deviceAddress, value, reg);
    KorReleasePhyInterface(handle);
    return status;
}

// ---- Sideband fabric ----------------------------------------------------------------------------

KOR_STATUS _KorSelkSidebandIdle(KorAdapter* adapter, uint32_t* command) {
    // Up to 1000 polls with 10 microseconds between them, so about 10 ms before giving up. The
    // last command value goes back to the caller, which looks for the error bits in it.
    for (uint32_t i = 0; i < kSidebandPolls; ++i) {
        *command = KorReadMacRegister32Value(adapter, KOR_SELK_REG_SIDEBAND_COMMAND);
        if ((*command & kSidebandBusy) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(kSidebandPollUs);
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: timeout on SB QRHB\n");
    return KOR_QRHB_ACCESS_FAILED;
}

KOR_STATUS _KorSelkSideband(KOR_ADAPTER_HANDLE handle, bool write, uint32_t reg, uint32_t destination,
                            uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (reg > 0xFFFF || destination > 7 || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The register is in bits 0 to 15, the low bit of the port number in bit 16 and the
    // destination in bits 28 to 30. Register 0x1234 at destination 2 on port 1 gives 0x20011234.
    // The limit of 7 on the destination keeps it out of bit 31, the busy bit.
    const uint32_t command = reg | destination << 28 | (KorGetPortNumber(handle) & 1) << 16;
    uint32_t state = 0;
    // An access still running must finish first, or the new command would overwrite it.
    KOR_STATUS status = _KorSelkSidebandIdle(adapter, &state);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorWriteMacRegister32(adapter, KOR_SELK_REG_SIDEBAND_COMMAND, command);
    if (write) {
        KorWriteMacRegister32(adapter, KOR_SELK_REG_SIDEBAND_DATA, *value);
    }
    status = _KorSelkSidebandIdle(adapter, &state);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Either of bits 18 and 19 marks the access as failed. They are judged only once the busy bit
    // has cleared, and a failed read leaves the caller's value unchanged.
    if ((state & kSidebandError) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, write ? "ERROR: register write through SB QRHB failed"
                                                  : "ERROR: register read through SB QRHB failed");
        return KOR_QRHB_ACCESS_FAILED;
    }
    if (!write) {
        *value = KorReadMacRegister32Value(adapter, KOR_SELK_REG_SIDEBAND_DATA);
    }
    return status;
}

}  // namespace

// ---- Byte and word access ----------------------------------------------------------------------
KOR_STATUS _KorSelkReadI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorSelkI2cByAq(adapter, context->Hw)) {
        return _KorSelkI2cByteByAq(adapter, context, false, offset, deviceAddress, value);
    }
    // The register path reads a 16-bit word, whose low byte belongs to the requested offset. The
    // word starts at 0 and is filled only on success, so on this path a failure hands back 0 along
    // with the status.
    uint16_t word = 0;
    const KOR_STATUS status =
        _KorSelkReadI2CWordByMdioPort(handle, offset, deviceAddress, (uint8_t)_KorSelkI2cPort(context->Hw), &word);
    *value = (uint8_t)word;
    return status;
}

KOR_STATUS _KorSelkWriteI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkContext(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Makes the same choice as the read, so both directions use the same path on a given adapter.
    // The register path has to rewrite a byte pair, while the queue command writes the single
    // byte.
    if (_KorSelkI2cByAq(adapter, context->Hw)) {
        return _KorSelkI2cByteByAq(adapter, context, true, offset, deviceAddress, &value);
    }
    return _KorSelkWriteI2CByteByRegister(adapter, context, _KorSelkI2cPort(context->Hw), offset, deviceAddress, value);
}

// Only the low eight bits of the offset are used, so offset 0x180 reads the byte at 0x80.
KOR_STATUS _KorSelkReadI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorSelkReadI2CByte(handle, (uint8_t)offset, KOR_SELK_MODULE_EEPROM_ADDRESS, value);
}

KOR_STATUS _KorSelkWriteI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorSelkWriteI2CByte(handle, (uint8_t)offset, KOR_SELK_MODULE_EEPROM_ADDRESS, value);
}

// The null check has to come first, because _KorSelkI2cWord stores through the pointer without
// testing it.
KOR_STATUS _KorSelkReadI2CWordByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t port,
                                         uint16_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorSelkI2cWord(handle, false, offset, deviceAddress, port, value);
}

KOR_STATUS _KorSelkWriteI2CWordByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress,
                                          uint8_t port, uint16_t value) {
    return _KorSelkI2cWord(handle, true, offset, deviceAddress, port, &value);
}

// Unlike _KorSelkReadI2CByte, this uses the port the caller names, goes through the command
// register whatever the firmware version, and leaves value unchanged on failure.
KOR_STATUS _KorSelkReadI2CByteByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t port,
                                         uint8_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t word = 0;
    const KOR_STATUS status = _KorSelkReadI2CWordByMdioPort(handle, offset, deviceAddress, port, &word);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Unable to read data.\n");
        return status;
    }
    *value = (uint8_t)word;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteI2CByteByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress,
                                          uint8_t port, uint8_t value) {
    // Rounding down to an even offset means the pair cannot run past the end: a write at 0xFF
    // works on 0xFE and 0xFF.
    const uint8_t even = (uint8_t)(offset & 0xFE);
    uint16_t word = 0;
    KOR_STATUS status = _KorSelkReadI2CWordByMdioPort(handle, even, deviceAddress, port, &word);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Unable to read data.\n");
        return status;
    }
    // Only the addressed half changes. If the pair reads 0x1234, writing 0x5A at offset 0x11 gives
    // 0x5A34, and at offset 0x10 it gives 0x125A.
    word = (offset & 1) != 0 ? (uint16_t)((word & 0x00FF) | value << 8) : (uint16_t)((word & 0xFF00) | value);
    status = _KorSelkWriteI2CWordByMdioPort(handle, even, deviceAddress, port, word);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Unable to write data.\n");
    }
    return status;
}

// ---- Combined transfers ------------------------------------------------------------------------
KOR_STATUS _KorSelkReadI2CCombinedUnlocked(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t* value,
                                           uint32_t reg) {
    return _KorSelkCombined(handle, false, deviceAddress, value, reg);
}

// The unlocked forms take no ownership, so the caller must already hold the PHY interface. The
// locked forms below acquire it when needed.
KOR_STATUS _KorSelkWriteI2CCombinedUnlocked(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t value,
                                            uint32_t reg) {
    return _KorSelkCombined(handle, true, deviceAddress, &value, reg);
}

KOR_STATUS _KorSelkReadI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t* value, uint32_t reg) {
    return _KorSelkCombinedLocked(handle, false, deviceAddress, value, reg);
}

KOR_STATUS _KorSelkWriteI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t value, uint32_t reg) {
    return _KorSelkCombinedLocked(handle, true, deviceAddress, &value, reg);
}

// ---- Sideband and SFP type ----------------------------------------------------------------------
KOR_STATUS _KorSelkReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t destination, uint32_t* value) {
    return _KorSelkSideband(handle, false, reg, destination, value);
}

KOR_STATUS _KorSelkWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t destination, uint32_t value) {
    return _KorSelkSideband(handle, true, reg, destination, &value);
}

uint32_t _KorSelkGetSfpType(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    // The result 2 stands for no classification. It is returned when the handle does not resolve
    // or the tools queue cannot be had, without trying the module's EEPROM.
    if (!_KorSelkContext(handle, &adapter, &context) || _KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return 2;
    }
    selk_link_status link = {};
    const selk_status status = selk_aq_get_link_info(&context->Hw, true, &link, nullptr);
    // The queue is given back before the EEPROM is read below, because that read may need the
    // queue itself on newer firmware.
    _KorSelkReleaseToolsAq(adapter);
    if (status == SELK_SUCCESS) {
        const uint8_t code = link.phy_type;
        // The link's PHY type code decides first: code 20 returns 1 and code 19 returns 0. A code
        // in neither list, such as 14, or a failed query falls through to the identifier byte.
        if ((code >= 1 && code <= 4) || code == 12 || code == 13 || code == 20 || code == 21 ||
            (code >= 25 && code <= 31) || (code >= 33 && code <= 35)) {
            return 1;
        }
        if (code == 10 || code == 11 || (code >= 17 && code <= 19) || (code >= 22 && code <= 24) || code == 32 ||
            code == 36 || code == 48 || code == 49) {
            return 0;
        }
    }
    uint8_t identifier = 0;
    // The module's own identifier at offset 0 is the fallback: 0x03, 0x0C or 0x0D returns 3. An
    // unreadable EEPROM or another identifier ends in the same 2 as the failures above.
    if (KorReadI2CEeprom8(handle, 0, &identifier) == KOR_SUCCESS &&
        _KorSelkListed(kSfpTypeThreeIdentifiers, identifier)) {
        return 3;
    }
    return 2;
}
