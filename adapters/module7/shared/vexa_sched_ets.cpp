// The port's ETS answer and the traffic-class nodes of the scheduler tree it refreshes
// (vexa_sched.h).
#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"
#include "vexa_sched.h"

namespace {

// Asks the firmware for the port's ETS settings and brings the children of the scheduler root into
// line with the TEIDs in the answer. The refresh entry point takes the scheduler lock, has the
// query fill the caller's buffer and passes that buffer to the tree update. The query and the
// update take no lock themselves.
constexpr uint32_t kNoTeid = 0xFFFFFFFF;

}  // namespace

int vexa_aq_port_ets(vexa_port_info* pi, uint8_t* buf, uint16_t length) {
    if (pi == nullptr || pi->sched == nullptr || pi->sched->root == nullptr || buf == nullptr ||
        length < VEXA_PORT_ETS_SIZE) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_QUERY_PORT_ETS);
    // The query is addressed by the root's TEID, read from its stored element, so the tree must
    // have its root first.
    vexa_desc_put32(&desc, 16, vexa_le32(pi->sched->root->elem + VEXA_SCHED_ELEM_TEID));
    return vexa_osdep_send_aq_cmd(pi->hw, &desc, buf, length, nullptr);
}

int vexa_update_port_tc_nodes(vexa_port_info* pi, const uint8_t* buf) {
    // No length comes with `buf`; it must hold one four-byte TEID per traffic class from
    // VEXA_PORT_ETS_TC_TEIDS on.
    if (pi == nullptr || pi->sched == nullptr || pi->sched->root == nullptr || buf == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_sched_node* root = pi->sched->root;
    uint32_t teids[VEXA_MAX_TRAFFIC_CLASS];
    for (uint32_t tc = 0; tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        teids[tc] = vexa_le32(buf + VEXA_PORT_ETS_TC_TEIDS + 4 * tc);
    }
    for (uint16_t i = 0; i < root->num_children; ++i) {
        const uint32_t teid = vexa_le32(root->children[i]->elem + VEXA_SCHED_ELEM_TEID);
        bool named = false;
        for (uint32_t t : teids) {
            named = named || t == teid;
        }
        if (!named) {
            // A child the answer doesn't name is only marked unused; it stays in the tree and is
            // found again by TEID if a later answer names it.
            root->children[i]->in_use = 0;
        }
    }
    for (uint8_t tc = 0; tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        if (teids[tc] == kNoTeid) {
            continue;
        }
        vexa_sched_node* node = nullptr;
        for (uint16_t i = 0; i < root->num_children && node == nullptr; ++i) {
            if (vexa_le32(root->children[i]->elem + VEXA_SCHED_ELEM_TEID) == teids[tc]) {
                node = root->children[i];
            }
        }
        if (node == nullptr) {
            uint8_t elem[VEXA_SCHED_ELEM_SIZE];
            int status = vexa_query_sched_elem(pi->hw, teids[tc], elem);
            if (status == VEXA_SUCCESS &&
                vexa_le32(elem + VEXA_SCHED_ELEM_PARENT) != vexa_le32(root->elem + VEXA_SCHED_ELEM_TEID)) {
                status = VEXA_ERR_CFG;  // a class node is a child of the root
            }
            if (status == VEXA_SUCCESS) {
                status = vexa_sched_insert_node(pi, 1, elem);
            }
            if (status != VEXA_SUCCESS) {
                return status;
            }
            // Relies on insertion appending the new node to the end of the root's child array.
            node = root->children[root->num_children - 1];
        } else {
            // A class node the tree has takes the firmware's element again (its ETS weights).
            uint8_t elem[VEXA_SCHED_ELEM_SIZE];
            const int status = vexa_query_sched_elem(pi->hw, teids[tc], elem);
            if (status != VEXA_SUCCESS) {
                return status;
            }
            // Copied only after the query succeeded, so a failed one leaves the stored element as
            // it was.
            memcpy(node->elem, elem, sizeof(elem));
        }
        // Set for known nodes too, as a TEID may now stand for another class.
        node->tc_num = tc;
        node->in_use = 1;
    }
    return VEXA_SUCCESS;
}

int vexa_refresh_port_ets(vexa_port_info* pi, uint8_t* buf, uint16_t length) {
    if (pi == nullptr || pi->sched == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    int status = vexa_aq_port_ets(pi, buf, length);
    if (status == VEXA_SUCCESS) {
        status = vexa_update_port_tc_nodes(pi, buf);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}
