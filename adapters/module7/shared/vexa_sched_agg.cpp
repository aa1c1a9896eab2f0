// Aggregators of the 100-gigabit transmit scheduler (vexa_sched_agg.h).
#include "vexa_sched_agg.h"

#include <cstring>

#include "vexa_osdep.h"
#include "vexa_sched_bw.h"
#include "vexa_sched_rl.h"

namespace {

// Keeps aggregators, groups of VSIs that share one scheduler node per traffic class, in step
// across three places: the records on hw->agg_list, the port's software tree and the firmware.
// Configuring an aggregator makes or removes its node in each class, and moving a VSI re-parents
// the VSI's node below that node or back out of it. Limits and weights are written to the node
// first and then recorded in the aggregator's bw array, from which the replay functions restore
// them. Each record and member entry has a live tc_bitmap for what is in place and a
// replay_tc_bitmap for what was asked for. Public functions that change the tree take
// pi->sched->lock, and the static helpers expect it to be held.
constexpr uint64_t kSchedTrace = 0x4000;

uint32_t _vexa_teid(const vexa_sched_node* node) { return vexa_le32(node->elem + VEXA_SCHED_ELEM_TEID); }

// A layer outside the table has room for 0 children, so callers that compare num_children against
// it see a full node instead of reading past max_children.
uint16_t _vexa_room(const vexa_hw* hw, uint8_t layer) {
    return layer < VEXA_SCHED_MAX_LAYERS ? hw->sched_res->max_children[layer] : 0;
}

// The heads lie class by class, VEXA_SCHED_MAX_LAYERS (9) to a class: class 2, layer 3 is entry 2
// * 9 + 3 = 21. The class is not checked here, so callers must pass one below
// VEXA_MAX_TRAFFIC_CLASS.
vexa_sched_node* _vexa_sib(vexa_port_info* pi, uint8_t tc, uint8_t layer) {
    return layer < VEXA_SCHED_MAX_LAYERS ? pi->sched->sib_head[tc * VEXA_SCHED_MAX_LAYERS + layer] : nullptr;
}

// The cast from list node to entry holds only while the link is the entry's first member; the same
// goes for the aggregator records on hw->agg_list.
vexa_agg_vsi_entry* _vexa_agg_entry(vexa_sched_agg_info* agg, uint16_t vsi_handle) {
    for (vexa_list_node* l = agg->agg_vsi_list.next; l != &agg->agg_vsi_list; l = l->next) {
        vexa_agg_vsi_entry* e = reinterpret_cast<vexa_agg_vsi_entry*>(l);
        if (e->vsi_handle == vsi_handle) {
            return e;
        }
    }
    return nullptr;
}

// A null next pointer means the list head was not set up yet. An initialised empty list points at
// itself, so this tells "no list" from "no aggregators" and keeps the walks off a null pointer.
bool _vexa_aggs_ready(const vexa_hw* hw) { return hw->agg_list.next != nullptr; }

// A node of `layer` that can take one more child: below `anchor` (an aggregator's node), or
// with `dflt` outside every aggregator. Missing nodes are made down from the deepest one that
// has room.
vexa_sched_node* _vexa_room_below(vexa_port_info* pi, uint8_t tc, vexa_sched_node* tc_node, vexa_sched_node* anchor,
                                  uint8_t layer, bool dflt, int* status) {
    vexa_hw* hw = pi->hw;
    // Room is judged by the node's own layer. Ownership depends on the mode: with dflt the node
    // must not be or lie below an aggregator's node, otherwise it must be the anchor or lie below
    // it.
    auto fits = [&](vexa_sched_node* n) {
        if (n->num_children >= _vexa_room(hw, n->layer)) {
            return false;
        }
        return dflt ? vexa_sched_node_agg_id(n) == VEXA_DFLT_AGG_ID : (n == anchor || vexa_sched_is_under(n, anchor));
    };
    *status = VEXA_SUCCESS;
    // The anchor is itself on the wanted layer, so no other node can serve and none can be made:
    // it either has room or the request ends with VEXA_ERR_AQ_FULL.
    if (anchor->layer == layer) {
        if (fits(anchor)) {
            return anchor;
        }
        *status = VEXA_ERR_AQ_FULL;
        return nullptr;
    }
    vexa_sched_node* parent = anchor;
    // Searches from the wanted layer upwards and stops at the first layer with a fitting node, so
    // that as few nodes as possible are made. With the anchor on layer 3 and layer 6 wanted,
    // layers 6, 5 and 4 are scanned; a hit on layer 5 leaves one node to make, no hit leaves three
    // below the anchor.
    for (int l = layer; l > anchor->layer && parent == anchor; --l) {
        for (vexa_sched_node* n = _vexa_sib(pi, tc, (uint8_t)l); n != nullptr; n = n->sibling) {
            if (fits(n)) {
                parent = n;
                break;
            }
        }
    }
    // The scan leaves out the anchor's own layer, so the anchor's room is tested here before
    // anything is hung below it.
    if (parent == anchor && !fits(anchor)) {
        *status = VEXA_ERR_AQ_FULL;
        return nullptr;
    }
    vexa_sched_node* made = nullptr;
    // Runs zero times when the scan found a node on the wanted layer. Otherwise each pass goes one
    // layer down, and the new node becomes the parent of the next.
    while (parent->layer < layer) {
        vexa_sched_node* child = vexa_sched_add_child(pi, tc_node, parent, status);
        if (child == nullptr) {
            // The first node made is the top of the new chain, so a later failure starts the
            // removal there and not at the last child. The status from vexa_sched_add_child goes
            // back to the caller.
            if (made != nullptr) {
                vexa_sched_drop_branch(pi, made);
            }
            return nullptr;
        }
        // Set once, on the first pass; later passes keep it.
        made = made != nullptr ? made : child;
        parent = child;
    }
    return parent;
}

// The class's node of a new aggregator, below a node outside every aggregator.
int _vexa_agg_add_class(vexa_port_info* pi, vexa_sched_agg_info* agg, uint8_t tc) {
    vexa_hw* hw = pi->hw;
    vexa_sched_node* tc_node = vexa_sched_tc_root(pi, tc);
    if (tc_node == nullptr) {
        return VEXA_SUCCESS;  // the port has no such class: nothing to make
    }
    if (vexa_sched_agg_node(pi, tc, agg->agg_id) == nullptr) {
        const uint8_t layer = vexa_sched_agg_layer(hw);
        int status = VEXA_SUCCESS;
        // An aggregator layer directly below the class node needs no node in between, so the class
        // node is the parent. Otherwise the parent must lie outside every aggregator, or this
        // aggregator would end up nested in another one.
        vexa_sched_node* parent = layer - 1 == tc_node->layer
                                      ? tc_node
                                      : _vexa_room_below(pi, tc, tc_node, tc_node, (uint8_t)(layer - 1), true, &status);
        if (parent == nullptr) {
            return status;
        }
        vexa_sched_node* node = vexa_sched_add_child(pi, tc_node, parent, &status);
        if (node == nullptr) {
            // A parent without children serves nothing once the aggregator's node could not be
            // made, so its branch goes again. The class node itself is left alone.
            if (parent != tc_node && parent->num_children == 0) {
                vexa_sched_drop_branch(pi, parent);
            }
            return status;
        }
        // This mark is what vexa_sched_agg_node searches for and what assigns the nodes below to
        // the aggregator.
        node->agg_id = agg->agg_id;
    }
    agg->tc_bitmap |= 1u << tc;
    return VEXA_SUCCESS;
}

// Moves the VSI's node of a class below the aggregator's node (null: out of every aggregator).
int _vexa_move_vsi_node(vexa_port_info* pi, vexa_sched_agg_info* agg, uint16_t vsi_handle, uint8_t tc) {
    vexa_hw* hw = pi->hw;
    vexa_sched_node* tc_node = vexa_sched_tc_root(pi, tc);
    vexa_sched_node* vsi_node = vexa_sched_vsi_node(pi, tc_node, vsi_handle);
    vexa_sched_node* anchor = agg != nullptr ? vexa_sched_agg_node(pi, tc, agg->agg_id) : tc_node;
    if (vsi_node == nullptr || anchor == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // A VSI that is already in the right place needs no command. This also guarantees that the old
    // and the new parent differ below: one lies inside the target and the other outside.
    if (agg != nullptr ? vexa_sched_is_under(vsi_node, anchor) : vexa_sched_node_agg_id(vsi_node) == VEXA_DFLT_AGG_ID) {
        return VEXA_SUCCESS;
    }
    int status = VEXA_SUCCESS;
    // The new parent has to be one layer above the VSI's node, because the node keeps its layer
    // when it moves.
    vexa_sched_node* parent =
        _vexa_room_below(pi, tc, tc_node, anchor, (uint8_t)(vsi_node->layer - 1), agg == nullptr, &status);
    if (parent == nullptr) {
        return status;
    }
    vexa_sched_node* old = vsi_node->parent;
    // Little-endian request: old parent TEID at byte 0, new parent TEID at byte 4, the element
    // count at byte 8, and the one TEID to move after the header.
    uint8_t buf[VEXA_SCHED_MOVE_HEADER + 4] = {};
    vexa_put_le32(buf, _vexa_teid(old));
    vexa_put_le32(buf + 4, _vexa_teid(parent));
    vexa_put_le16(buf + 8, 1);
    vexa_put_le32(buf + VEXA_SCHED_MOVE_HEADER, _vexa_teid(vsi_node));
    uint16_t done = 0;
    status = vexa_aq_sched_elems(hw, VEXA_AQC_MOVE_SCHED_ELEMS, 1, buf, sizeof(buf), &done);
    // The command can succeed without having processed the element, so the count must be 1 as well
    // before the software tree may follow.
    if (status != VEXA_SUCCESS || done != 1) {
        vexa_trace_masked(hw, kSchedTrace, "move VSI %d failed\n", (int)vsi_handle);
        if (parent->num_children == 0 && parent->agg_id == VEXA_DFLT_AGG_ID) {
            vexa_sched_drop_branch(pi, parent);  // made for this move alone
        }
        return VEXA_ERR_CFG;
    }
    // Takes the pointer out and closes the gap, keeping the other children in order. With 4
    // children and the VSI at index 1, 4 - 1 - 1 = 2 pointers move down.
    for (uint16_t i = 0; i < old->num_children; ++i) {
        if (old->children[i] == vsi_node) {
            memmove(&old->children[i], &old->children[i + 1], sizeof(vexa_sched_node*) * (old->num_children - i - 1u));
            --old->num_children;
            break;
        }
    }
    // There is a free slot, since _vexa_room_below returns a node with room or a newly made one.
    // The sibling lists need no change: they run by layer and class, and the move alters neither.
    parent->children[parent->num_children++] = vsi_node;
    vsi_node->parent = parent;
    // The element copy names the parent by TEID too, so it must follow the pointer.
    vexa_put_le32(vsi_node->elem + VEXA_SCHED_ELEM_PARENT, _vexa_teid(parent));
    // The branch the VSI left, when nothing else hangs there, goes from the firmware too.
    if (old->num_children == 0 && old->agg_id == VEXA_DFLT_AGG_ID &&
        old->elem[VEXA_SCHED_ELEM_TYPE] == VEXA_SCHED_TYPE_GENERIC) {
        // An aggregator's node stays even when its last VSI leaves, and so does a parent of any
        // type other than generic, such as the class node.
        vexa_sched_drop_branch(pi, old);
    }
    return VEXA_SUCCESS;
}

// The first aggregator the VSI is a member of, with its entry.
vexa_sched_agg_info* _vexa_agg_of_vsi(vexa_hw* hw, uint16_t vsi_handle, vexa_agg_vsi_entry** entry) {
    for (vexa_list_node* l = hw->agg_list.next; l != &hw->agg_list; l = l->next) {
        vexa_sched_agg_info* agg = reinterpret_cast<vexa_sched_agg_info*>(l);
        // The entry is written on every step, so it is valid only together with a non-null return.
        // With an empty aggregator list it is not written at all.
        if ((*entry = _vexa_agg_entry(agg, vsi_handle)) != nullptr) {
            return agg;
        }
    }
    return nullptr;
}

// The VSI leaves every aggregator entry for the class; entries left without a class go.
void _vexa_agg_release_class(vexa_hw* hw, uint16_t vsi_handle, uint8_t tc, const vexa_sched_agg_info* keep) {
    for (vexa_list_node* l = hw->agg_list.next; l != &hw->agg_list; l = l->next) {
        vexa_sched_agg_info* agg = reinterpret_cast<vexa_sched_agg_info*>(l);
        vexa_agg_vsi_entry* e = agg != keep ? _vexa_agg_entry(agg, vsi_handle) : nullptr;
        if (e == nullptr) {
            continue;
        }
        // For class 1, an entry with bitmap 0x03 becomes 0x01 and stays, while one with 0x02
        // becomes 0 and is freed. Freeing it does not disturb the walk, which runs over the
        // aggregators and not over their entries.
        e->tc_bitmap &= ~(1u << tc);
        if (e->tc_bitmap == 0) {
            vexa_list_unlink(&e->link);
            vexa_heap_free(hw, e);
        }
    }
}

// The members move out before the aggregator's node goes, because the node may not be dropped with
// VSIs below it. With removing set, entries left without a class are freed; otherwise they stay in
// the list with an empty bitmap. An error on the way leaves the class bit set and the members
// moved so far outside.
int _vexa_agg_rm_class(vexa_port_info* pi, vexa_sched_agg_info* agg, uint8_t tc, bool removing) {
    vexa_hw* hw = pi->hw;
    const uint32_t bit = 1u << tc;
    if ((agg->tc_bitmap & bit) == 0) {
        return VEXA_SUCCESS;
    }
    for (vexa_list_node* l = agg->agg_vsi_list.next; l != &agg->agg_vsi_list;) {
        vexa_agg_vsi_entry* e = reinterpret_cast<vexa_agg_vsi_entry*>(l);
        // The next link is taken before the entry may be freed.
        l = l->next;
        if ((e->tc_bitmap & bit) == 0) {
            continue;
        }
        const int status = _vexa_move_vsi_node(pi, nullptr, e->vsi_handle, tc);
        if (status != VEXA_SUCCESS && status != VEXA_ERR_PARAM) {
            return status;  // a VSI without a node in the class has nothing to move
        }
        e->tc_bitmap &= ~bit;
        if (e->tc_bitmap == 0 && removing) {
            vexa_list_unlink(&e->link);
            vexa_heap_free(hw, e);
        }
    }
    vexa_sched_node* node = vexa_sched_agg_node(pi, tc, agg->agg_id);
    if (node == nullptr) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // Looks at the tree itself and not at the entries, so a VSI node that is still below the
    // aggregator without a matching entry also stops the removal.
    for (vexa_sched_node* n = _vexa_sib(pi, tc, vexa_sched_vsi_layer(hw)); n != nullptr; n = n->sibling) {
        if (vexa_sched_is_under(n, node)) {
            return VEXA_ERR_IN_USE;
        }
    }
    vexa_sched_drop_branch(pi, node);
    agg->tc_bitmap &= ~bit;
    return VEXA_SUCCESS;
}

// Brings the aggregator to exactly the classes in tc_bitmap: a set bit adds the class, a clear bit
// removes it. With classes 0 and 1 in place and 0x06 asked for, class 0 goes, class 1 stays and
// class 2 is added. The loop ends at the first error, and the classes handled before it keep their
// new state.
int _vexa_cfg_agg_locked(vexa_port_info* pi, uint32_t agg_id, uint32_t agg_type, uint8_t tc_bitmap) {
    vexa_hw* hw = pi->hw;
    vexa_sched_agg_info* agg = vexa_find_aggregator(hw, agg_id);
    if (agg == nullptr) {
        agg = static_cast<vexa_sched_agg_info*>(vexa_heap_alloc(hw, sizeof(vexa_sched_agg_info)));
        if (agg == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        // Zeroed bitmaps make the removals below do nothing for a new record, and the bandwidth
        // records start empty.
        memset(agg, 0, sizeof(*agg));
        vexa_init_list_head(&agg->agg_vsi_list);
        agg->agg_id = agg_id;
        vexa_list_append(&agg->link, &hw->agg_list);
    }
    agg->agg_type = agg_type;
    int status = VEXA_SUCCESS;
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        status =
            (tc_bitmap & (1u << tc)) == 0 ? _vexa_agg_rm_class(pi, agg, tc, false) : _vexa_agg_add_class(pi, agg, tc);
    }
    // Stored even after an error: it holds what was asked for, while tc_bitmap holds what was
    // reached.
    agg->replay_tc_bitmap = tc_bitmap;
    return status;
}

// The default aggregator has no record, so for its ID agg and entry stay null and the VSI moves
// out of all aggregators in the given classes. For other IDs the aggregator must exist and already
// have each class asked for.
int _vexa_move_vsi_locked(vexa_port_info* pi, uint32_t agg_id, uint16_t vsi_handle, uint8_t tc_bitmap) {
    vexa_hw* hw = pi->hw;
    vexa_sched_agg_info* agg = agg_id != VEXA_DFLT_AGG_ID ? vexa_find_aggregator(hw, agg_id) : nullptr;
    if (agg_id != VEXA_DFLT_AGG_ID && agg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_agg_vsi_entry* entry = agg != nullptr ? _vexa_agg_entry(agg, vsi_handle) : nullptr;
    if (agg != nullptr && entry == nullptr) {
        entry = static_cast<vexa_agg_vsi_entry*>(vexa_heap_alloc(hw, sizeof(vexa_agg_vsi_entry)));
        if (entry == nullptr) {
            return VEXA_ERR_PARAM;
        }
        memset(entry, 0, sizeof(*entry));
        entry->vsi_handle = vsi_handle;
        vexa_list_append(&entry->link, &agg->agg_vsi_list);
    }
    int status = VEXA_SUCCESS;
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        if ((tc_bitmap & (1u << tc)) == 0) {
            continue;
        }
        if (agg != nullptr && (agg->tc_bitmap & (1u << tc)) == 0) {
            status = VEXA_ERR_PARAM;
            break;
        }
        status = _vexa_move_vsi_node(pi, agg, vsi_handle, tc);
        if (status == VEXA_SUCCESS) {
            // Passing agg as the one to keep protects entry, which is written right after this
            // call.
            _vexa_agg_release_class(hw, vsi_handle, tc, agg);
            if (entry != nullptr) {
                entry->tc_bitmap |= 1u << tc;
            }
        }
    }
    if (entry != nullptr) {
        entry->replay_tc_bitmap = tc_bitmap;
        // Reached when a new entry was added above but no class could be moved, for instance
        // because the first class asked for is not enabled in the aggregator.
        if (entry->tc_bitmap == 0) {
            vexa_list_unlink(&entry->link);  // nothing moved: no membership
            vexa_heap_free(hw, entry);
        }
    }
    return status;
}

// Differing bitmaps mean that nodes are missing from the tree, as after
// vexa_replay_clear_agg_bitmaps; when they are equal, only the bandwidth is applied again.
int _vexa_replay_agg(vexa_port_info* pi, vexa_sched_agg_info* agg) {
    vexa_hw* hw = pi->hw;
    int status = VEXA_SUCCESS;
    if (agg->tc_bitmap != agg->replay_tc_bitmap) {
        uint8_t classes = 0;
        for (uint8_t tc = 0; tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
            // Classes without a root on this port are left out: a replay bitmap of 0x07 on a port
            // with classes 0 and 1 gives 0x03. _vexa_cfg_agg_locked then stores that smaller set
            // as the new replay bitmap.
            if ((agg->replay_tc_bitmap & (1u << tc)) != 0 && vexa_sched_tc_root(pi, tc) != nullptr) {
                classes = (uint8_t)(classes | 1u << tc);
            }
        }
        status = _vexa_cfg_agg_locked(pi, agg->agg_id, agg->agg_type, classes);
        if (status != VEXA_SUCCESS) {
            vexa_trace_masked(hw, kSchedTrace, "Replay agg id[%d] failed\n", (int)agg->agg_id);
            return status;
        }
    }
    for (uint8_t tc = 0; tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        if ((agg->tc_bitmap & (1u << tc)) == 0) {
            continue;
        }
        // Comes after the nodes are made, since the limits and weights recorded for a class need a
        // node to be written to.
        status = vexa_sched_apply_bw(pi, vexa_sched_agg_node(pi, tc, agg->agg_id), &agg->bw[tc]);
        if (status != VEXA_SUCCESS) {
            vexa_trace_masked(hw, kSchedTrace, "Replay agg bw [id=%d] failed\n", (int)agg->agg_id);
            return status;
        }
    }
    return VEXA_SUCCESS;
}

int _vexa_replay_aggs_locked(vexa_port_info* pi) {
    vexa_hw* hw = pi->hw;
    int result = VEXA_SUCCESS;
    for (vexa_list_node* l = hw->agg_list.next; l != &hw->agg_list; l = l->next) {
        const int status = _vexa_replay_agg(pi, reinterpret_cast<vexa_sched_agg_info*>(l));
        // Keeps the first error but goes on, so one aggregator that fails does not stop the others
        // from being replayed.
        result = result == VEXA_SUCCESS ? status : result;
    }
    return result;
}

// Frees an aggregator record with its member entries (the firmware untouched).
void _vexa_agg_free(vexa_hw* hw, vexa_sched_agg_info* agg) {
    while (!vexa_list_is_empty(&agg->agg_vsi_list)) {
        vexa_list_node* e = agg->agg_vsi_list.next;
        vexa_list_unlink(e);
        vexa_heap_free(hw, e);
    }
    vexa_list_unlink(&agg->link);
    vexa_heap_free(hw, agg);
}

// The order of the tests matters: each pointer is checked before the next test reads through it.
bool _vexa_ready(const vexa_port_info* pi) {
    return pi != nullptr && pi->sched != nullptr && pi->hw->sched_res != nullptr && _vexa_aggs_ready(pi->hw);
}

}  // namespace

// Takes no lock; the callers here hold the port's scheduler lock across the search and the use of
// the result.
vexa_sched_agg_info* vexa_find_aggregator(vexa_hw* hw, uint32_t agg_id) {
    if (hw == nullptr || !_vexa_aggs_ready(hw)) {
        return nullptr;
    }
    for (vexa_list_node* l = hw->agg_list.next; l != &hw->agg_list; l = l->next) {
        vexa_sched_agg_info* agg = reinterpret_cast<vexa_sched_agg_info*>(l);
        if (agg->agg_id == agg_id) {
            return agg;
        }
    }
    return nullptr;
}

vexa_sched_node* vexa_sched_agg_node(vexa_port_info* pi, uint8_t tc, uint32_t agg_id) {
    // The default ID is refused because nodes outside every aggregator carry it, and the search
    // would return the first of them.
    if (pi == nullptr || pi->sched == nullptr || tc >= VEXA_MAX_TRAFFIC_CLASS || agg_id == VEXA_DFLT_AGG_ID) {
        return nullptr;
    }
    for (vexa_sched_node* n = _vexa_sib(pi, tc, vexa_sched_agg_layer(pi->hw)); n != nullptr; n = n->sibling) {
        if (n->agg_id == agg_id) {
            return n;
        }
    }
    return nullptr;
}

int vexa_cfg_aggregator(vexa_port_info* pi, uint32_t agg_id, uint32_t agg_type, uint8_t tc_bitmap) {
    if (!_vexa_ready(pi) || agg_id == VEXA_DFLT_AGG_ID) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    const int status = _vexa_cfg_agg_locked(pi, agg_id, agg_type, tc_bitmap);
    vexa_release_lock(&pi->sched->lock);
    return status;
}

int vexa_move_vsi_to_aggregator(vexa_port_info* pi, uint32_t agg_id, uint16_t vsi_handle, uint8_t tc_bitmap) {
    if (!_vexa_ready(pi) || !vexa_vsi_handle_valid(pi->hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    const int status = _vexa_move_vsi_locked(pi, agg_id, vsi_handle, tc_bitmap);
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Takes the aggregator out class by class and frees the record only when no class is left. If a
// class cannot be removed, the record stays in the list with the remaining bits, so the call can
// be repeated.
int vexa_rm_aggregator(vexa_port_info* pi, uint32_t agg_id) {
    if (!_vexa_ready(pi)) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_agg_info* agg = vexa_find_aggregator(hw, agg_id);
    int status = agg != nullptr ? VEXA_SUCCESS : VEXA_ERR_DOES_NOT_EXIST;
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        status = _vexa_agg_rm_class(pi, agg, tc, true);
    }
    if (status == VEXA_SUCCESS && agg->tc_bitmap != 0) {
        status = VEXA_ERR_IN_USE;
    }
    if (status == VEXA_SUCCESS) {
        _vexa_agg_free(hw, agg);
        vexa_sched_release_all_profiles(hw, false);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

void vexa_sched_free_aggs(vexa_hw* hw) {
    if (hw == nullptr || !_vexa_aggs_ready(hw)) {
        return;
    }
    while (!vexa_list_is_empty(&hw->agg_list)) {
        // _vexa_agg_free unlinks the record, so the head's next entry changes on each pass and the
        // loop ends. The nodes in the tree and in the firmware are not touched.
        _vexa_agg_free(hw, reinterpret_cast<vexa_sched_agg_info*>(hw->agg_list.next));
    }
}

// Only corrects the membership records, and takes no lock itself. Null as the aggregator to keep
// means that the VSI leaves the class in all of them.
void vexa_sched_forget_agg_vsi(vexa_hw* hw, uint16_t vsi_handle, uint8_t tc) {
    if (hw != nullptr && _vexa_aggs_ready(hw) && tc < VEXA_MAX_TRAFFIC_CLASS) {
        _vexa_agg_release_class(hw, vsi_handle, tc, nullptr);
    }
}

int vexa_cfg_aggregator_limit(vexa_port_info* pi, uint32_t agg_id, uint8_t tc, uint8_t kind, uint32_t bw) {
    if (!_vexa_ready(pi) || tc >= VEXA_MAX_TRAFFIC_CLASS || kind < VEXA_RL_CIR || kind > VEXA_RL_SHARED) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_agg_info* agg = vexa_find_aggregator(pi->hw, agg_id);
    // An unknown aggregator, a class it does not have and a missing node all end as a null node
    // and so as VEXA_ERR_PARAM.
    vexa_sched_node* node =
        agg != nullptr && (agg->tc_bitmap & (1u << tc)) != 0 ? vexa_sched_agg_node(pi, tc, agg_id) : nullptr;
    const int status = node != nullptr ? vexa_sched_set_node_limit(pi, node, kind, bw) : VEXA_ERR_PARAM;
    if (status == VEXA_SUCCESS) {
        // Recorded only after the node took the limit, so a replay does not bring back a value
        // that was refused. A successful status also implies that agg is not null.
        vexa_bw_record_limit(&agg->bw[tc], kind, bw);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// The weights are indexed by class and not packed: a bitmap of 0x05 reads weights[0] and
// weights[2], so the array must reach the highest class set. After an error the classes before it
// keep their new weights.
int vexa_set_aggregator_weights(vexa_port_info* pi, uint32_t agg_id, uint8_t tc_bitmap, uint8_t kind,
                                const uint16_t* weights) {
    if (!_vexa_ready(pi) || weights == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_agg_info* agg = vexa_find_aggregator(pi->hw, agg_id);
    int status = agg != nullptr ? VEXA_SUCCESS : VEXA_ERR_PARAM;
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        if ((tc_bitmap & (1u << tc)) == 0) {
            continue;
        }
        vexa_sched_node* node = (agg->tc_bitmap & (1u << tc)) != 0 ? vexa_sched_agg_node(pi, tc, agg_id) : nullptr;
        status = node != nullptr ? vexa_sched_set_node_weight_kind(pi->hw, node, kind, weights[tc]) : VEXA_ERR_PARAM;
        if (status == VEXA_SUCCESS) {
            vexa_bw_record_weight(&agg->bw[tc], kind, weights[tc]);
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

int vexa_set_aggregator_shared_limits(vexa_port_info* pi, uint32_t agg_id, uint32_t cir, uint32_t eir,
                                      uint32_t shared) {
    if (!_vexa_ready(pi)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_agg_info* agg = vexa_find_aggregator(pi->hw, agg_id);
    int status = agg != nullptr ? VEXA_SUCCESS : VEXA_ERR_PARAM;
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* node = (agg->tc_bitmap & (1u << tc)) != 0 ? vexa_sched_agg_node(pi, tc, agg_id) : nullptr;
        // A first pass over all classes, before any limit is written: if one of them has no node
        // that can hold a shared limit, the call ends with nothing changed. Classes the aggregator
        // does not have are passed over in both passes.
        if (node != nullptr && vexa_sched_limit_node(pi->hw, node, VEXA_RL_SHARED, &status) == nullptr) {
            status = VEXA_ERR_CFG;
        }
    }
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* node = (agg->tc_bitmap & (1u << tc)) != 0 ? vexa_sched_agg_node(pi, tc, agg_id) : nullptr;
        if (node != nullptr) {
            status = vexa_sched_set_shared_triplet(pi, node, cir, eir, shared, &agg->bw[tc]);
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// The form for a single class. Here a class the aggregator lacks is an error, whereas
// vexa_set_aggregator_shared_limits passes over it.
int vexa_set_aggregator_tc_shared_limits(vexa_port_info* pi, uint32_t agg_id, uint8_t tc, uint32_t cir, uint32_t eir,
                                         uint32_t shared) {
    if (!_vexa_ready(pi) || tc >= VEXA_MAX_TRAFFIC_CLASS) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_agg_info* agg = vexa_find_aggregator(pi->hw, agg_id);
    vexa_sched_node* node =
        agg != nullptr && (agg->tc_bitmap & (1u << tc)) != 0 ? vexa_sched_agg_node(pi, tc, agg_id) : nullptr;
    int status = node != nullptr ? VEXA_SUCCESS : VEXA_ERR_PARAM;
    if (node != nullptr && vexa_sched_limit_node(pi->hw, node, VEXA_RL_SHARED, &status) == nullptr) {
        status = VEXA_ERR_CFG;
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_sched_set_shared_triplet(pi, node, cir, eir, shared, &agg->bw[tc]);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// The limits belong to the aggregator's node, so the reset also affects the other VSIs below it. A
// VSI in no aggregator gives success with nothing done.
int vexa_reset_vsi_agg_limits(vexa_port_info* pi, uint16_t vsi_handle) {
    if (!_vexa_ready(pi) || !vexa_vsi_handle_valid(pi->hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    int status = VEXA_SUCCESS;
    // (A VSI may belong to other aggregators in other classes: each of them is reset.)
    vexa_list_node* head = &pi->hw->agg_list;
    for (vexa_list_node* l = head->next; status == VEXA_SUCCESS && l != head; l = l->next) {
        vexa_sched_agg_info* agg = reinterpret_cast<vexa_sched_agg_info*>(l);
        const vexa_agg_vsi_entry* entry = _vexa_agg_entry(agg, vsi_handle);
        // Only classes that both the VSI's entry and the aggregator have in place count: 0x03 and
        // 0x06 leave 0x02, so class 1 alone is reset.
        const uint32_t classes = entry != nullptr ? entry->tc_bitmap & agg->tc_bitmap : 0;
        for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
            vexa_sched_node* node = (classes & (1u << tc)) != 0 ? vexa_sched_agg_node(pi, tc, agg->agg_id) : nullptr;
            for (uint8_t kind = VEXA_RL_CIR; node != nullptr && status == VEXA_SUCCESS && kind <= VEXA_RL_SHARED;
                 ++kind) {
                // Sets each kind from VEXA_RL_CIR to VEXA_RL_SHARED to the default and records it,
                // so that a later replay does not restore the old limit.
                status = vexa_sched_set_node_limit(pi, node, kind, VEXA_RL_DEFAULT_BW);
                if (status == VEXA_SUCCESS) {
                    vexa_bw_record_limit(&agg->bw[tc], kind, VEXA_RL_DEFAULT_BW);
                }
            }
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

int vexa_set_vsi_priorities_in_aggregator(vexa_port_info* pi, uint32_t agg_id, uint16_t count,
                                          const uint16_t* vsi_handles, const uint8_t* priorities, uint8_t tc) {
    if (!_vexa_ready(pi) || vsi_handles == nullptr || priorities == nullptr || tc >= VEXA_MAX_TRAFFIC_CLASS) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_agg_info* agg = vexa_find_aggregator(hw, agg_id);
    const uint8_t vsi_layer = vexa_sched_vsi_layer(hw);
    // At least one VSI, and no more than one node of the layer above the VSIs can have as
    // children.
    int status = agg != nullptr && count >= 1 && count <= _vexa_room(hw, (uint8_t)(vsi_layer - 1)) ? VEXA_SUCCESS
                                                                                                   : VEXA_ERR_PARAM;
    // The whole list is checked before the first priority is set, so a bad handle, a VSI that is
    // not a member or a priority out of range changes nothing.
    for (uint16_t i = 0; status == VEXA_SUCCESS && i < count; ++i) {
        if (!vexa_vsi_handle_valid(hw, vsi_handles[i]) || _vexa_agg_entry(agg, vsi_handles[i]) == nullptr ||
            priorities[i] > VEXA_SCHED_MAX_PRIO) {
            status = VEXA_ERR_PARAM;
        }
    }
    vexa_sched_node* agg_node = status == VEXA_SUCCESS ? vexa_sched_agg_node(pi, tc, agg_id) : nullptr;
    for (uint16_t i = 0; agg_node != nullptr && status == VEXA_SUCCESS && i < count; ++i) {
        vexa_sched_node* node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handles[i]);
        // Membership counts for the aggregator as a whole, so a member may have no node below it
        // in this particular class. It is passed over without an error.
        if (node == nullptr || !vexa_sched_is_under(node, agg_node)) {
            continue;
        }
        status = vexa_set_node_priority(hw, node, priorities[i]);
        vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, vsi_handles[i]);
        if (status == VEXA_SUCCESS && ctx != nullptr) {
            // Kept in the VSI's own context and not in the aggregator, because the priority
            // belongs to the VSI's node; vexa_replay_vsi_aggregator applies that record again.
            vexa_bw_record_priority(&ctx->sched_bw[tc], priorities[i]);
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Declares nothing to be in place while keeping the records, the member entries and their replay
// bitmaps. The difference between the two bitmaps is what makes _vexa_replay_agg build the nodes
// again.
void vexa_replay_clear_agg_bitmaps(vexa_hw* hw) {
    if (hw == nullptr || !_vexa_aggs_ready(hw)) {
        return;
    }
    for (vexa_list_node* l = hw->agg_list.next; l != &hw->agg_list; l = l->next) {
        vexa_sched_agg_info* agg = reinterpret_cast<vexa_sched_agg_info*>(l);
        agg->tc_bitmap = 0;
        for (vexa_list_node* m = agg->agg_vsi_list.next; m != &agg->agg_vsi_list; m = m->next) {
            reinterpret_cast<vexa_agg_vsi_entry*>(m)->tc_bitmap = 0;
        }
    }
}

int vexa_replay_aggregators(vexa_port_info* pi) {
    if (!_vexa_ready(pi)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    const int status = _vexa_replay_aggs_locked(pi);
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Works in the order the tree needs: the aggregator's nodes first, then the VSI's move below them,
// then the bandwidth of the VSI's own nodes. A VSI in no aggregator goes straight to the last
// step.
int vexa_replay_vsi_aggregator(vexa_port_info* pi, uint16_t vsi_handle) {
    if (!_vexa_ready(pi) || !vexa_vsi_handle_valid(pi->hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    vexa_acquire_lock(&pi->sched->lock);
    int status = VEXA_SUCCESS;
    vexa_agg_vsi_entry* entry = nullptr;
    vexa_sched_agg_info* agg = _vexa_agg_of_vsi(hw, vsi_handle, &entry);
    if (agg != nullptr) {
        status = _vexa_replay_agg(pi, agg);
        if (status == VEXA_SUCCESS) {
            // The replay bitmap is read before the call, which may free the entry when no class
            // could be moved; entry must not be used afterwards.
            status = _vexa_move_vsi_locked(pi, agg->agg_id, vsi_handle, (uint8_t)entry->replay_tc_bitmap);
        }
    }
    vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, vsi_handle);
    for (uint8_t tc = 0; status == VEXA_SUCCESS && ctx != nullptr && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
        if (node != nullptr) {
            status = vexa_sched_apply_bw(pi, node, &ctx->sched_bw[tc]);
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Restores from the top of the tree down: port limits, class limits, then the aggregators. The
// VSIs are not moved back here; vexa_replay_vsi_aggregator does that for one VSI at a time.
int vexa_replay_sched_port(vexa_port_info* pi) {
    if (pi == nullptr || pi->sched == nullptr || pi->sched->root == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // Has to come before the aggregators' replay, which would otherwise find equal bitmaps and not
    // make the missing nodes.
    vexa_replay_clear_agg_bitmaps(pi->hw);
    vexa_acquire_lock(&pi->sched->lock);
    int status = vexa_replay_port_limits(pi);
    if (status == VEXA_SUCCESS) {
        status = vexa_replay_tc_limits(pi);
    }
    // Without an initialised aggregator list this step is left out, and the port and class limits
    // alone decide the status.
    if (status == VEXA_SUCCESS && _vexa_ready(pi)) {
        status = _vexa_replay_aggs_locked(pi);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}
