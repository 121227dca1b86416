#include "comm/UpdateGridThread.h"

#include "app/KtClock.h"
#include "app/Logger.h"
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
    size_t index = 0;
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
        if (index >= list->size())
            index = 0;
        if (list->empty() || !FUpdateEnabled) {
            // Idle: a short wait instead of spinning on the processor.
            KtSleep(10);
            continue;
        }
        TKtParam* current = (*list)[index];
        {
            std::lock_guard<std::mutex> lock(RefreshLock());
            if (current->Change != "WO" && master) {
                const bool wasValid = current->Valid;
                int32_t result = -3;
                try {
                    bool ok = false;
                    int32_t error = 0;
                    uint16_t value = 0;
                    result = master->ReadReg4x(FContext.Address, current->RegAddr(), ok, error, value);
                    current->ErrorCode = error;
                    if (result == 0) {
                        current->SetValue(value);
                        if (!wasValid)
                            current->ChangeMark = 0; // the first good value is not highlighted
                        current->Valid = ok;
                        current->LastReadTick = KtTickCount();
                    }
                } catch (const std::exception& e) {
                    Log("TUpdateGridThread.Execute", e.what());
                }
                (void)result;
                ++FReads;
            }
        }
        current->Updated = true;
        KtSleep(10);
        ++index;
    }
    Log("TUpdateGridThread.Execute", "finished");
}
