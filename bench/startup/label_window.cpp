// A second yardstick: a Qt window that shows one line of Japanese text in the program's face.
// The distance between it and the bare window is what the font system's start (fontconfig's
// configuration, the font files, the search for a face with Japanese glyphs) costs any window that
// shows Japanese text.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Korvelinのメールアドレス"));
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic")});
    font.setPointSizeF(9.75);
    label.setFont(font);
    label.resize(367, 260);
    label.show();
    return app.exec();
}
