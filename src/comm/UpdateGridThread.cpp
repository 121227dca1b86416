#include "comm/UpdateGridThread.h"

#include "app/KtClock.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "comm/BlockRead.h"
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
    WaitFor();
}

void TUpdateGridThread::Start()
{
    if (FThread.joinable())
        return;
    FTerminated = false;
    FThread = std::thread([this] { Execute(); });
}

void TUpdateGridThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TUpdateGridThread::Execute()
{
    // The plan: the refresh list grouped into requests, made again whenever
    // the window hands over another list or the setting changes.
    TUpdateList::TSnapshot planned;
    bool plannedBlocks = false;
    std::vector<TReadBlock> plan;
    TBlockReader reader;
    size_t index = 0; // the block read next
    size_t single = 0; // within a block read one register at a time
    while (!FTerminated) {
        TKtModbus* master = FContext.Modbus;
        if (!master || !master->Active()) {
            // A closed port: every pass starts with a pause, checked often
            // enough that a stop request is seen at once.
            for (int i = 0; i < 70 && !FTerminated; ++i)
                KtSleep(10);
            if (FTerminated)
                break;
        }
        const TUpdateList::TSnapshot list = FList.Snapshot();
        const bool blocks = BlockReads.load(std::memory_order_relaxed);
        if (list != planned || blocks != plannedBlocks) {
            plan = GroupReadBlocks(*list, blocks);
            planned = list;
            plannedBlocks = blocks;
            index = 0;
            single = 0;
        }
        if (plan.empty() || !FUpdateEnabled || !master) {
            // Idle: a short wait instead of spinning on the processor.
            KtSleep(10);
            continue;
        }
        if (index >= plan.size()) {
            index = 0;
            single = 0;
            // Write-only registers are never read, yet their rows are asked
            // to repaint once a round like every other row of the list.
            for (TKtParam* p : *list)
                if (p && p->IsWriteOnly())
                    p->Updated = true;
        }
        const TReadBlock& block = plan[index];
        const bool asBlock = block.Count > 1 && !reader.Refused(block);
        {
            std::lock_guard<std::mutex> lock(RefreshLock());
            try {
                if (asBlock) {
                    reader.Read(*master, FContext.Address, block);
                } else {
                    // One register per request, the pause below between them.
                    if (single < block.Params.size())
                        TBlockReader::ReadSingle(*master, FContext.Address, *block.Params[single]);
                    ++single;
                }
            } catch (const std::exception& e) {
                Log("TUpdateGridThread.Execute", e.what());
            }
            ++FReads;
        }
        KtSleep(10);
        if (asBlock) {
            ++index;
        } else if (single >= block.Params.size()) {
            ++index;
            single = 0;
        }
    }
    Log("TUpdateGridThread.Execute", "finished");
}
