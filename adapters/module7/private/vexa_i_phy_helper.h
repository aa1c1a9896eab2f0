// The external PHY of part 0x2F: its own SPI flash is programmed through the PHY's MDIO
// registers in two stages. A small helper program is downloaded into the PHY's RAM and
// started; the helper then takes the PHY firmware image in buffers and erases, writes and
// verifies the flash. The PHY firmware version is read from two registers.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Registers by MDIO device.
constexpr uint32_t KOR_VEXA_PHY2F_DEV_VENDOR = 31;
constexpr uint32_t KOR_VEXA_PHY2F_DEV_PMA = 1;
constexpr uint32_t KOR_VEXA_PHY2F_DEV_RAM = 3;
constexpr uint16_t KOR_VEXA_PHY2F_REG_DOWNLOAD_MODE = 0xF008;  // bit 5
constexpr uint16_t KOR_VEXA_PHY2F_REG_RESET = 0xF001;          // bit 12
constexpr uint16_t KOR_VEXA_PHY2F_REG_BOOT = 0xC050;
constexpr uint16_t KOR_VEXA_PHY2F_REG_BOOT_READY = 0xC001;
constexpr uint16_t KOR_VEXA_PHY2F_REG_VERSION_HIGH = 0xC011;
constexpr uint16_t KOR_VEXA_PHY2F_REG_VERSION_LOW = 0xC012;
constexpr uint16_t KOR_VEXA_PHY2F_REG_RAM_ADDRESS_LOW = 0xD0F0;
constexpr uint16_t KOR_VEXA_PHY2F_REG_RAM_ADDRESS_HIGH = 0xD0F1;
constexpr uint16_t KOR_VEXA_PHY2F_REG_RAM_DATA = 0xD0F2;
constexpr uint16_t KOR_VEXA_PHY2F_REG_RAM_CHECKSUM = 0xD0F3;
constexpr uint16_t KOR_VEXA_PHY2F_REG_COMMAND = 0xC02A;
constexpr uint16_t KOR_VEXA_PHY2F_REG_MAX_BUFFER = 0xC028;
constexpr uint16_t KOR_VEXA_PHY2F_REG_BUFFER_SIZE = 0xC029;
constexpr uint16_t KOR_VEXA_PHY2F_REG_ADDRESS_LOW = 0xC02C;
constexpr uint16_t KOR_VEXA_PHY2F_REG_ADDRESS_HIGH = 0xC02D;
constexpr uint16_t KOR_VEXA_PHY2F_REG_WORDS_WRITTEN = 0xC02B;
constexpr uint16_t KOR_VEXA_PHY2F_REG_BUFFER_CHECKSUM = 0xC02F;
constexpr uint16_t KOR_VEXA_PHY2F_REG_SECTIONS = 0xC032;

// Helper commands and replies.
constexpr uint16_t KOR_VEXA_PHY2F_CMD_ERASE = 10;
constexpr uint16_t KOR_VEXA_PHY2F_CMD_PREPARE = 2;
constexpr uint16_t KOR_VEXA_PHY2F_CMD_WRITE_VERIFY = 6;
constexpr uint16_t KOR_VEXA_PHY2F_CMD_VERIFY_IMAGE = 7;
constexpr uint16_t KOR_VEXA_PHY2F_REPLY_DONE = 0x0100;
constexpr uint16_t KOR_VEXA_PHY2F_REPLY_BUSY = 0x0300;
constexpr uint16_t KOR_VEXA_PHY2F_REPLY_VERIFY_FAILED = 0x0400;

// The helper image: a chain of at most 8 sections of a 32-byte header and its data.
constexpr uint32_t KOR_VEXA_PHY2F_SECTION_HEADER = 32;
constexpr uint32_t KOR_VEXA_PHY2F_MAX_SECTIONS = 8;
constexpr uint32_t KOR_VEXA_PHY2F_HELPER_MAX = 51200;
constexpr uint32_t KOR_VEXA_PHY2F_FLASH_SIZE = 0x60100;
constexpr uint8_t KOR_VEXA_PHY2F_NO_START = 0x40;  // header byte 10
// Where the boot code keeps the index of its header slots, and the first slot.
constexpr uint32_t KOR_VEXA_PHY2F_BOOT_INDEX_ADDRESS = 0x0013FE8C;
constexpr uint32_t KOR_VEXA_PHY2F_BOOT_HEADER_SLOT = 0x9FF7;

struct KOR_VEXA_PHY2F_SECTION {
    uint32_t DataLength;
    uint32_t RamAddress;
    uint16_t ExpectedChecksum;  // already inverted back
    bool Start;
    uint32_t NextOffset;
};

// A field of `length` bits at bit `offset` of a 16-bit word (all bits from `offset` up when
// offset + length reaches 16).
uint16_t _KorVexaPhy2FGetWordField(uint16_t word, uint32_t offset, uint32_t length);
uint16_t _KorVexaPhy2FSetWordField(uint16_t word, uint32_t offset, uint32_t length, uint16_t value);
// Parses the header at `offset`; false when fewer than 32 bytes are left or its checksum fails.
bool _KorVexaPhy2FParseSectionHeader(const uint8_t* image, uint32_t size, uint32_t offset,
                                     KOR_VEXA_PHY2F_SECTION* section);

KOR_STATUS _KorVexaPhy2FProgramHelperImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                           KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaPhy2FWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t flag,
                                           KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaPhy2FDetectPhyFlash(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info);
// `record` is four 32-bit parts: the high and low bytes of the two version words.
KOR_STATUS _KorVexaPhy2FGetPhyFwVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t moduleType, void* record);
// `version` is a uint16_t: the first version word.
KOR_STATUS _KorVexaPhy2FGetPhyFwVersion(KOR_ADAPTER_HANDLE handle, void* version);
