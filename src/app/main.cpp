#include "converter/easythumbnail.h"
#include "main_window/form1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvimag"));
    // The program speaks Japanese whatever the desktop's language, so Qt's own dialogs (the
    // open-file dialog, the buttons of message boxes) do too.
    QTranslator qtJapanese;
    if (qtJapanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);
    // The converter is found by its ProgID, like any automation class.
    korv::converter::registerComponent();
    korv::Form1 window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
