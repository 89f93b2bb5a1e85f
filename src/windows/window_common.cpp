#include "windows/window_common.h"

#include "base/text.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <cmath>

static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace korv {

QFont programFont(qreal pointSize, bool bold) {
    // The proportional Japanese Gothic faces, in the order the windows prefer them. Only those
    // installed are named: for each missing one the font system would rank every font it knows by
    // likeness, which costs the start-up more than all the rest of the window's text.
    static const QStringList families = [] {
        const QStringList preferred{QStringLiteral("MS PGothic"), QStringLiteral("ＭＳ Ｐゴシック"),
                                    QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};
        const QStringList known = QFontDatabase::families();
        QStringList installed;
        for (const QString& family : preferred)
            if (known.contains(family, Qt::CaseInsensitive)) installed << family;
        return installed.isEmpty() ? preferred : installed;
    }();
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QIcon programIcon() {
    static const QIcon icon = [] {
        initIconResources();
        QIcon made;
        for (int size : {16, 32, 48, 256})
            made.addFile(QStringLiteral(":/korvimag/icon-%1.png").arg(size), QSize(size, size));
        return made;
    }();
    return icon;
}

QString wrappedAtPhrases(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList phrases;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'、' || text[i] == u'。' || i + 1 == text.size()) {
            phrases << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    QString wrapped, line;
    for (const QString& phrase : phrases) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + phrase) > width) {
            wrapped += line + u'\n';
            line.clear();
        }
        line += phrase;
    }
    return wrapped + line;
}

QPoint centredTopLeft(const QSize& screen, const QSize& outerWindow) {
    // In twips, in floating point, as the windows have always done it; back to pixels at the end.
    const double top = screen.height() * 15.0 / 2 - outerWindow.height() * 15.0 / 2;
    const double left = screen.width() * 15.0 / 2 - outerWindow.width() * 15.0 / 2;
    return QPoint(static_cast<int>(std::lround(left / 15)), static_cast<int>(std::lround(top / 15)));
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    window->move(centredTopLeft(screen->geometry().size(), window->frameGeometry().size()) +
                 screen->geometry().topLeft());
}

void centreOnScreen(QWidget* window, const QWidget* framed) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QSize outer = window->frameGeometry().size();
    if (framed && framed->isVisible() && outer == window->size())
        outer += framed->frameGeometry().size() - framed->size();
    window->move(centredTopLeft(screen->geometry().size(), outer) + screen->geometry().topLeft());
}

void SelectOnFocus::add(QLineEdit* box) {
    box->installEventFilter(this);
}

bool SelectOnFocus::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return false;
    switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
            if (event->type() == QEvent::FocusIn) {
                // A second arrival while still armed selects all again; it never deletes the text.
                box->setSelection(0, static_cast<int>(box->text().size()));
                armed_ = true;
                // The press that brought the focus would put the cursor where it landed and undo
                // the selection: select again once the button is up.
                clickedInto_ = reason == Qt::MouseFocusReason ? box : nullptr;
            } else {
                armed_ = false;
                clickedInto_ = nullptr;
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            if (box == clickedInto_) {
                clickedInto_ = nullptr;
                if (!box->hasSelectedText()) box->setSelection(0, static_cast<int>(box->text().size()));
            }
            return false;
        default:
            return false;
    }
}

QValidator::State NoControlCharacters::validate(QString& input, int& position) const {
    if (!hasControlCharacter(input)) return Acceptable;
    // Keep the cursor after the same visible characters it followed.
    position = static_cast<int>(withoutControlCharacters(QStringView(input).first(position)).size());
    input = withoutControlCharacters(input);
    return Acceptable;
}

}  // namespace korv
