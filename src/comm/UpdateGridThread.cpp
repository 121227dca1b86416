#include "comm/UpdateGridThread.h"

#include "app/KtClock.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/KtParam.h"

TUpdateGridThread::TUpdateGridThread(
    TDeviceContext& context, TUpdateList& list, const std::atomic<bool>& updateEnabled)
    : FContext(context)
    , FList(list)
    , FUpdateEnabled(updateEnabled)
{
}

TUpdateGridThread::~TUpdateGridThread()
{
    Terminate();
}

void TUpdateGridThread::Start()
{
    if (FLine)
        return;
    FLine = FContext.Line;
    if (!FLine) {
        if (!FContext.Modbus)
            return;
        FOwnLine = std::make_unique<TKtLine>(*FContext.Modbus);
        FLine = FOwnLine.get();
    }
    FLine->AddPoller(this);
}

void TUpdateGridThread::Terminate()
{
    if (!FLine)
        return;
    FLine->RemovePoller(this);
    FLine = nullptr;
    FOwnLine.reset();
    Log("TUpdateGridThread.Execute", "finished");
}

int TUpdateGridThread::Step(TKtModbus& master)
{
    // A closed port: every pass starts with a pause, then reads anyway (a
    // read reopens the port).
    if (!FClosedPause && !master.Active()) {
        FClosedPause = true;
        return 700;
    }
    FClosedPause = false;
    const TUpdateList::TSnapshot list = FList.Snapshot();
    const bool blocks = BlockReads.load(std::memory_order_relaxed);
    if (list != FPlanned || blocks != FPlannedBlocks) {
        FPlan = GroupReadBlocks(*list, blocks);
        FPlanned = list;
        FPlannedBlocks = blocks;
        FIndex = 0;
        FSingle = 0;
    }
    if (FPlan.empty() || !FUpdateEnabled)
        return 10; // idle: look again shortly
    if (FIndex >= FPlan.size()) {
        FIndex = 0;
        FSingle = 0;
        // Write-only registers are never read, yet their rows are asked
        // to repaint once a round like every other row of the list.
        for (TKtParam* p : *list)
            if (p && p->IsWriteOnly())
                p->Updated = true;
    }
    const TReadBlock& block = FPlan[FIndex];
    const bool asBlock = block.Count > 1 && !FReader.Refused(block);
    {
        std::lock_guard<std::mutex> lock(RefreshLock());
        try {
            if (asBlock) {
                FReader.Read(master, FContext.Address, block);
            } else {
                // One register per request, the pause below between them.
                if (FSingle < block.Params.size())
                    TBlockReader::ReadSingle(master, FContext.Address, *block.Params[FSingle]);
                ++FSingle;
            }
        } catch (const std::exception& e) {
            Log("TUpdateGridThread.Execute", e.what());
        }
        ++FReads;
    }
    if (asBlock) {
        ++FIndex;
    } else if (FSingle >= block.Params.size()) {
        ++FIndex;
        FSingle = 0;
    }
    // The pause between requests the line has always had.
    return 10;
}
