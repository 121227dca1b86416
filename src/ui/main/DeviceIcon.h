// The picture of a device type, fitted into an icon of a given size.
#pragma once

#include <QImage>

#include <string>

// A width x height image (32 bits, transparent) with the type's picture
// (DeviceIconFile) drawn into it at the largest size that keeps its aspect
// ratio, centred. A picture that cannot be loaded leaves the image empty.
QImage LoadDeviceIcon(const std::string& typeName, int width, int height);

// Where a picture of pw x ph goes inside a width x height icon.
QRect FitDeviceIcon(int pw, int ph, int width, int height);
