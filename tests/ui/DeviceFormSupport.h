// A device window as the main window opens one: on a master, at address 1,
// shown, given its type and activated (so its refresh thread runs), with
// the information page's reads done.
#pragma once

#include "comm/KtModbus.h"
#include "ui/device/DeviceFrm.h"

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

template <class TForm = TDeviceForm>
std::unique_ptr<TForm> OpenDeviceWindow(TKtModbus& master, const std::string& type)
{
    auto form = std::make_unique<TForm>();
    form->DeviceContext.Modbus = &master;
    form->SetAddress(1);
    form->show();
    form->SetDeviceType(type);
    form->FormActivate();
    QCoreApplication::processEvents();
    // The information page's reads go first on the line; tests start from
    // a window that has them (or their failures).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (form->WritePending() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    return form;
}
