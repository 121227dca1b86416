// A device window as the main window opens one: on a master, at address 1,
// shown, given its type and activated (so its refresh thread runs).
#pragma once

#include "comm/KtModbus.h"
#include "ui/device/DeviceFrm.h"

#include <QCoreApplication>

#include <memory>
#include <string>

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
    return form;
}
