#include "automation/converter_class.h"
#include "automation/registry.h"
#include "core/pictures.h"
#include "core/session.h"
#include "windows/main_window.h"
#include "windows/prompts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <fontconfig/fontconfig.h>

#include <functional>
#include <thread>

namespace korv {

// Runs `then` once the window has been shown on the screen and painted, when the event loop next
// has nothing to do.
void whenFirstShown(QWidget& window, std::function<void()> then) {
    class FirstExpose : public QObject {
    public:
        explicit FirstExpose(std::function<void()> then) : then_(std::move(then)) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    then_();
                    deleteLater();
                });
            }
            return false;
        }

    private:
        std::function<void()> then_;
    };
    window.winId();
    window.windowHandle()->installEventFilter(new FirstExpose(std::move(then)));
}

}  // namespace korv

int main(int argc, char* argv[]) {
    // The font system reads its whole configuration before the first letter can be drawn, which
    // is the largest single cost of the window's start. It is read on a thread of its own while Qt
    // connects to the display, and waited for before the window is built.
    std::thread fonts([] { FcInit(); });
    // The menu bar belongs to the window, as the window's layout has it: no desktop-wide menu, and
    // no asking the session bus for one at start-up.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvimag"));
    // The program speaks Japanese whatever the desktop's language, so Qt's own dialogs (the
    // open-file dialog, the buttons of message boxes) do too.
    QTranslator qtJapanese;
    if (qtJapanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    // The converter is found by its ProgID, like any automation class; its module is loaded when
    // it is first needed.
    korv::automation::Registry registry;
    registry.registerModule(korv::automation::kConverterProgId, korv::automation::kConverterModuleFile);

    fonts.join();
    korv::Session session(
        korv::WorkingFolder::forProgram(QCoreApplication::applicationDirPath(),
                                        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
        registry);
    korv::DialogPrompts prompts;
    korv::MainWindow window(session, prompts);
    window.show();

    // Once the window is up and nothing else is waiting, the converter is loaded and warmed up
    // on a thread of its own, so the first conversion is as quick as the later ones. A conversion
    // asked for before then waits for it.
    std::thread warmUp;
    korv::whenFirstShown(window, [&] {
        warmUp = std::thread([&] { (void)registry.warmUp(korv::automation::kConverterProgId); });
    });

    // A picture named on the command line (the file manager's "Open with") is taken up as a drop
    // would be, and converted.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        QTimer::singleShot(0, &window,
                           [&window, path = korv::pathFromArgument(arguments.at(1))] { window.openPictureAtStart(path); });

    const int status = app.exec();
    if (warmUp.joinable()) warmUp.join();
    return status;
}
