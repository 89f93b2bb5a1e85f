// The yardstick for the program's start-up: a Qt application that shows one empty window.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(367, 260);
    window.show();
    return app.exec();
}
