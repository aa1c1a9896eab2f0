// Receive-address, multicast, pool and VLAN filter tables, and the addresses the EEPROM
// stores.
#include "parvox_filters.h"

#include <cstring>

#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

// Programs the device's receive filters through registers: exact unicast entries, a hashed
// multicast table, the pool bits of each entry and the VLAN tables, and also handles the addresses
// kept in the EEPROM. An address entry and its pool bits belong together: setting an entry adds a
// pool bit, and taking away the last pool bit can clear the entry. Counts and the multicast copy
// live in parvox_hw and are shared by the list updates, so parvox_init_rx_addrs_generic, which
// resets the counts, comes before them. Where a _generic method needs another one, it goes through
// a wrapper such as parvox_set_rar.
uint32_t _parvox_rar_low(uint32_t i) {
    return i < PARVOX_RAR_LOW_ENTRIES ? PARVOX_RAR_LOW_FIRST + 8 * i : PARVOX_RAR_LOW_REST + 8 * i;
}
// Both bases are added to 8 times the whole entry number, also from PARVOX_RAR_LOW_ENTRIES on, so
// a _REST base must already allow for the entries before it.
uint32_t _parvox_rar_high(uint32_t i) {
    return i < PARVOX_RAR_LOW_ENTRIES ? PARVOX_RAR_HIGH_FIRST + 8 * i : PARVOX_RAR_HIGH_REST + 8 * i;
}

// Guards the register offsets made from the index: anything from rar_count up would reach past the
// table. The caller's name is passed in so that the message shows which method refused.
bool _parvox_rar_index_valid(parvox_hw* hw, uint32_t index, const char* caller) {
    if (index < hw->mac.rar_count) {
        return true;
    }
    parvox_debug("%s: RAR index %d is out of range.\n\n", caller, index);
    return false;
}

void _parvox_debug_addr(const char* caller, const char* lead, const uint8_t* a) {
    parvox_debug("%s: %s%.2X %.2X %.2X ", caller, lead, a[0], a[1], a[2]);
    parvox_debug("%s: %.2X %.2X %.2X\n", caller, a[3], a[4], a[5]);
}

// The SAN MAC block word of this port's address (3 words further on port 1).
int _parvox_san_mac_offset(parvox_hw* hw, uint16_t* offset) {
    // One address fills three 16-bit words. With a stored pointer of 0x0100, function 0 gets
    // offset 0x0100 and any other function gets 0x0103.
    uint16_t pointer = 0;
    // Pointers 0 and 0xFFFF count as no block, the same as a failed read, so callers see one error
    // code for all three cases.
    if (parvox_get_san_mac_addr_offset(hw, &pointer) != PARVOX_SUCCESS || pointer == 0 || pointer == 0xFFFF) {
        return PARVOX_ERR_NO_SAN_ADDR_PTR;
    }
    // Comes before bus.func is read below, because that number picks the block. The op may be
    // null, and then bus.func is used as it stands.
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    *offset = (uint16_t)(hw->bus.func != 0 ? pointer + 3 : pointer);
    return PARVOX_SUCCESS;
}

}  // namespace

// ---- Receive-address entries ------------------------------------------------------------------------------------
int parvox_get_mac_addr_generic(parvox_hw* hw, uint8_t* addr) {
    parvox_trace_entry(__func__);
    // The address lies in the registers lowest byte first: 02:11:22:33:44:55 is low 0x33221102
    // with 0x5544 in the bottom half of high. The upper half of high holds flags and is cut off by
    // the casts.
    const uint32_t low = parvox_read_reg(hw, _parvox_rar_low(0));
    const uint32_t high = parvox_read_reg(hw, _parvox_rar_high(0));
    for (uint32_t i = 0; i < 4; ++i) {
        addr[i] = (uint8_t)(low >> (8 * i));
    }
    addr[4] = (uint8_t)high;
    addr[5] = (uint8_t)(high >> 8);
    return PARVOX_SUCCESS;
}

// Accepts an address that can be a station's own. Bit 0 of the first byte marks a group address,
// so broadcast FF:FF:FF:FF:FF:FF is refused by the first test too.
int parvox_validate_mac_addr(const uint8_t* addr) {
    parvox_trace_entry(__func__);
    if ((addr[0] & 1) != 0) {
        parvox_debug("%s: MAC address is multicast\n", __func__);
        return PARVOX_ERR_INVALID_MAC_ADDR;
    }
    static constexpr uint8_t kZero[6] = {};
    if (memcmp(addr, kZero, 6) == 0) {
        parvox_debug("%s: MAC address is all zeros\n", __func__);
        return PARVOX_ERR_INVALID_MAC_ADDR;
    }
    return PARVOX_SUCCESS;
}

// Writes one entry and adds the pool to it. The address itself is not checked here;
// parvox_validate_mac_addr is a separate step for the caller.
int parvox_set_rar_generic(parvox_hw* hw, uint32_t index, const uint8_t* addr, uint32_t pool, uint32_t enable) {
    parvox_trace_entry(__func__);
    if (!_parvox_rar_index_valid(hw, index, __func__)) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    // With the generic method the pool bit is added to those already set, so calling this again
    // with another pool makes the entry serve both.
    parvox_set_vmdq(hw, index, pool);
    const uint32_t low =
        (uint32_t)addr[0] | ((uint32_t)addr[1] << 8) | ((uint32_t)addr[2] << 16) | ((uint32_t)addr[3] << 24);
    // Read, mask and merge: the bits in PARVOX_RAR_HIGH_KEPT survive, while the old address bytes
    // must go, or they would be mixed into the new ones by the OR.
    uint32_t high = parvox_read_reg(hw, _parvox_rar_high(index)) & PARVOX_RAR_HIGH_KEPT;
    high |= (uint32_t)addr[4] | ((uint32_t)addr[5] << 8);
    if (enable != 0) {
        high |= PARVOX_RAR_HIGH_VALID;
    }
    // Low goes first because high carries the valid bit: an entry that was unused starts to match
    // only when its whole address is in place.
    parvox_write_reg(hw, _parvox_rar_low(index), low);
    parvox_write_reg(hw, _parvox_rar_high(index), high);
    return PARVOX_SUCCESS;
}

int parvox_clear_rar_generic(parvox_hw* hw, uint32_t index) {
    parvox_trace_entry(__func__);
    if (!_parvox_rar_index_valid(hw, index, __func__)) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    // High is masked and not zeroed, so the bits that parvox_set_rar_generic preserves survive a
    // clear as well.
    const uint32_t high = parvox_read_reg(hw, _parvox_rar_high(index)) & PARVOX_RAR_HIGH_KEPT;
    parvox_write_reg(hw, _parvox_rar_low(index), 0);
    parvox_write_reg(hw, _parvox_rar_high(index), high);
    // Pool bits live in registers of their own and would outlast the address. This call may lead
    // back here once the pool words are empty; the second pass finds them zero and stops.
    parvox_clear_vmdq(hw, index, PARVOX_CLEAR_VMDQ_ALL);
    return PARVOX_SUCCESS;
}

int parvox_init_rx_addrs_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (parvox_validate_mac_addr(hw->mac.addr) != PARVOX_SUCCESS) {
        // Without a usable address in hw->mac.addr, the one already in entry 0 is adopted, so
        // afterwards the structure and the device agree in both branches.
        parvox_get_mac_addr(hw, hw->mac.addr);
        _parvox_debug_addr(__func__, " Keeping Current RAR0 Addr =", hw->mac.addr);
    } else {
        parvox_debug("%s: Overriding MAC Address in RAR[0]\n", __func__);
        _parvox_debug_addr(__func__, " New MAC Addr =", hw->mac.addr);
        parvox_set_rar(hw, 0, hw->mac.addr, 0, 1);
    }
    // parvox_set_rar above was given pool 0, so its pool bit is removed again. Entry 0 is exempt
    // from the clearing of entries without pools, so its address stays.
    parvox_clear_vmdq(hw, 0, PARVOX_CLEAR_VMDQ_ALL);
    hw->addr_filter.overflow_address_count = 0;
    // Entry 0 belongs to the station address and counts as used; secondary addresses therefore
    // start at entry 1.
    hw->addr_filter.rar_used_count = 1;
    parvox_debug("%s: Clearing RAR[1-%d]\n", __func__, hw->mac.rar_count - 1);
    for (uint32_t i = 1; i < hw->mac.rar_count; ++i) {
        parvox_write_reg(hw, _parvox_rar_low(i), 0);
        parvox_write_reg(hw, _parvox_rar_high(i), 0);
    }
    hw->addr_filter.mta_in_use = 0;
    // Written without PARVOX_MC_CONTROL_ENABLE, so the multicast table is switched off before its
    // words are cleared. It comes on again when a list update has added an address.
    parvox_write_reg(hw, PARVOX_MC_CONTROL, hw->mac.mc_select_mode);
    parvox_debug("%s:  Clearing MTA\n", __func__);
    for (uint32_t i = 0; i < hw->mac.mc_table_size; ++i) {
        parvox_write_reg(hw, PARVOX_MTA + 4 * i, 0);
    }
    parvox_init_uta_tables(hw);
    return PARVOX_SUCCESS;
}

void parvox_add_uc_addr(parvox_hw* hw, const uint8_t* addr, uint32_t pool) {
    parvox_trace_entry(__func__);
    parvox_debug("%s:  UC Addr = %.2X %.2X %.2X %.2X %.2X %.2X\n", __func__, addr[0], addr[1], addr[2], addr[3],
                 addr[4], addr[5]);
    // rar_used_count is both the number of entries in use and the index of the next one. With
    // rar_count 128 and 127 used, the address goes to entry 127; the one after it is only counted
    // as overflow.
    if (hw->addr_filter.rar_used_count < hw->mac.rar_count) {
        const uint32_t index = hw->addr_filter.rar_used_count;
        parvox_set_rar(hw, index, addr, pool, 1);
        parvox_debug("%s: Added a secondary address to RAR[%d]\n", __func__, index);
        hw->addr_filter.rar_used_count++;
    } else {
        hw->addr_filter.overflow_address_count++;
    }
    parvox_debug("%s: parvox_add_uc_addr Complete\n", __func__);
}

// Replaces the whole secondary list: old entries are cleared, then each address that the iterator
// yields is added. The iterator moves the cursor itself, and count must not exceed what it can
// deliver.
int parvox_update_uc_addr_list_generic(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next) {
    parvox_trace_entry(__func__);
    // Both old values are saved before the reset: old_used bounds the clearing loop, and
    // old_overflow shows below whether promiscuous mode has to change.
    const uint32_t old_overflow = hw->addr_filter.overflow_address_count;
    const uint32_t old_used = hw->addr_filter.rar_used_count;
    hw->addr_filter.rar_used_count = 1;
    hw->addr_filter.overflow_address_count = 0;
    parvox_debug("%s: Clearing RAR[1-%d]\n", __func__, old_used);
    for (uint32_t i = 1; i < old_used && i < hw->mac.rar_count; ++i) {
        parvox_write_reg(hw, _parvox_rar_low(i), 0);
        parvox_write_reg(hw, _parvox_rar_high(i), 0);
    }
    uint8_t* cursor = list;
    for (uint32_t i = 0; i < count; ++i) {
        parvox_debug("%s:  Adding the secondary addresses:\n", __func__);
        uint32_t pool = 0;
        const uint8_t* addr = next(hw, &cursor, &pool);
        parvox_add_uc_addr(hw, addr, pool);
    }
    // When the caller chose promiscuous mode itself, the bit is left alone. Otherwise it is
    // written only on a change: overflow going from 0 to 3 sets it, 3 to 2 writes nothing, 2 to 0
    // clears it.
    if (hw->addr_filter.caller_set_promisc == 0) {
        const uint32_t filter = parvox_read_reg(hw, PARVOX_FILTER_CONTROL);
        if (hw->addr_filter.overflow_address_count != 0 && old_overflow == 0) {
            parvox_debug("%s:  Entering address overflow promisc mode\n", __func__);
            parvox_write_reg(hw, PARVOX_FILTER_CONTROL, filter | PARVOX_FILTER_CONTROL_UC_PROMISC);
        } else if (hw->addr_filter.overflow_address_count == 0 && old_overflow != 0) {
            parvox_debug("%s:  Leaving address overflow promisc mode\n", __func__);
            parvox_write_reg(hw, PARVOX_FILTER_CONTROL, filter & ~PARVOX_FILTER_CONTROL_UC_PROMISC);
        }
    }
    parvox_debug("%s: parvox_update_uc_addr_list_generic Complete\n", __func__);
    return PARVOX_SUCCESS;
}

// A full table (no matching, free or new entry below the table size) gives -10: the entry
// past the table would be refused by set_rar, so it is never reported as the one used.
int parvox_insert_mac_addr_generic(parvox_hw* hw, const uint8_t* addr, uint32_t pool) {
    parvox_trace_entry(__func__);
    uint32_t result = 0;
    // rar_top_index is one past the highest entry this method has filled, and 0 means none yet.
    // parvox_add_uc_addr goes by rar_used_count instead, and neither method updates the other's
    // counter.
    if (hw->mac.rar_top_index == 0) {
        parvox_set_rar(hw, 0, addr, pool, 1);
        hw->mac.rar_top_index = 1;
        result = 0;
    } else {
        const uint32_t not_found = 0xFFFFFFFF;
        uint32_t first_free = not_found;
        uint32_t match = not_found;
        const uint32_t want_low =
            (uint32_t)addr[0] | ((uint32_t)addr[1] << 8) | ((uint32_t)addr[2] << 16) | ((uint32_t)addr[3] << 24);
        const uint32_t want_high = (uint32_t)addr[4] | ((uint32_t)addr[5] << 8);
        // The scan goes on after a free entry is found, since the address may sit further up;
        // stopping early could store it twice. The low register is read only when the high half
        // matches.
        for (uint32_t i = 0; i < hw->mac.rar_top_index && i < hw->mac.rar_count; ++i) {
            const uint32_t high = parvox_read_reg(hw, _parvox_rar_high(i));
            if ((high & PARVOX_RAR_HIGH_VALID) == 0) {
                if (first_free == not_found) {
                    first_free = i;
                }
                continue;
            }
            if ((high & 0xFFFF) == want_high && parvox_read_reg(hw, _parvox_rar_low(i)) == want_low) {
                match = i;
                break;
            }
        }
        // Order of choice: the matching entry, then the first hole, then a new entry at the top.
        // With entries 0, 1 and 3 valid and no match, entry 2 is reused and rar_top_index stays 4.
        if (match != not_found) {
            parvox_set_vmdq(hw, match, pool);
            result = match;
        } else if (first_free != not_found) {
            parvox_set_rar(hw, first_free, addr, pool, 1);
            result = first_free;
        } else if (hw->mac.rar_top_index < hw->mac.rar_count) {
            result = hw->mac.rar_top_index;
            parvox_set_rar(hw, result, addr, pool, 1);
            hw->mac.rar_top_index++;
        } else {
            parvox_debug("%s: no free receive-address entry\n", __func__);
            return PARVOX_ERR_INVALID_MAC_ADDR;
        }
    }
    // Entry 0 is kept out of pool 0, even if the call above has just added that bit.
    if (result == 0) {
        parvox_clear_vmdq(hw, 0, 0);
    }
    // Zero or more is the entry used and a negative value is an error, so a caller must not test
    // for PARVOX_SUCCESS alone.
    return (int)result;
}

// ---- Multicast ----------------------------------------------------------------------------------------------------
uint32_t parvox_mta_vector(parvox_hw* hw, const uint8_t* addr) {
    uint32_t vector = 0;
    // Each mode picks another 12-bit window of the last two address bytes. For bytes 0x12 and
    // 0x34, mode 0 gives 0x341, mode 1 gives 0x682 and mode 3 gives 0x3412, cut to 0x412.
    switch (hw->mac.mc_select_mode) {
    case 0: vector = ((uint32_t)addr[4] >> 4) | ((uint32_t)addr[5] << 4); break;
    case 1: vector = ((uint32_t)addr[4] >> 3) | ((uint32_t)addr[5] << 5); break;
    case 2: vector = ((uint32_t)addr[4] >> 2) | ((uint32_t)addr[5] << 6); break;
    case 3: vector = (uint32_t)addr[4] | ((uint32_t)addr[5] << 8); break;
    default: parvox_debug("%s: MC filter type param set incorrectly\n", __func__); return 0;
    }
    return vector & 0xFFF;
}

// Marks the address in the memory copy only; parvox_update_mc_addr_list_generic writes the copy to
// the device.
void parvox_set_mta(parvox_hw* hw, const uint8_t* addr) {
    parvox_trace_entry(__func__);
    hw->addr_filter.mta_in_use++;
    const uint32_t vector = parvox_mta_vector(hw, addr);
    parvox_debug("%s:  bit-vector = 0x%03X\n", __func__, vector);
    // The upper 7 bits of the vector choose the word and the lower 5 the bit: 0x341 is word 26,
    // bit 1. Addresses with the same vector share a bit, so one bit cannot be cleared on behalf of
    // a single address.
    hw->mac.mc_table_copy[(vector >> 5) & 0x7F] |= 1u << (vector & 0x1F);
}

int parvox_update_mc_addr_list_generic(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next,
                                       bool clear) {
    parvox_trace_entry(__func__);
    hw->addr_filter.mc_addr_count = count;
    hw->addr_filter.mta_in_use = 0;
    // With clear false, bits from earlier lists stay in the copy and are written out again with
    // the new ones. mta_in_use restarts in either case and counts this list alone.
    if (clear) {
        parvox_debug("%s:  Clearing MTA\n", __func__);
        memset(hw->mac.mc_table_copy, 0, sizeof(hw->mac.mc_table_copy));
    }
    uint8_t* cursor = list;
    for (uint32_t i = 0; i < count; ++i) {
        parvox_debug("%s:  Adding the multicast addresses:\n", __func__);
        uint32_t pool = 0;
        parvox_set_mta(hw, next(hw, &cursor, &pool));
    }
    // Two bounds apply: the device's table size and the length of the copy, so neither is overrun
    // when they differ.
    for (uint32_t i = 0; i < hw->mac.mc_table_size && i < PARVOX_MC_TABLE_WORDS; ++i) {
        parvox_write_reg(hw, PARVOX_MTA + 4 * i, hw->mac.mc_table_copy[i]);
    }
    // An empty list leaves the control register as it was.
    if (hw->addr_filter.mta_in_use != 0) {
        parvox_write_reg(hw, PARVOX_MC_CONTROL, hw->mac.mc_select_mode | PARVOX_MC_CONTROL_ENABLE);
    }
    parvox_debug("%s: parvox_update_mc_addr_list_generic Complete\n", __func__);
    return PARVOX_SUCCESS;
}

int parvox_enable_mc_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->addr_filter.mta_in_use != 0) {
        parvox_write_reg(hw, PARVOX_MC_CONTROL, hw->mac.mc_select_mode | PARVOX_MC_CONTROL_ENABLE);
    }
    return PARVOX_SUCCESS;
}

int parvox_disable_mc_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // When no address was added there is nothing to switch off, and the register is not touched.
    if (hw->addr_filter.mta_in_use != 0) {
        parvox_write_reg(hw, PARVOX_MC_CONTROL, hw->mac.mc_select_mode);
    }
    return PARVOX_SUCCESS;
}

// ---- Pools -------------------------------------------------------------------------------------------------------
int parvox_set_vmdq_generic(parvox_hw* hw, uint32_t rar, uint32_t pool) {
    parvox_trace_entry(__func__);
    if (!_parvox_rar_index_valid(hw, rar, __func__)) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    // Each entry has two 32-bit pool words, 8 bytes apart from entry to entry. Pool 35 on entry 2
    // is bit 3 of the high word at offset 16.
    const uint32_t reg = pool < 32 ? PARVOX_RAR_POOL_LOW + 8 * rar : PARVOX_RAR_POOL_HIGH + 8 * rar;
    parvox_write_reg(hw, reg, parvox_read_reg(hw, reg) | (1u << (pool % 32)));
    return PARVOX_SUCCESS;
}

int parvox_clear_vmdq_generic(parvox_hw* hw, uint32_t rar, uint32_t pool) {
    parvox_trace_entry(__func__);
    if (!_parvox_rar_index_valid(hw, rar, __func__)) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    const uint32_t low_reg = PARVOX_RAR_POOL_LOW + 8 * rar;
    const uint32_t high_reg = PARVOX_RAR_POOL_HIGH + 8 * rar;
    uint32_t low = parvox_read_reg(hw, low_reg);
    uint32_t high = parvox_read_reg(hw, high_reg);
    // Besides saving writes, this return ends the mutual calls with parvox_clear_rar, which clears
    // pools in turn.
    if (low == 0 && high == 0) {
        return PARVOX_SUCCESS;
    }
    if (pool == PARVOX_CLEAR_VMDQ_ALL) {
        if (low != 0) {
            parvox_write_reg(hw, low_reg, 0);
            // The word is read back, so the test below goes by what the device now holds and not
            // by the value written.
            low = parvox_read_reg(hw, low_reg);
        }
        if (high != 0) {
            parvox_write_reg(hw, high_reg, 0);
            high = parvox_read_reg(hw, high_reg);
        }
    } else if (pool < 32) {
        low &= ~(1u << pool);
        parvox_write_reg(hw, low_reg, low);
    } else {
        high &= ~(1u << (pool % 32));
        parvox_write_reg(hw, high_reg, high);
    }
    // An entry that serves no pool is freed. Entry 0 and the SAN MAC entry keep their address even
    // with no pool left.
    if (low == 0 && high == 0 && rar != 0 && rar != hw->mac.san_mac_rar_index) {
        parvox_clear_rar(hw, rar);
    }
    return PARVOX_SUCCESS;
}

// Assigns exactly one pool, unlike parvox_set_vmdq_generic, which adds one: the other word is
// zeroed. Pool 40 gives low 0 and high 0x100.
int parvox_set_vmdq_san_mac_generic(parvox_hw* hw, uint32_t pool) {
    parvox_trace_entry(__func__);
    const uint32_t rar = hw->mac.san_mac_rar_index;
    if (pool < 32) {
        parvox_write_reg(hw, PARVOX_RAR_POOL_LOW + 8 * rar, 1u << pool);
        parvox_write_reg(hw, PARVOX_RAR_POOL_HIGH + 8 * rar, 0);
    } else {
        parvox_write_reg(hw, PARVOX_RAR_POOL_LOW + 8 * rar, 0);
        parvox_write_reg(hw, PARVOX_RAR_POOL_HIGH + 8 * rar, 1u << (pool % 32));
    }
    return PARVOX_SUCCESS;
}

int parvox_init_uta_tables_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_debug("%s:  Clearing UTA\n", __func__);
    for (uint32_t i = 0; i < PARVOX_UTA_COUNT; ++i) {
        parvox_write_reg(hw, PARVOX_UTA + 4 * i, 0);
    }
    return PARVOX_SUCCESS;
}

void parvox_set_mac_anti_spoofing(parvox_hw* hw, bool enable, uint32_t pool) {
    if (hw->mac.type == PARVOX_MAC_TQA) {
        return;
    }
    // One register serves eight pools, with the MAC bits at the bottom and the VLAN bits from
    // PARVOX_ANTI_SPOOF_VLAN_SHIFT up. Pool 10 uses the second register, bit 2 of its group.
    const uint32_t reg = PARVOX_ANTI_SPOOF + 4 * (pool / 8);
    const uint32_t bit = 1u << (pool % 8);
    const uint32_t value = parvox_read_reg(hw, reg);
    parvox_write_reg(hw, reg, enable ? value | bit : value & ~bit);
}

void parvox_set_vlan_anti_spoofing(parvox_hw* hw, bool enable, uint32_t pool) {
    if (hw->mac.type == PARVOX_MAC_TQA) {
        return;
    }
    const uint32_t reg = PARVOX_ANTI_SPOOF + 4 * (pool / 8);
    const uint32_t bit = 1u << (PARVOX_ANTI_SPOOF_VLAN_SHIFT + pool % 8);
    const uint32_t value = parvox_read_reg(hw, reg);
    parvox_write_reg(hw, reg, enable ? value | bit : value & ~bit);
}

int parvox_flush_pool_tx_queues_generic(parvox_hw* hw, uint32_t pool) {
    parvox_trace_entry(__func__);
    if (pool >= PARVOX_POOL_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    // Indexed by the masked layout field, which must stay within 0 to 3. Layout 0 has no pools and
    // ends in PARVOX_ERR_CONFIG.
    static constexpr uint32_t kQueuesPerPool[4] = {0, 8, 4, 2};
    const uint32_t layout = parvox_read_reg(hw, PARVOX_PCIE_EXT_CONTROL) & PARVOX_PCIE_EXT_CONTROL_QUEUE_LAYOUT;
    const uint32_t queues = kQueuesPerPool[layout];
    if (queues == 0) {
        return PARVOX_ERR_CONFIG;
    }
    for (uint32_t k = 0; k < queues; ++k) {
        // A pool's queues lie side by side: with 8 queues per pool, pool 3 owns queues 24 to 31.
        const uint32_t reg = PARVOX_TX_QUEUE_CONTROL + PARVOX_QUEUE_STRIDE * (pool * queues + k);
        const uint32_t value = parvox_read_reg(hw, reg);
        parvox_write_reg(hw, reg, value | PARVOX_TX_QUEUE_POOL_FLUSH);
        // The flush bit is pulsed. Flushing the write in between lets the set bit reach the device
        // before it is cleared again.
        parvox_write_flush(hw);
        parvox_write_reg(hw, reg, value & ~PARVOX_TX_QUEUE_POOL_FLUSH);
        parvox_write_flush(hw);
    }
    return PARVOX_SUCCESS;
}

// ---- VLAN filtering -----------------------------------------------------------------------------------------------
int parvox_find_vlvf_slot(parvox_hw* hw, uint32_t vlan, bool bypass) {
    // Slot 0 is set aside for VLAN 0, which is why the search below stops at slot 1.
    if (vlan == 0) {
        return 0;
    }
    int first_empty = -1;
    for (int slot = (int)PARVOX_VLVF_ENTRIES - 1; slot > 0; --slot) {
        const uint32_t value = parvox_read_reg(hw, PARVOX_VLVF + 4 * (uint32_t)slot);
        if (value == (vlan | PARVOX_VLVF_VALID)) {
            return slot;
        }
        // The highest empty slot is remembered, but the loop runs on because the VLAN may have a
        // slot further down; taking the empty one at once could give it two.
        if (first_empty < 0 && value == 0) {
            first_empty = slot;
        }
    }
    if (first_empty >= 0 && !bypass) {
        return first_empty;
    }
    if (!bypass) {
        parvox_debug("%s: No space in VLVF.\n\n", __func__);
    }
    // With bypass this just means that the VLAN has no slot yet, so no message is printed;
    // parvox_set_vfta_generic then carries on.
    return PARVOX_ERR_NO_SPACE;
}

int parvox_set_vlvf_generic(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, uint32_t* vfta_change,
                            uint32_t new_vfta, bool bypass) {
    parvox_trace_entry(__func__);
    // Checked before any register access, since both numbers go into register offsets.
    if (vlan > PARVOX_VLAN_MAX || pool >= PARVOX_POOL_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    // Outside pool mode the slots are not used. Success with *vfta_change untouched lets the
    // caller update the VFTA alone.
    if ((parvox_read_reg(hw, PARVOX_VT_CONTROL) & PARVOX_VT_CONTROL_POOL_MODE) == 0) {
        return PARVOX_SUCCESS;
    }
    const int slot = parvox_find_vlvf_slot(hw, vlan, bypass);
    if (slot < 0) {
        return slot;
    }
    const uint32_t word_reg = (pool < 32 ? PARVOX_VLVF_POOL_LOW : PARVOX_VLVF_POOL_HIGH) + 8 * (uint32_t)slot;
    const uint32_t other_reg = (pool < 32 ? PARVOX_VLVF_POOL_HIGH : PARVOX_VLVF_POOL_LOW) + 8 * (uint32_t)slot;
    const uint32_t bit = 1u << (pool % 32);
    uint32_t bits = parvox_read_reg(hw, word_reg);
    if (!on) {
        // Both pool words must be looked at: pool 3 may be the only bit in the low word while pool
        // 40 still holds the VLAN through the high one.
        if (bits == bit && parvox_read_reg(hw, other_reg) == 0) {
            // The last pool of the VLAN leaves: the slot empties.
            if (*vfta_change != 0) {
                // The VFTA bit is cleared before the slot; the other way round, the VLAN would
                // still pass the filter for a moment with no slot naming its pools.
                parvox_write_reg(hw, PARVOX_VFTA + 4 * (vlan / 32), new_vfta);
            }
            parvox_write_reg(hw, PARVOX_VLVF + 4 * (uint32_t)slot, 0);
            parvox_write_reg(hw, word_reg, 0);
            return PARVOX_SUCCESS;
        }
        *vfta_change = 0;  // other pools still use the VLAN
        bits &= ~bit;
    } else {
        bits |= bit;
    }
    // Pool bits go in before the slot is marked valid, so a new slot does not become active
    // without its pool.
    parvox_write_reg(hw, word_reg, bits);
    parvox_write_reg(hw, PARVOX_VLVF + 4 * (uint32_t)slot, vlan | PARVOX_VLVF_VALID);
    return PARVOX_SUCCESS;
}

int parvox_set_vfta_generic(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, bool bypass) {
    parvox_trace_entry(__func__);
    if (vlan > PARVOX_VLAN_MAX || pool >= PARVOX_POOL_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    const uint32_t reg = PARVOX_VFTA + 4 * (vlan / 32);
    const uint32_t bit = 1u << (vlan % 32);
    const uint32_t vfta = parvox_read_reg(hw, reg);
    // change holds the bit only if it has to flip, so XOR gives the new word. VLAN 100 is word 3,
    // bit 4: switching it on when already set gives change 0 and no VFTA write.
    uint32_t change = ((vfta & bit) != 0) != on ? bit : 0;
    const int status = parvox_set_vlvf(hw, vlan, pool, on, &change, vfta ^ change, bypass);
    // A MAC without slot support still gets its VFTA update, and with bypass a missing slot does
    // not stop it either.
    if (status != PARVOX_SUCCESS && status != PARVOX_NOT_IMPLEMENTED && !bypass) {
        return status;
    }
    // change is read again because parvox_set_vlvf may have zeroed it to keep the bit for other
    // pools. If the last pool has just left, this repeats the same value.
    if (change != 0) {
        parvox_write_reg(hw, reg, vfta ^ change);
    }
    return PARVOX_SUCCESS;
}

int parvox_clear_vfta_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    for (uint32_t i = 0; i < hw->mac.vlan_table_size; ++i) {
        parvox_write_reg(hw, PARVOX_VFTA + 4 * i, 0);
    }
    // The slots are cleared together with the VFTA, including slot 0. Slot registers are 4 bytes
    // apart, pool words 8.
    for (uint32_t s = 0; s < PARVOX_VLVF_ENTRIES; ++s) {
        parvox_write_reg(hw, PARVOX_VLVF + 4 * s, 0);
        parvox_write_reg(hw, PARVOX_VLVF_POOL_LOW + 8 * s, 0);
        parvox_write_reg(hw, PARVOX_VLVF_POOL_HIGH + 8 * s, 0);
    }
    return PARVOX_SUCCESS;
}

// ---- Stored addresses ------------------------------------------------------------------------------------------------
int parvox_get_san_mac_addr_offset(parvox_hw* hw, uint16_t* pointer) {
    parvox_trace_entry(__func__);
    const int status = parvox_read_eeprom(hw, PARVOX_SAN_MAC_ADDR_PTR, pointer);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom at offset %d failed\n", __func__, PARVOX_SAN_MAC_ADDR_PTR);
    }
    return status;
}

int parvox_get_san_mac_addr_generic(parvox_hw* hw, uint8_t* addr) {
    parvox_trace_entry(__func__);
    uint16_t offset = 0;
    // The return value does not show a failure: if the pointer or a word cannot be read, all six
    // bytes become 0xFF, including those already filled in.
    bool ok = _parvox_san_mac_offset(hw, &offset) == PARVOX_SUCCESS;
    for (uint32_t i = 0; ok && i < 3; ++i) {
        uint16_t word = 0;
        if (parvox_read_eeprom(hw, (uint16_t)(offset + i), &word) != PARVOX_SUCCESS) {
            parvox_debug("%s: eeprom read at offset %d failed\n", __func__, offset + i);
            ok = false;
            break;
        }
        addr[2 * i] = (uint8_t)word;
        addr[2 * i + 1] = (uint8_t)(word >> 8);
    }
    if (!ok) {
        memset(addr, 0xFF, 6);
    }
    return PARVOX_SUCCESS;
}

int parvox_set_san_mac_addr_generic(parvox_hw* hw, const uint8_t* addr) {
    parvox_trace_entry(__func__);
    uint16_t offset = 0;
    if (_parvox_san_mac_offset(hw, &offset) != PARVOX_SUCCESS) {
        return PARVOX_ERR_NO_SAN_ADDR_PTR;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // Low byte first, the mirror of the read above: bytes 0x02, 0x11 are stored as 0x1102.
        const uint16_t word = (uint16_t)(addr[2 * i] | (addr[2 * i + 1] << 8));
        (void)parvox_write_eeprom(hw, (uint16_t)(offset + i), word);
    }
    return PARVOX_SUCCESS;
}

// Both outputs start as 0xFFFF, meaning no prefix, and the result is success on every path, so
// callers must look at the values.
int parvox_get_wwn_prefix_generic(parvox_hw* hw, uint16_t* node, uint16_t* port) {
    parvox_trace_entry(__func__);
    *node = 0xFFFF;
    *port = 0xFFFF;
    uint16_t pointer = 0;
    if (parvox_read_eeprom(hw, PARVOX_ALT_MAC_ADDR_PTR, &pointer) != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom read at offset %d failed\n", __func__, PARVOX_ALT_MAC_ADDR_PTR);
        return PARVOX_SUCCESS;
    }
    if (pointer == 0 || pointer == 0xFFFF) {
        return PARVOX_SUCCESS;
    }
    uint16_t caps = 0;
    if (parvox_read_eeprom(hw, pointer, &caps) != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom read at offset %d failed\n", __func__, pointer);
        return PARVOX_SUCCESS;
    }
    // Bit 0 of the block's first word tells whether the prefixes are present. Node is then at word
    // 7 and port at word 8, each read on its own, so one can fail without the other.
    if ((caps & 1) == 0) {
        return PARVOX_SUCCESS;
    }
    if (parvox_read_eeprom(hw, (uint16_t)(pointer + 7), node) != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom read at offset %d failed\n", __func__, pointer + 7);
    }
    if (parvox_read_eeprom(hw, (uint16_t)(pointer + 8), port) != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom read at offset %d failed\n", __func__, pointer + 8);
    }
    return PARVOX_SUCCESS;
}
