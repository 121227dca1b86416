// Scales the program's picture to the icon sizes of the hicolor theme:
//   kt_make_icons SOURCE.png OUTPUT-FOLDER NAME SIZE...
// writes OUTPUT-FOLDER/SIZExSIZE/apps/NAME.png for every size.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

// Loads the picture once, then scales and saves it for the sizes in argument order. The first bad
// size or failed save ends the run, and icons already written stay on disk. Exit code 2 means bad
// arguments, 1 a file that could not be read or written.
int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: kt_make_icons SOURCE.png OUTPUT-FOLDER NAME SIZE...\n");
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "kt_make_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QImage rgba = source.convertToFormat(QImage::Format_ARGB32);
    for (int i = 4; i < argc; ++i) {
        // toInt gives 0 for text that is not a number, so one test refuses "abc", "0" and "-16".
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "kt_make_icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file
            = folder + QLatin1Char('/') + QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png");
        // The picture is fitted inside the square, not stretched: a 200x100 source at size 64
        // becomes 64x32.
        const QImage scaled = rgba.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!QDir().mkpath(folder) || !scaled.save(file, "PNG")) {
            std::fprintf(stderr, "kt_make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
