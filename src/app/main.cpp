#include "converter/easythumbnail.h"
#include "main_window/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvimag"));
    // The converter is found by its ProgID, like any automation class.
    korv::converter::registerComponent();
    korv::Form1 window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
