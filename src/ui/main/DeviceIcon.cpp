/*
 * Turns a device type's picture file into an icon of fixed size: LoadDeviceIcon picks the format
 * from the file's extension, and FitDeviceIcon works out the centred rectangle the picture is
 * drawn into.
 */
#include "ui/main/DeviceIcon.h"

#include "app/KtStrUtils.h"
#include "model/KtDeviceFactory.h"

#include <QPainter>

#include <cmath>

QRect FitDeviceIcon(int pw, int ph, int width, int height)
{
    if (pw <= 0 || ph <= 0 || width <= 0 || height <= 0)
        return QRect();
    int w = width;
    int h = height;
    // Compared as products: the same test as width/height > pw/ph without
    // rounding the quotients.
    if (static_cast<int64_t>(width) * ph > static_cast<int64_t>(pw) * height)
        w = static_cast<int>(std::lround(static_cast<double>(height) * pw / ph));
    else
        h = static_cast<int>(std::lround(static_cast<double>(width) * ph / pw));
    // A 200 x 100 picture in a 64 x 64 icon: 6400 > 12800 is false, so w stays 64, h becomes 32
    // and the result is (0, 16, 64, 32).
    return QRect((width - w) / 2, (height - h) / 2, w, h);
}

QImage LoadDeviceIcon(const std::string& typeName, int width, int height)
{
    // At least 1 x 1, since a QImage without area is null and cannot be painted on.
    QImage icon(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    const std::string path = DeviceIconFile(typeName);
    const std::string lower = LowerCase(path);
    const char* format = nullptr;
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0)
        format = "PNG";
    else if ((lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".jpg") == 0)
        || (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".jpeg") == 0))
        format = "JPEG";
    QImage picture;
    if (!format || !picture.load(QString::fromUtf8(path.c_str()), format))
        return icon;
    const QRect target = FitDeviceIcon(picture.width(), picture.height(), width, height);
    // A very flat picture can round to nothing: 1000 x 1 in 64 x 64 gives a height of 0.
    if (target.isEmpty())
        return icon;
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    return icon;
}
