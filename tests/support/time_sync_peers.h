// Two nodes joined by a cable running the engine's time-sync loops in one thread: one side runs
// its loop through its diagnostic slot, the other side's passes run from that loop's periodic
// callback (every millisecond of virtual time, a few passes at a time so that the peer keeps up
// with what arrives). A run ends once the secondary has completed the exchanges asked for, or
// after a number of callbacks.
#pragma once

#include <gtest/gtest.h>

#include "brun_diagnostics.h"

namespace time_sync_test {

typedef KOR_STATUS (*TimesyncLoop)(BRUN_ADAPTER_NODE*, BRUN_TIMESYNC_PARAMETERS*, volatile uint32_t*);

constexpr uint32_t kPeerPassMs = 1;
constexpr uint32_t kPeerPassesPerCallback = 8;

struct TimeSyncPeers {
    BRUN_ADAPTER_NODE* Nodes[2] = {};  // 0 the primary, 1 the secondary
    BRUN_TIMESYNC_PARAMETERS Records[2] = {};
    uint64_t Exchanges = 12;
    uint64_t CallbackLimit = 500;

    // The record of each side: system time in nanoseconds (exponent 0), a Sync every 2 ms,
    // four exchanges averaged.
    void PrepareRecords(uint32_t enableOffloads = 0) {
        for (int i = 0; i < 2; i++) {
            Records[i] = {};
            Records[i].IncrementValue = 1;
            Records[i].IncrementUnit = 0;
            Records[i].SyncInterval = 2;
            Records[i].SyncIntervalUnit = 2;
            Records[i].AdjustmentBufferSize = 4;
            Records[i].Mode = (uint32_t)i;
            Records[i].TxRx.EnableOffloads = (int32_t)enableOffloads;
        }
    }
    TimesyncLoop Slot(int i) const {
        const BRUN_DIAGNOSTIC_FUNCTIONS& d = Nodes[i]->Diagnostics;
        return reinterpret_cast<TimesyncLoop>(i == 0 ? d.BrunFuncTestTimesyncPrimaryMode
                                                     : d.BrunFuncTestTimesyncSecondaryMode);
    }
    uint64_t Now(int i) const {
        uint64_t t = 0;
        EXPECT_EQ(KorGetSystemTime(Nodes[i]->AdapterHandle, &t), KOR_SUCCESS);
        return t;
    }
    // The secondary clock's offset from the primary's, from reads on both sides of it.
    int64_t SecondaryOffset() const {
        const uint64_t before = Now(0);
        const uint64_t secondary = Now(1);
        const uint64_t after = Now(0);
        return (int64_t)(secondary - (before + (after - before) / 2));
    }

    struct Run {
        TimeSyncPeers* Peers;
        int Peer;
        BRUN_TIMESYNC_RUN PeerRun;
        volatile uint32_t Stop;
        uint64_t Callbacks;
    };
    static void PeerPass(void* context) {
        Run* run = static_cast<Run*>(context);
        for (uint32_t i = 0; i < kPeerPassesPerCallback; i++) {
            if (run->Peer == 0) {
                _BrunTimesyncPrimaryPass(&run->PeerRun);
            } else {
                _BrunTimesyncSecondaryPass(&run->PeerRun);
            }
        }
        const BRUN_TIMESYNC_PARAMETERS& secondary = run->Peers->Records[1];
        if (secondary.DelayResponsesReceived >= run->Peers->Exchanges || ++run->Callbacks > run->Peers->CallbackLimit) {
            run->Stop = BRUN_STOP;
        }
    }
    // Runs both loops, `looping` through its slot; the statuses of the primary and the secondary.
    void RunLoops(int looping, KOR_STATUS* primary, KOR_STATUS* secondary) {
        Run run = {this, 1 - looping, {}, 0, 0};
        volatile uint32_t peerStop = 0;
        const int peer = run.Peer;
        const KOR_STATUS begun = peer == 0
                                     ? _BrunTimesyncPrimaryBegin(Nodes[0], &Records[0], &peerStop, &run.PeerRun)
                                     : _BrunTimesyncSecondaryBegin(Nodes[1], &Records[1], &peerStop, &run.PeerRun);
        ASSERT_EQ(begun, KOR_SUCCESS);
        ASSERT_EQ(BrunRegisterTxRxCallback(Nodes[looping], PeerPass, kPeerPassMs, &run), KOR_SUCCESS);
        TimesyncLoop loop = Slot(looping);
        ASSERT_NE(loop, nullptr);
        const KOR_STATUS looped = loop(Nodes[looping], &Records[looping], &run.Stop);
        (void)BrunUnregisterTxRxCallback(Nodes[looping]);
        const KOR_STATUS ended =
            peer == 0 ? _BrunTimesyncPrimaryEnd(&run.PeerRun) : _BrunTimesyncSecondaryEnd(&run.PeerRun);
        *primary = looping == 0 ? looped : ended;
        *secondary = looping == 1 ? looped : ended;
    }
};

}  // namespace time_sync_test
