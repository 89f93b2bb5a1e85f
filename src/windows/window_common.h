#pragma once

#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QValidator>

class QLineEdit;
class QWidget;

namespace korv {

// Window layouts are given in twips; 15 twips make a logical pixel.
constexpr int twips(int value) {
    return value / 15;
}
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

// Names a control (tests find it by that name) and puts it in its place; returns it.
template <typename W>
W* placeControl(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// The Japanese Gothic face the windows are drawn in, at 9.75 points.
QFont programFont(qreal pointSize = 9.75, bool bold = false);

// The program's icon (16 × 16 and 32 × 32, plus larger renderings for modern desktops).
QIcon programIcon();

// Centring rule shared by every window: top is half the screen height minus half the window's
// outer height, then left likewise. Computed in floating point; nothing clamps it to the screen,
// so a window larger than the screen gets a negative place.
QPoint centredTopLeft(const QSize& screen, const QSize& outerWindow);
void centreOnScreen(QWidget* window);
// The same for a window that is about to be shown for the first time: the window system has not
// framed it yet, so its frame is taken to be as large as that of `framed`, a window already shown.
void centreOnScreen(QWidget* window, const QWidget* framed);

// Japanese is broken into lines between any two characters, which can split a word ("パス" and
// "ワード"). This breaks `text` only after its phrases (at "、" and "。") so that each line fits
// `width` in `font`; a phrase longer than the width is left to the label to wrap.
QString wrappedAtPhrases(const QString& text, const QFont& font, int width);

// Text boxes that select all of their text when they get the focus, however it comes: the Tab
// key, a click, the program. One group per window: its boxes share a single armed flag that a
// gain of focus sets and a loss of focus clears. A context menu or a visit to another program is
// neither leaving nor coming back, so the user's own selection stays then.
class SelectOnFocus : public QObject {
    Q_OBJECT
public:
    explicit SelectOnFocus(QObject* parent = nullptr) : QObject(parent) {}
    void add(QLineEdit* box);
    bool armed() const { return armed_; }
    void disarm() { armed_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool armed_ = false;
    // The box that a click has just given the focus: it selects all when the button comes up,
    // unless the user dragged a selection of their own.
    QLineEdit* clickedInto_ = nullptr;
};

// For the address boxes: line ends and other control characters, typed or pasted, are left out,
// so that an address can never carry them into a file or a mail.
class NoControlCharacters : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

}  // namespace korv
