// The 10-gigabit module's IPsec set-up (private/parvox_i_ipsec.h).
#include "private/parvox_i_ipsec.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_security_setup.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"

namespace {

// The security block's controls and the value each takes with IPsec on.
constexpr uint32_t kRegSecurityTxControl = 0x8800;
constexpr uint32_t kRegSecurityTxBuffer = 0x8808;
constexpr uint32_t kRegSecurityRxControl = 0x8D00;
constexpr uint32_t kSecurityTxOn = 4;
constexpr uint32_t kSecurityTxBufferOn = 0x15;
// The transmit table: index and command 0x8900, then the key and the salt (their offsets are
// placeholders of this module: the device's are not given; the simulated adapter uses them).
constexpr uint32_t kRegTxIndex = 0x8900;
constexpr uint32_t kRegTxKey = 0x8904;
constexpr uint32_t kRegTxSalt = 0x8914;
// The receive tables: index and command 0x8E00, then the fields.
constexpr uint32_t kRegRxIndex = 0x8E00;
constexpr uint32_t kRegRxAddress = 0x8E04;
constexpr uint32_t kRegRxSpi = 0x8E14;
constexpr uint32_t kRegRxIpIndex = 0x8E18;
constexpr uint32_t kRegRxKey = 0x8E1C;
constexpr uint32_t kRegRxSalt = 0x8E2C;
constexpr uint32_t kRegRxMode = 0x8E30;
constexpr uint32_t kEngineOn = 1u << 0;
constexpr uint32_t kStore = 1u << 31;
constexpr uint32_t kLoad = 1u << 30;
constexpr uint32_t kIndexShift = 3;
constexpr uint32_t kIndexMask = 0x3FF;
constexpr uint32_t kIndexBits = kIndexMask << kIndexShift;
constexpr uint32_t kTableIp = 2;
constexpr uint32_t kTableSpi = 4;
constexpr uint32_t kTableKey = 6;
constexpr uint32_t kTableBits = 6;
constexpr uint32_t kModeValid = 1u << 0;
constexpr uint32_t kModeIpv6 = 1u << 4;
constexpr uint32_t kModeProtocolOne = 1u << 2;
constexpr uint32_t kModeProtocolTwo = 3u << 2;
constexpr uint32_t kIpEntries = 128;
constexpr uint32_t kSpiEntries = 1024;

// The SA-table entry and the table record's flag bytes (after its table pointer and count).
constexpr size_t kSaKey = 4 * KOR_IPSEC_SA_WORD_KEY;
constexpr size_t kSaSalt = 4 * KOR_IPSEC_SA_WORD_SALT;
constexpr size_t kSaAddress = 4 * KOR_IPSEC_SA_WORD_ADDRESS;
constexpr size_t kSaSpi = 4 * KOR_IPSEC_SA_WORD_SPI;
constexpr size_t kSaProtocol = 4 * KOR_IPSEC_SA_WORD_PROTOCOL;
constexpr size_t kSaIpv6 = KOR_IPSEC_SA_BYTE_IPV6;
constexpr size_t kSaAction = KOR_IPSEC_SA_BYTE_ACTION;
constexpr uint8_t kActionDelete = 1;
// The SA table record's family flag: clear the tables before programming them.
constexpr size_t kFlagClearFirst = KOR_IPSEC_FLAG_FAMILY;

struct Association {
    uint32_t Address[4];
    uint32_t Spi;
    uint32_t Key[4];
    uint32_t Salt;
    uint32_t Mode;
};

uint32_t _Word(const uint8_t* at) {
    uint32_t v = 0;
    memcpy(&v, at, sizeof(v));
    return v;
}

void _Update(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear) {
    (void)_KorParvoxWrite(adapter, offset, (_KorParvoxReadOr(adapter, offset, 0) & ~clear) | set);
}

// Waits for a command bit of an index register to clear: 0 or 0xC86A0004.
KOR_STATUS _Wait(KorAdapter* adapter, uint32_t offset, uint32_t bit, const char* message) {
    uint32_t polls = 0;
    while ((_KorParvoxReadOr(adapter, offset, bit) & bit) != 0) {
        if (++polls == KOR_PARVOX_IPSEC_POLLS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s", message);
            return KOR_TIMEOUT_ERROR;
        }
        KorDelayMicroseconds(KOR_PARVOX_IPSEC_POLL_US);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _RxCommand(KorAdapter* adapter, uint32_t index, uint32_t table, uint32_t command) {
    const uint32_t value = (_KorParvoxReadOr(adapter, kRegRxIndex, 0) & ~(kIndexBits | kTableBits | kStore | kLoad)) |
                           (index & kIndexMask) << kIndexShift | table | command;
    (void)_KorParvoxWrite(adapter, kRegRxIndex, value);
    return command == kStore
               ? _Wait(adapter, kRegRxIndex, kStore, "Write Incomplete in KorIpSecStoreRxSaTableEntry function")
               : _Wait(adapter, kRegRxIndex, kLoad, "Read Incomplete in KorIpSecLoadRxSaTableEntry function");
}

KOR_STATUS _StoreTx(KorAdapter* adapter, uint32_t index, const uint32_t* key, uint32_t salt) {
    for (uint32_t i = 0; i < 4; ++i) {
        (void)_KorParvoxWrite(adapter, kRegTxKey + 4 * i, key[i]);
    }
    (void)_KorParvoxWrite(adapter, kRegTxSalt, salt);
    const uint32_t value = (_KorParvoxReadOr(adapter, kRegTxIndex, 0) & ~(kIndexBits | kStore)) |
                           (index & kIndexMask) << kIndexShift | kStore;
    (void)_KorParvoxWrite(adapter, kRegTxIndex, value);
    return _Wait(adapter, kRegTxIndex, kStore, "Write Incomplete in KorIpSecStoreTxSaTableEntry function");
}

KOR_STATUS _StoreIp(KorAdapter* adapter, uint32_t index, const uint32_t* address) {
    for (uint32_t i = 0; i < 4; ++i) {
        (void)_KorParvoxWrite(adapter, kRegRxAddress + 4 * i, __builtin_bswap32(address[i]));
    }
    return _RxCommand(adapter, index, kTableIp, kStore);
}

KOR_STATUS _LoadIp(KorAdapter* adapter, uint32_t index, uint32_t* address) {
    const KOR_STATUS status = _RxCommand(adapter, index, kTableIp, kLoad);
    for (uint32_t i = 0; i < 4; ++i) {
        address[i] = __builtin_bswap32(_KorParvoxReadOr(adapter, kRegRxAddress + 4 * i, 0));
    }
    return status;
}

// An SPI entry: its SPI and IP index, and its key, salt and mode.
KOR_STATUS _StoreSpi(KorAdapter* adapter, uint32_t index, uint32_t spi, uint32_t ipIndex, const uint32_t* key,
                     uint32_t salt, uint32_t mode) {
    (void)_KorParvoxWrite(adapter, kRegRxSpi, __builtin_bswap32(spi));
    (void)_KorParvoxWrite(adapter, kRegRxIpIndex, ipIndex);
    KOR_STATUS status = _RxCommand(adapter, index, kTableSpi, kStore);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        (void)_KorParvoxWrite(adapter, kRegRxKey + 4 * i, key[i]);
    }
    (void)_KorParvoxWrite(adapter, kRegRxSalt, salt);
    (void)_KorParvoxWrite(adapter, kRegRxMode, mode);
    return _RxCommand(adapter, index, kTableKey, kStore);
}

// The SPI, IP index and valid mark of SPI entry `index`.
KOR_STATUS _LoadSpi(KorAdapter* adapter, uint32_t index, uint32_t* spi, uint32_t* ipIndex, bool* valid) {
    KOR_STATUS status = _RxCommand(adapter, index, kTableSpi, kLoad);
    *spi = __builtin_bswap32(_KorParvoxReadOr(adapter, kRegRxSpi, 0));
    *ipIndex = _KorParvoxReadOr(adapter, kRegRxIpIndex, 0);
    if (status == KOR_SUCCESS) {
        status = _RxCommand(adapter, index, kTableKey, kLoad);
    }
    *valid = (_KorParvoxReadOr(adapter, kRegRxMode, 0) & kModeValid) != 0;
    return status;
}

bool _Empty(const uint32_t* address) { return (address[0] | address[1] | address[2] | address[3]) == 0; }

// Finds the IP entry of `address` (*found) and the first free one (*free, kIpEntries: none).
KOR_STATUS _FindIp(KorAdapter* adapter, const uint32_t* address, uint32_t* found, uint32_t* free) {
    *found = kIpEntries;
    *free = kIpEntries;
    for (uint32_t i = 0; i < kIpEntries; ++i) {
        uint32_t held[4] = {};
        const KOR_STATUS status = _LoadIp(adapter, i, held);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (_Empty(held)) {
            *free = *free == kIpEntries ? i : *free;
        } else if (memcmp(held, address, sizeof(held)) == 0) {
            *found = i;
            return KOR_SUCCESS;
        }
    }
    return KOR_SUCCESS;
}

// Visits the SPI entries in order with their SPI, IP index and valid mark until `visit`
// answers true: 0, or the failure of a load.
template <typename F>
KOR_STATUS _ScanSpi(KorAdapter* adapter, F visit) {
    for (uint32_t i = 0; i < kSpiEntries; ++i) {
        uint32_t spi = 0, ipIndex = 0;
        bool valid = false;
        const KOR_STATUS status = _LoadSpi(adapter, i, &spi, &ipIndex, &valid);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (visit(i, spi, ipIndex, valid)) {
            break;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _AddReceive(KorAdapter* adapter, const Association& a) {
    uint32_t ip = 0;
    uint32_t free = 0;
    KOR_STATUS status = _FindIp(adapter, a.Address, &ip, &free);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (ip == kIpEntries) {
        if (free == kIpEntries) {
            KorDebugPrint(KOR_TRACE_SECURITY, "Ipaddress table is full. No more IP addresses will be added.\n");
            return KOR_NOT_ENOUGH_SPACE;
        }
        ip = free;
        status = _StoreIp(adapter, ip, a.Address);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    // The association of this address and SPI, else the first entry not in use (an entry is in
    // use by its valid mark: an association of IP entry 0 has IP index 0 too).
    uint32_t target = kSpiEntries;
    status = _ScanSpi(adapter, [&](uint32_t i, uint32_t spi, uint32_t ipIndex, bool valid) {
        if (valid && spi == a.Spi && ipIndex == ip) {
            target = i;
            return true;
        }
        if (!valid && target == kSpiEntries) {
            target = i;
        }
        return false;
    });
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (target == kSpiEntries) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    return _StoreSpi(adapter, target, a.Spi, ip, a.Key, a.Salt, a.Mode);
}

KOR_STATUS _DeleteReceive(KorAdapter* adapter, const Association& a) {
    uint32_t ip = 0;
    uint32_t free = 0;
    KOR_STATUS status = _FindIp(adapter, a.Address, &ip, &free);
    if (status != KOR_SUCCESS || ip == kIpEntries) {
        return status;
    }
    uint32_t users = 0;
    static const uint32_t kZero[4] = {};
    KOR_STATUS cleared = KOR_SUCCESS;
    status = _ScanSpi(adapter, [&](uint32_t i, uint32_t spi, uint32_t ipIndex, bool valid) {
        if (valid && ipIndex == ip) {
            if (spi != a.Spi) {
                ++users;
            } else {
                cleared = _StoreSpi(adapter, i, 0, 0, kZero, 0, 0);
            }
        }
        return cleared != KOR_SUCCESS;
    });
    if (status != KOR_SUCCESS || cleared != KOR_SUCCESS) {
        return status != KOR_SUCCESS ? status : cleared;
    }
    // The address goes when no other association refers to it.
    return users == 0 ? _StoreIp(adapter, ip, kZero) : KOR_SUCCESS;
}

Association _FromEntry(const uint8_t* e) {
    Association a = {};
    for (uint32_t i = 0; i < 4; ++i) {
        a.Key[i] = _Word(e + kSaKey + 4 * i);
        a.Address[i] = _Word(e + kSaAddress + 4 * i);
    }
    a.Salt = _Word(e + kSaSalt);
    a.Spi = _Word(e + kSaSpi);
    const uint32_t protocol = _Word(e + kSaProtocol);
    a.Mode = kModeValid | (e[kSaIpv6] != 0 ? kModeIpv6 : 0) |
             (protocol == 1   ? kModeProtocolOne
              : protocol == 2 ? kModeProtocolTwo
                              : 0);
    return a;
}

KOR_STATUS _ClearTables(KorAdapter* adapter, uint32_t associations) {
    static const uint32_t kZero[4] = {};
    for (uint32_t i = 0; i < kIpEntries; ++i) {
        const KOR_STATUS status = _StoreIp(adapter, i, kZero);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    for (uint32_t i = 0; i < associations; ++i) {
        _Update(adapter, kRegRxMode, 0, kModeValid);
        KOR_STATUS status = _StoreSpi(adapter, i, 0, 0, kZero, 0, 0);
        if (status == KOR_SUCCESS) {
            status = _StoreTx(adapter, i, kZero, 0);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _ProgramTable(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter) {
    const uint8_t* flags = KorIpSecSaTableFlags(adapter);
    _Update(adapter, kRegTxIndex, flags[KOR_IPSEC_FLAG_TRANSMIT] != 0 ? kEngineOn : 0, kEngineOn);
    _Update(adapter, kRegRxIndex, flags[KOR_IPSEC_FLAG_RECEIVE] != 0 ? kEngineOn : 0, kEngineOn);
    KOR_STATUS status = KOR_SUCCESS;
    if (flags[kFlagClearFirst] != 0) {
        status = _ClearTables(adapter, KorIpSecSaEntryLimit(handle, kSpiEntries));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    KorForEachIpSecSaEntry(handle, adapter, kSpiEntries, [&](uint32_t i, const uint8_t* e) {
        const Association a = _FromEntry(e);
        const bool remove = e[kSaAction] == kActionDelete;
        static const uint32_t kZero[4] = {};
        status = _StoreTx(adapter, i, remove ? kZero : a.Key, remove ? 0 : a.Salt);
        if (status == KOR_SUCCESS) {
            status = remove ? _DeleteReceive(adapter, a) : _AddReceive(adapter, a);
        }
        if (status == 1) {
            KorDebugPrint(KOR_TRACE_SECURITY, "Invalid parameter at index = %d\n", i);
        }
        return status != KOR_TIMEOUT_ERROR && status != KOR_NOT_ENOUGH_SPACE;
    });
    return status;
}

void _SwitchOff(KOR_ADAPTER_HANDLE /*handle*/, KorAdapter* adapter) {
    _Update(adapter, kRegTxIndex, 0, kEngineOn);
    _Update(adapter, kRegRxIndex, 0, kEngineOn);
}

// The security block's controls with IPsec on, at every switch on.
void _OpenSecurityBlock(KorAdapter* adapter) {
    (void)_KorParvoxWrite(adapter, kRegSecurityTxControl, kSecurityTxOn);
    (void)_KorParvoxWrite(adapter, kRegSecurityTxBuffer, kSecurityTxBufferOn);
    (void)_KorParvoxWrite(adapter, kRegSecurityRxControl, 0);
}

constexpr KOR_IPSEC_FAMILY kIpSec = {_SwitchOff, _OpenSecurityBlock, _ProgramTable, "IpSec initialization complete.\n"};

}  // namespace

KOR_STATUS _KorParvoxSetupIpSec(KOR_ADAPTER_HANDLE handle, bool allocateTable, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType < KOR_MAC_TYPE_PARVOX_TQB || adapter->MacType >= KOR_MAC_TYPE_PARVOX_OTHER) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    return KorSwitchIpSec(handle, adapter, kIpSec, allocateTable, enable);
}
