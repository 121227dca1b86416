#include "ui/files/FileFrame.h"

TFileFrame::TFileFrame(QWidget* owner)
    : QFrame(owner)
{
}

void TFileFrame::SetFileName(const std::string& name)
{
    if (FFileName != name)
        FFileName = name;
}

// The base view has no content: each operation is one a derived view may
// give a meaning to.
void TFileFrame::LoadFromFile(const std::string&) { }
void TFileFrame::SaveToFile(const std::string&) { }
void TFileFrame::EditItem() { }
void TFileFrame::AddItems() { }
void TFileFrame::CopyItems() { }
void TFileFrame::CutItems() { }
void TFileFrame::PasteItems() { }
void TFileFrame::DeleteItems() { }
void TFileFrame::RefreshValues() { }
void TFileFrame::DownloadToDevice(TKtModbus&, uint8_t) { }
void TFileFrame::UploadFromDevice(TKtModbus&, uint8_t) { }

void TFileFrame::DoChange()
{
    if (OnChange)
        OnChange(this);
}
