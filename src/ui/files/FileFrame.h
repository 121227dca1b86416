// The base of the views that show a file inside a device window (the
// parameter file view and the oscilloscope). The window drives whichever
// view is on its active page only through these operations; a view
// overrides the ones that make sense for it and leaves the rest empty.
#pragma once

#include "ui/device/DevicePage.h"

#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>

class TKtModbus;

class TFileFrame : public QFrame, public TDevicePage
{
    Q_OBJECT
public:
    explicit TFileFrame(QWidget* owner = nullptr);

    const std::string& FileName() const { return FFileName; }

    virtual void SetFileName(const std::string& name);
    virtual void LoadFromFile(const std::string& name);
    virtual void SaveToFile(const std::string& name);
    void SaveTo(const std::string& name) override { SaveToFile(name); }
    void EditItem() override;
    void AddItems() override;
    void CopyItems() override;
    void CutItems() override;
    void PasteItems() override;
    void DeleteItems() override;
    // The device window's timer calls it after each refresh cycle so the
    // view can repaint what was read anew.
    void RefreshValues() override;
    virtual void DownloadToDevice(TKtModbus& master, uint8_t address);
    virtual void UploadFromDevice(TKtModbus& master, uint8_t address);

    // Raised by DoChange after every change of the view's content.
    std::function<void(TFileFrame*)> OnChange;

protected:
    void DoChange();

private:
    std::string FFileName;
};
