/*
 * Moves parameter values between a list of entries and a drive over Modbus, one entry at a time in
 * list order. The download treats some special addresses as steps to carry out (wait, test a
 * condition, skip a comment) and writes the other enabled entries as registers; the upload reads
 * registers back into the same entries. Both loops finish the current entry, then look at
 * Cancelled, then sleep before the next one. Outcomes are collected in a result structure, while
 * an exception from a condition goes on to the caller.
 */
#include "files/ParamTransfer.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "files/Condition.h"
#include "files/ParamList.h"

#include <algorithm>
#include <cmath>

namespace
{

const char* const DownloadSource = "TParamFileFrame.DownloadToDevice";

// "done" is logged however the download ends, exceptions included.
struct TDoneLog {
    ~TDoneLog() { Log(DownloadSource, "done"); }
};

// Waits out a delay entry; false when Cancel ended it.
bool Pause(uint16_t tenths, TProgress& progress)
{
    // The value counts tenths of a second, so 15 waits 1500 ms. The end is fixed once, so time
    // spent in ProcessEvents counts towards the pause instead of lengthening it.
    const int64_t end = KtTickCount() + int64_t(tenths) * 100;
    for (int64_t now = KtTickCount(); now < end && !progress.Cancelled(); now = KtTickCount()) {
        progress.SetText("Pause " + FloatToStr(double(end - now) / 1000.0));
        progress.ProcessEvents();
        // Sleeping at most 100 ms at a time keeps the remaining time on display current and lets
        // Cancel take effect quickly. The last slice is shorter: 30 ms when 30 ms are left.
        KtSleep(std::min<int64_t>(100, end - now));
    }
    return !progress.Cancelled();
}

} // namespace

TDownloadResult DownloadParamList(const TParamList& entries, TDeviceContext& context, TKtModbus& master,
    uint8_t address, TProgress& progress)
{
    TDownloadResult result;
    // If this call throws, the local result is lost with it; a caller that needs the counts after
    // an exception uses the overload that fills its own result.
    DownloadParamList(entries, context, master, address, progress, result);
    return result;
}

void DownloadParamList(const TParamList& entries, TDeviceContext& context, TKtModbus& master, uint8_t address,
    TProgress& progress, TDownloadResult& result)
{
    // Clears what an earlier run left. An empty list then ends as Completed with Entry still -1.
    result = TDownloadResult();
    Log(DownloadSource, "start");
    TDoneLog done;
    progress.SetText("Download to device");
    const int count = entries.Count();
    for (int i = 0; i < count; ++i) {
        const TParamListItem& e = *entries[i];
        // Set before any step that can throw or return, so the result names the entry at which the
        // download stopped.
        result.Entry = i;
        const int32_t addr = e.AddressValue();
        progress.SetText("Download to device\r" + IntToHex(static_cast<uint16_t>(addr & 0xFFFF), 4));
        // The loop body runs only when count is above 0, so this cannot divide by zero. Entry 1 of
        // 3 gives 33.3, shown as 33.
        progress.SetPosition(double(RoundHalfEven(i * 100.0 / count)));
        progress.ProcessEvents();
        if (e.Enabled) {
            if (addr == DelayEntryAddr) {
                // The return value is not needed here: the Cancelled check at the end of this pass
                // ends the download.
                Pause(e.Value, progress);
            } else if (addr == ConditionEntryAddr) {
                const std::string message = ConditionMessage(e.Comment);
                if (!message.empty()) {
                    progress.SetText(message);
                    progress.ProcessEvents();
                }
                // Just the two codes tested below end the download; after any other result the
                // loop moves on to the next entry.
                const int32_t r = ExecuteCondition(context, e.Comment, progress);
                if (r == ConditionReadError) {
                    Log(DownloadSource, "terminated due error");
                    result.End = TDownloadEnd::ConditionError;
                    return;
                }
                if (r == ConditionTerminate) {
                    Log(DownloadSource, "terminated due condition [" + e.Comment + "]");
                    result.End = TDownloadEnd::ConditionTerminated;
                    return;
                }
            } else if (addr == CommentEntryAddr) {
                // nothing to do
            } else if (addr < 0 || addr > 0xFFFF) {
                // Not a register: never let its low bits pick one.
                Log(DownloadSource, "skipped [" + e.Address + "]");
            } else if (e.IsFailedRead()) {
                // A backup could not read this register: its value is unknown.
                Log(DownloadSource, "skipped [" + e.Address + "] " + e.Comment);
            } else {
                // Repeats the same write until it returns 0 or the user aborts or ignores it. Any
                // other answer matches neither test below and leads to a new attempt.
                for (;;) {
                    if (master.WriteReg4x(address, static_cast<uint16_t>(addr), e.Value) == 0) {
                        ++result.Written;
                        break;
                    }
                    const TRetryAnswer answer = progress.AskAbortRetryIgnore(
                        "Error", "Write error\r[" + e.Address + "] <- " + IntToStr(e.Value));
                    if (answer == TRetryAnswer::Abort) {
                        result.End = TDownloadEnd::Aborted;
                        return;
                    }
                    if (answer == TRetryAnswer::Ignore) {
                        ++result.WriteErrors;
                        break;
                    }
                }
            }
        }
        // Checked after the entry's work, so a register just written is already counted. A cancel
        // noticed on the last entry gives Cancelled, not Completed.
        if (progress.Cancelled()) {
            result.End = TDownloadEnd::Cancelled;
            return;
        }
        KtSleep(DownloadEntryPauseMs);
    }
}

TUploadResult UploadParamList(
    TParamList& entries, const TKtDevice* device, TKtModbus& master, uint8_t address, TProgress& progress)
{
    TUploadResult result;
    const int count = entries.Count();
    for (int i = 0; i < count; ++i) {
        TParamListItem& e = *entries[i];
        progress.SetText("Upload from device\r" + e.Address);
        progress.SetPosition(i * 100.0 / count);
        progress.ProcessEvents();
        Log("UploadFromDevice", IntToStr(RoundHalfEven(i * 100.0 / count)));
        // A backup's failed register is disabled so that a download skips
        // it, yet it is tried again here: a good read repairs the entry.
        const bool failedRead = e.IsFailedRead();
        // A null p leaves an ordinary entry unread. A failed-read entry is read even without a
        // parameter to update, which is why p is tested again before StoreRead.
        TKtParam* p = e.Enabled || failedRead ? EntryParam(e, device) : nullptr;
        if (p || failedRead) {
            bool ok = false;
            int32_t error = 0;
            uint16_t value = 0;
            master.ReadReg4x(address, static_cast<uint16_t>(e.AddressValue()), ok, error, value);
            if (p)
                p->StoreRead(ok ? 0 : error, value, KtTickCount());
            if (ok) {
                e.Value = value;
                // The register answered this time: the old failure is history.
                if (failedRead) {
                    e.Comment.clear();
                    e.Enabled = true;
                }
                ++result.Read;
            } else {
                ++result.Failed;
                result.FailedEntries.push_back(i);
            }
        }
        if (progress.Cancelled()) {
            result.Cancelled = true;
            return result;
        }
        KtSleep(UploadEntryPauseMs);
    }
    return result;
}
