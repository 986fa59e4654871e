// Renders the program's SVG icon to a PNG of a given size, for the icon theme.
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render-icon SVG SIZE PNG\n");
        return 2;
    }
    const int size = QByteArray(argv[2]).toInt();
    const QPixmap p = QIcon(QString::fromLocal8Bit(argv[1])).pixmap(size, size);
    return p.width() == size && p.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
