// Parameter files from the terminal: write a stored set into a drive, read
// a drive's values into a file, list what differs, and export a file.
#include "cli/CliCommon.h"

#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "files/ParamList.h"
#include "files/ParamTransfer.h"

#include <cstdio>
#include <iostream>

namespace
{

// Exactly one operand is accepted; command serves only to name the caller in the message.
std::string FileArgument(const TCliArgs& args, const char* command)
{
    if (args.Positional().size() != 1)
        throw EUsage(std::string(command) + " needs one parameter file");
    return args.Positional()[0];
}

// Loads the file as the view does; the view's warnings go to standard error.
// A damaged file is a failure: half a set-up is never sent to a drive.
void LoadParamFile(
    const std::string& name, const TKtDevice* device, TParamFile& file, TParamFileLoadNotes& notes)
{
    // Loading errors become an EFailure that begins with the file's name, which the original text
    // may lack.
    try {
        file.LoadFromFile(name, device, notes);
    } catch (const std::exception& e) {
        throw EFailure(name + ": " + e.what());
    }
}

// Prints warnings and nothing more: both can appear for one file, and the caller carries on.
// Refusing a file is left to the commands that write to a drive.
void ReportNotes(const TParamFileLoadNotes& notes)
{
    if (notes.InvalidHeader)
        std::cerr << InvalidParamFileText << "\n";
    if (notes.DifferentDevice)
        std::cerr << TerminalText(DifferentDeviceText(notes.FileDevice)) << "\n";
}

// Common start of download, upload and compare. The device is opened before the file is loaded,
// because the loader takes the device type. The caller owns the file and must keep the returned
// session while it uses parameters found through s->Device.
std::unique_ptr<TDeviceSession> OpenWithFile(const TCliArgs& args, const char* command, std::string& fileName,
    TParamFile& file, TParamFileLoadNotes* notesOut = nullptr)
{
    // Checked first, so a forgotten file name is reported without opening the line.
    fileName = FileArgument(args, command);
    auto s = OpenDevice(args);
    TParamFileLoadNotes notes;
    LoadParamFile(fileName, s->Device.get(), file, notes);
    ReportNotes(notes);
    if (notesOut)
        *notesOut = notes;
    return s;
}

// The download's texts as lines on standard output: each entry, each
// condition message, and the first text of each pause (not its countdown).
class TDownloadLines : public TProgress
{
public:
    TDownloadLines(bool ignoreWriteErrors, const TKtModbus& master)
        : FIgnore(ignoreWriteErrors)
        , FMaster(master)
    {
    }
    void SetText(const std::string& text) override
    {
        // Line breaks become blanks, so that each text stays one line of output.
        std::string line = text;
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        // A pause sends its text again as it counts down. Of texts in a row that begin with "Pause
        // " the first is printed; any other text clears FInPause, and the next pause shows again.
        const bool pause = StartsWith(line, "Pause ");
        if (!(pause && FInPause))
            std::cout << SafeMessage(line) << "\n" << std::flush;
        FInPause = pause;
    }
    void SetPosition(double) override { }
    // This is how Ctrl+C reaches the running download: it asks here whether to go on.
    bool Cancelled() const override { return CliInterrupted(); }
    void ProcessEvents() override { }
    // No question is put to the user; the answer is always no.
    bool Ask(const std::string&) override { return false; }
    // The box's text, and on a line of its own why the drive did not take
    // the value: no reply, a garbled one, or the drive's exception.
    TRetryAnswer AskAbortRetryIgnore(const std::string&, const std::string& text) override
    {
        // Kept besides being printed, because CmdDownload builds its failure text from it and from
        // Reason after an aborted download.
        LastWriteError = TerminalText(text);
        for (char& c : LastWriteError)
            if (c == '\n')
                c = ' ';
        // Fetched at once, before another exchange can change the master's error code.
        Reason = ModbusErrorName(FMaster.ErrorCode());
        std::cerr << SafeMessage(TerminalText(text), true) << "\nreason: " << Reason << "\n";
        // Retry is never chosen, since with nobody to stop it a refused write could repeat without
        // end.
        return FIgnore ? TRetryAnswer::Ignore : TRetryAnswer::Abort;
    }

    std::string LastWriteError; // "Write error [999] <- 1"
    std::string Reason;

private:
    bool FIgnore;
    // Held by reference, so the session that owns the master must outlive this object.
    const TKtModbus& FMaster;
    bool FInPause = false;
};

// index counts from 0, the text from 1: index 0 reads "entry 1".
std::string EntryText(const TParamFile& file, int index)
{
    return "entry " + IntToStr(index + 1) + " " + QuotedInput(file.EntryToText(index));
}

int CmdDownload(const TCliArgs& args)
{
    // Checked before the device is opened, so a misspelt word never reaches the drive.
    const std::string onError = args.Get("on-write-error", "abort");
    if (onError != "abort" && onError != "ignore")
        throw EUsage("--on-write-error must be abort or ignore");
    std::string fileName;
    TParamFile file;
    // The other commands merely warn about a file for another type. Here the notes come back
    // through notesOut, as they decide whether anything may be written.
    TParamFileLoadNotes notes;
    auto s = OpenWithFile(args, "download", fileName, file, &notes);
    // Another type's registers mean other things: writing them is a choice
    // the engineer makes on the command line, never a warning scrolled past.
    if (notes.DifferentDevice && !notes.FileDevice.empty() && !args.Has("force"))
        throw EFailure(ShownInput(fileName) + " was made for " + ShownInput(notes.FileDevice) + ", not "
            + s->Device->Name + "; nothing written (--force downloads it all the same)");
    if (file.Entries.Count() == 0) {
        std::cout << "Parameter list empty. Nothing to do.\n";
        return ExitOk;
    }
    // The last point at which "nothing written" is certain; past it, messages have to give the
    // count of entries written.
    StopIfInterrupted("nothing written");
    TDownloadLines progress(onError == "ignore", s->Master);
    // Declared outside the try block, because the handler needs the entry and the count reached
    // when the download throws.
    TDownloadResult r;
    try {
        DownloadParamList(file.Entries, s->Context, s->Master, s->Context.Address, progress, r);
    } catch (const std::exception& e) {
        // A condition that does not convert: which one, and how far the
        // drive got, since the entries before it are in the drive now.
        const std::string where
            = r.Entry >= 0 && r.Entry < file.Entries.Count() ? EntryText(file, r.Entry) + ": " : "";
        throw EFailure(where + e.what() + "; " + IntToStr(r.Written) + " entries written before it");
    }
    const std::string written = IntToStr(r.Written) + " written";
    // Completed is the one end that returns success. The others throw with the number of entries
    // written, since the drive keeps those.
    switch (r.End) {
    case TDownloadEnd::Completed:
        std::cout << "done: " << written
                  << (r.WriteErrors ? ", " + IntToStr(r.WriteErrors) + " write errors ignored"
                                    : std::string())
                  << "\n";
        return ExitOk;
    case TDownloadEnd::Cancelled:
        throw EFailure("cancelled after " + written);
    case TDownloadEnd::Aborted:
        // Both texts were left by AskAbortRetryIgnore when it answered Abort.
        throw EFailure(progress.LastWriteError + " (" + progress.Reason + "), stopped after " + written);
    case TDownloadEnd::ConditionTerminated:
        throw EFailure("terminated by a condition after " + written);
    case TDownloadEnd::ConditionError:
        throw EFailure("a condition's parameter could not be read, stopped after " + written);
    }
    return ExitFailed;
}

int CmdUpload(const TCliArgs& args)
{
    std::string fileName;
    TParamFile file;
    auto s = OpenWithFile(args, "upload", fileName, file);
    // Without --out the values go back into the file they were loaded from.
    const std::string out = args.Get("out", fileName);
    TUploadResult r;
    {
        // The inner block ends the progress display before any result or error line is printed.
        TCliProgress progress;
        r = UploadParamList(file.Entries, s->Device.get(), s->Master, s->Context.Address, progress);
    }
    // Leaves before SaveToFile, so a cancelled upload does not touch the stored file.
    if (r.Cancelled)
        throw EFailure("cancelled, nothing saved");
    // Names the registers that did not answer, from the error each parameter kept. Disabled
    // entries and entries without a parameter are passed over.
    for (const auto& e : file.Entries) {
        const TKtParam* p = e->Enabled ? EntryParam(*e, s->Device.get()) : nullptr;
        if (p && !p->Valid)
            std::cerr << p->Name << " [" << e->Address << "]: " << ModbusErrorName(p->ErrorCode) << "\n";
    }
    // Ctrl+C pressed after the transfer, while the errors were being listed, still prevents the
    // save.
    StopIfInterrupted("nothing saved");
    try {
        // The file is saved under the connected drive's type, even if it was loaded as one for
        // another type.
        file.SaveToFile(out, s->Device->Name);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    std::cout << r.Read << " read, " << r.Failed << " failed, saved " << out << "\n";
    // Failed registers do not prevent the save; they show only in the counts and in the exit
    // status.
    return r.Failed ? ExitFailed : ExitOk;
}

// Made from the values read, never with a scale the drive did not give.
std::string ValueTextOf(TParamAccess& stored, const TKtParam& p, uint16_t raw)
{
    // A value that cannot be coded gives its error text instead of an exception, so one such entry
    // does not end the whole comparison.
    try {
        return ValueText(&stored, p, raw, false);
    } catch (const EKtValueUnknown& e) {
        return NotReadText(e);
    } catch (const std::exception& e) {
        return e.what();
    }
}

int CmdCompare(const TCliArgs& args)
{
    std::string fileName;
    TParamFile file;
    auto s = OpenWithFile(args, "compare", fileName, file);
    const bool json = args.Has("json");
    // One listed difference. Either Device or Error is filled, and an empty Error means that the
    // register was read.
    struct TDiff {
        std::string Name, Address, Stored, Device, Error;
    };
    std::vector<TDiff> diffs;
    int compared = 0;
    int answered = 0;
    TCachedParamAccess stored(s->Device.get());
    {
        TCliProgress progress;
        const int count = file.Entries.Count();
        // Gathers the parameters of the enabled entries, so that the values their coding depends
        // on are read before the loop turns raw numbers into text.
        std::vector<TKtParam*> entryParams;
        for (const auto& e : file.Entries)
            if (TKtParam* p = e->Enabled ? EntryParam(*e, s->Device.get()) : nullptr)
                entryParams.push_back(p);
        ReadCodingDependencies(s->Context, *s->Device, entryParams);
        for (int i = 0; i < count && !progress.Cancelled(); ++i) {
            const TParamListItem& e = *file.Entries[i];
            TKtParam* p = e.Enabled ? EntryParam(e, s->Device.get()) : nullptr;
            if (!p)
                continue;
            progress.SetText("Compare " + p->Name);
            // Percent of all entries, skipped ones included: i = 5 of 20 gives 25. The loop body
            // does not run for an empty list, so count is never 0 here.
            progress.SetPosition(i * 100.0 / count);
            bool ok = false;
            int32_t error = 0;
            uint16_t value = 0;
            s->Master.ReadReg4x(
                s->Context.Address, static_cast<uint16_t>(e.AddressValue()), ok, error, value);
            ++compared;
            answered += ok ? 1 : 0;
            // The reading, or its error, goes into the device's own parameter, and the cached
            // access above was made on that same device.
            p->StoreRead(ok ? 0 : error, value, KtTickCount());
            // Raw register values are compared, not their texts. A register that did not answer
            // always goes on to the list, as nothing shows that it matches.
            if (ok) {
                if (value == e.Value)
                    continue;
            }
            TDiff d { p->Name, e.Address, ValueTextOf(stored, *p, e.Value), "", "" };
            if (ok)
                d.Device = ValueTextOf(stored, *p, value);
            else
                d.Error = ModbusErrorName(error);
            diffs.push_back(d);
        }
        // Thrown before any output, so a broken-off comparison never looks like a complete list.
        if (progress.Cancelled())
            throw EFailure("cancelled");
    }
    if (json) {
        std::string outText = "[";
        for (size_t i = 0; i < diffs.size(); ++i) {
            const TDiff& d = diffs[i];
            outText += std::string(i ? "," : "") + "{\"name\":" + JsonString(d.Name)
                + ",\"address\":" + d.Address + ",\"stored\":" + JsonString(d.Stored);
            outText += d.Error.empty() ? ",\"device\":" + JsonString(d.Device)
                                       : ",\"error\":" + JsonString(d.Error);
            outText += "}";
        }
        std::cout << outText << "]\n";
    } else {
        for (const TDiff& d : diffs) {
            std::cout << d.Name << "\tfile " << d.Stored << "\t";
            std::cout << (d.Error.empty() ? "drive " + d.Device : "read error: " + d.Error) << "\n";
        }
        // Read errors count as differences here: with 10 parameters compared, 2 other values and 1
        // silent register give "3 of 10".
        std::cout << diffs.size() << " of " << compared << " parameters differ\n";
    }
    // Every entry "differs" when the drive is not there at all: that is no
    // comparison.
    if (compared > 0 && answered == 0)
        throw EFailure("no register could be read, nothing was compared");
    // Differences alone leave the status at success; a script has to look at the output to find
    // them.
    return ExitOk;
}

int CmdExportParamFile(const TCliArgs& args)
{
    const std::string fileName = FileArgument(args, "export");
    // At least one output is needed, and both may be given in one call.
    if (!args.Has("csv") && !args.Has("html"))
        throw EUsage("export needs --csv OUT or --html OUT");
    // The type named in the file unless one is given.
    TParamFile probe;
    TParamFileLoadNotes notes;
    std::string type = args.Get("type");
    // Without --type the file is loaded twice: first without a device, just to learn the type it
    // names, then with that type's parameters. A file that names none cannot go further, as its
    // values would have no coding.
    if (type.empty()) {
        LoadParamFile(fileName, nullptr, probe, notes);
        type = notes.FileDevice;
        if (type.empty())
            throw EFailure(ShownInput(fileName) + " names no device type; give --type");
    }
    std::unique_ptr<TKtDevice> device = LoadType(type);
    TParamFile file;
    // Cleared so that notes from the first load are not reported as if they came from the second.
    notes = TParamFileLoadNotes();
    LoadParamFile(fileName, device.get(), file, notes);
    ReportNotes(notes);
    // No drive: a coefficient that reads another parameter takes its value
    // from the file, as the drive held it when the file was made.
    TParamFileAccess stored(file, device.get());
    // Both texts are made before either file is written: Ctrl+C or a failure
    // leaves no file of the pair behind.
    std::string csv;
    std::string html;
    try {
        if (args.Has("csv"))
            csv = ParamFileCsv(file, device.get(), &stored);
        StopIfInterrupted("no file written");
        if (args.Has("html"))
            html = ParamFileHtml(file, device.get(), &stored);
        StopIfInterrupted("no file written");
        // Reached only when every requested text is complete. The files are then written one after
        // the other, CSV first.
        if (args.Has("csv"))
            SaveFileAtomic(args.Get("csv"), csv);
        if (args.Has("html"))
            SaveFileAtomic(args.Get("html"), html);
    } catch (const EFailure&) {
        // Passed on unchanged instead of being wrapped a second time by the handler below.
        throw;
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    // Comes after the files are saved: entries without a usable value are listed as a warning and
    // do not change the exit status.
    for (const std::string& line : NotReadEntries(file, device.get(), &stored))
        std::cerr << line << "\n";
    return ExitOk;
}

} // namespace

void AddParamFileCommands(TCommandMap& commands)
{
    // The two words offered for on-write-error are the ones CmdDownload tests for; a new one has
    // to be added in both places.
    commands["download"] = { CmdDownload, "FILE.ktp",
        Options(DeviceOptionTable(),
            {
                { "on-write-error", "abort|ignore",
                    "a refused write stops the download (abort, the default) or is passed over" },
                { "force", "", "download a file made for another device type" },
            }),
        "write a parameter file into a drive",
        "Writes the file's enabled entries into the drive in order, with its pauses and\n"
        "conditions; each step and each condition message is printed as a line. Ctrl+C\n"
        "stops it, also during a pause or a wait. No confirmation is asked; a file made\n"
        "for another device type is refused unless --force is given.\n"
        "Exit status 0 when every entry was processed, 1 when it ended early." };
    commands["upload"] = { CmdUpload, "FILE.ktp",
        Options(DeviceOptionTable(), { { "out", "OUT.ktp", "save to OUT instead of FILE" } }),
        "read a drive's values into a parameter file",
        "Reads the drive's value of every enabled parameter entry and saves the file\n"
        "(or OUT). Registers that do not answer keep their stored value, are listed on\n"
        "standard error and make the exit status 1." };
    commands["compare"] = { CmdCompare, "FILE.ktp",
        Options(DeviceOptionTable(), { { "json", "", "print JSON instead of text" } }),
        "list where a drive differs from a parameter file",
        "Reads the drive and lists every enabled parameter entry whose stored value\n"
        "differs from the drive's (name, file value, drive value or the read error).\n"
        "Exit status 1 when no register could be read." };
    // Takes no device or line options, because the export works from the file and a device type
    // without opening a drive.
    commands["export"] = { CmdExportParamFile, "FILE.ktp",
        {
            { "csv", "OUT", "write the \"|\"-separated text" },
            { "html", "OUT", "write the HTML export" },
            { "type", "TYPE", "the device type (default: the file's DEVICE= line)" },
        },
        "export a parameter file as text or HTML",
        "Writes the parameter file's \"|\"-separated text (--csv) or HTML export (--html),\n"
        "or both; the type defaults to the file's DEVICE= line. A value whose coding reads\n"
        "another parameter (a selected scale) is coded with that parameter's value in the\n"
        "file; when the file has none, it is written as \"not read: ...\" naming it, and\n"
        "listed on standard error." };
}
