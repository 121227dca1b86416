// The device window's file commands: opening and saving the file of the
// active page, the page exports, and the long reads of a whole drive (all
// parameters, the full dump, the factory register scan) behind the progress
// window, plus the HTML description and the type listing. The work happens
// in the core (files/); this routes and reports.
#include "ui/device/DeviceFrm.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "files/DeviceBackup.h"
#include "files/DeviceDump.h"
#include "files/HtmlExport.h"
#include "model/KtParam.h"
#include "ui/app/FileDialogs.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/QtText.h"
#include "ui/device/HtmlExportFrm.h"
#include "ui/device/WorkListPage.h"
#include "ui/files/ParamFileFrm.h"
#include "ui/oscilloscope/OscillFrm.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabWidget>

#include <filesystem>

namespace
{

// The progress window as the long reads see it: their texts come from the
// core in English and are shown in the program's language.
class TReadProgress : public TProgress
{
public:
    explicit TReadProgress(TProgressForm& form)
        : FForm(form)
    {
    }
    void SetText(const std::string& text) override
    {
        static const std::string prefix = "Read parameters ";
        if (StartsWith(text, prefix))
            FForm.SetText(ToStd(QCoreApplication::translate("TDeviceForm", "Read parameters"))
                + text.substr(prefix.size() - 1));
        else
            FForm.SetText(text);
    }
    void SetPosition(double percent) override { FForm.SetPosition(percent); }
    bool Cancelled() const override { return FForm.Cancelled(); }
    void ProcessEvents() override { FForm.ProcessEvents(); }
    bool Ask(const std::string& question) override { return FForm.Ask(question); }

private:
    TProgressForm& FForm;
};

QString Filter(const QString& description, const QString& patterns)
{
    return description + QStringLiteral(" (") + patterns + QStringLiteral(");;")
        + QCoreApplication::translate("TDeviceForm", "All files") + QStringLiteral(" (*)");
}

// A save the user waited for must not fail in the log only: it is shown
// over the window under the command's own name.
void ReportSaveError(QWidget* window, const QAction* command, const char* source, const std::exception& e)
{
    LogCaught(source, e);
    ShowFailure(window, nullptr, CommandTitle(command), Utf8(e.what()));
}

} // namespace

QString TDeviceForm::AskOpenFileName(const QString& filter)
{
    return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
}

QString TDeviceForm::AskSaveFileName(const QString& proposed, const QString& filter)
{
    return AskSaveFile(this, filter, QString(), proposed);
}

bool TDeviceForm::ConfirmDelete()
{
    return AskUser(this, QMessageBox::Question, tr("Delete parameters from list"),
               tr("Are your sure to delete ?"), QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok;
}

void TDeviceForm::ActionOpenFileExecute()
{
    const QString filter = tr("Supported files") + QStringLiteral(" (*.ktw *.ktp *.ktr);;")
        + tr("Work list file") + QStringLiteral(" (*.ktw);;") + tr("Parameters file")
        + QStringLiteral(" (*.ktp);;") + tr("Recorder file") + QStringLiteral(" (*.ktr);;") + tr("All files")
        + QStringLiteral(" (*)");
    const QString name = AskOpenFileName(filter);
    if (!name.isEmpty())
        OpenFile(ToStd(name));
    AViewParamFile->setEnabled(HasParamFilePage());
    UpdateActions();
}

void TDeviceForm::ActionSaveFileExecute()
{
    TDevicePage* page = ActivePage();
    if (page && (page->Commands() & PageSave))
        SavePage(*page);
}

bool TDeviceForm::SavePage(TDevicePage& page)
{
    const TPageFileType type = page.FileType();
    SaveDialog1FileName = page.SaveName(Device ? Device->Name : std::string());
    const QString name = AskSaveFileName(Utf8(SaveDialog1FileName),
        Filter(QCoreApplication::translate("TDeviceForm", type.Title), QString::fromLatin1(type.Pattern)));
    if (name.isEmpty())
        return false;
    SaveDialog1FileName = ToStd(name);
    try {
        page.SaveTo(ToStd(name));
    } catch (const std::exception& e) {
        ReportSaveError(this, ActionSaveFile, "TDeviceForm.ActionSaveFileExecute", e);
        return false;
    }
    // A file page's tab names its file (and drops the mark of changes).
    if (auto* view = dynamic_cast<TParamFileFrame*>(&page))
        UpdatePageCaption(view->parentWidget());
    return true;
}

void TDeviceForm::ActionExportCSVExecute()
{
    TDevicePage* page = ActivePage();
    if (!page || !(page->Commands() & PageExportCsv))
        return;
    SaveDialog1FileName = DefaultFileName(Device ? Device->Name : std::string(), ".csv");
    const QString name = AskSaveFileName(Utf8(SaveDialog1FileName), Filter(tr("CSV file"), "*.csv"));
    if (name.isEmpty())
        return;
    SaveDialog1FileName = ToStd(name);
    try {
        page->ExportCsvTo(ToStd(name));
    } catch (const std::exception& e) {
        ReportSaveError(this, ActionExportCSV, "TDeviceForm.ActionExportCSVExecute", e);
    }
}

void TDeviceForm::ActionExportHTMLExecute()
{
    auto* view = qobject_cast<TParamFileFrame*>(ActiveParamFile());
    if (!view)
        return;
    SaveDialog1FileName = DefaultFileName(Device ? Device->Name : std::string(), ".html");
    const QString name = AskSaveFileName(Utf8(SaveDialog1FileName), Filter(tr("HTML file"), "*.html *.htm"));
    if (name.isEmpty())
        return;
    SaveDialog1FileName = ToStd(name);
    try {
        view->ExportHTML(ToStd(name));
    } catch (const std::exception& e) {
        ReportSaveError(this, ActionExportHTML, "TDeviceForm.ActionExportHTMLExecute", e);
    }
}

void TDeviceForm::ActionSaveAllParExecute()
{
    // The name this command makes, never the last one of another save.
    SaveDialog1FileName = DefaultFileName(Device ? Device->Name : std::string(), ".ktp");
    const QString name = AskSaveFileName(Utf8(SaveDialog1FileName), Filter(tr("Parameters file"), "*.ktp"));
    if (name.isEmpty())
        return;
    SaveDialog1FileName = ToStd(name);
    SaveAllParameters(ToStd(name));
}

bool TDeviceForm::SaveAllParameters(const std::string& fileName)
{
    if (!Device)
        return false;
    return RunBehindProgress("TDeviceForm.SaveAllParameters", true,
        [&](TProgress& progress) { return ::SaveAllParameters(DeviceContext, progress, fileName); });
}

void TDeviceForm::ASaveFullDumpExecute()
{
    SaveDialog2FileName = DefaultFileName(Device ? Device->Name : std::string(), ".csv");
    const QString name = AskSaveFileName(Utf8(SaveDialog2FileName), Filter(tr("Dump file"), "*.csv"));
    if (name.isEmpty())
        return;
    SaveDialog2FileName = ToStd(name);
    SaveDumpToFile(ToStd(name));
}

bool TDeviceForm::SaveDumpToFile(const std::string& fileName)
{
    return RunBehindProgress("TDeviceForm.SaveDumpToFile", true,
        [&](TProgress& progress) { return ::SaveDumpToFile(DeviceContext, progress, fileName); });
}

bool TDeviceForm::RunBehindProgress(
    const char* source, bool pausePolling, const std::function<bool(TProgress&)>& job)
{
    if (pausePolling)
        StopUpdate();
    const bool done = RunProgressJob(this, source, [&job](TProgressForm& progress) {
        TReadProgress display(progress);
        return job(display);
    });
    if (pausePolling)
        StartUpdate();
    return done;
}

void TDeviceForm::ShowHtmlExport()
{
    if (!Device)
        return;
    std::vector<std::string> templateLines;
    try {
        templateLines = LoadHtmlTemplate(FindDataFile("param.tpl"));
    } catch (const std::exception& e) {
        // Nothing half-built is shown without its template.
        ReportSaveError(this, ASaveHtml, "TDeviceForm.ShowHtmlExport", e);
        return;
    }
    std::vector<std::string> output;
    const bool built = RunBehindProgress("TDeviceForm.ShowHtmlExport", false, [&](TProgress& progress) {
        BuildHtml(*Device, templateLines, progress, output);
        return !progress.Cancelled();
    });
    // A cancelled build shows nothing: the window may be about to close.
    if (!built)
        return;
    // One window per export, gone when it closes: a window kept per export
    // until the device window goes would only pile up.
    THtmlExportForm form(this);
    form.SetHtml(output);
    form.exec();
}

void TDeviceForm::ActionListParametersExecute()
{
    if (!Device)
        return;
    const std::string fileName = Device->Name + ".lst";
    try {
        Device->SaveDescription(fileName);
        Log("TDeviceForm.ActionListParametersExecute",
            std::filesystem::absolute(std::filesystem::u8path(fileName)).u8string());
    } catch (const std::exception& e) {
        ReportSaveError(this, ActionListParameters, "TDeviceForm.ActionListParametersExecute", e);
    }
}

void TDeviceForm::RegisterScan()
{
    if (!FactoryMode.load() || !DeviceContext.Modbus)
        return;
    RunBehindProgress("TDeviceForm.RegisterScan", true, [&](TProgress& progress) {
        ::RegisterScan(*DeviceContext.Modbus, DeviceContext.Address, progress);
        return true;
    });
}
