#pragma once

#include "core/converter.h"

#include <QDialog>
#include <QImage>
#include <QRectF>

#include <memory>

class QLabel;
class QPushButton;

namespace korv {

class BusyWork;
class ConverterTask;
class Prompts;
class Session;

// The picture as shown in the framing window, with the frame of the wallpaper's shape over it.
// Drag inside the frame to move it, drag a corner to resize it (its shape stays), click outside
// it to move it there; arrows move it by one shown pixel (ten with Shift), + and − and the mouse
// wheel resize it. The frame never leaves the picture.
class FrameView : public QWidget {
    Q_OBJECT
public:
    explicit FrameView(QWidget* parent = nullptr);

    void setPicture(const QImage& shown);
    // The frame in the shown picture's pixels.
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    // The largest frame of the wallpaper's shape, centred: the part a conversion takes unframed.
    QRectF centredFrame() const;

    QSize sizeHint() const override { return picture_.size(); }

signals:
    void frameChanged(const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Drag { None, Move, TopLeft, TopRight, BottomLeft, BottomRight };
    Drag dragAt(const QPointF& point) const;
    // The frame moved inside the picture and, when resized, kept to the wallpaper's shape.
    QRectF fitted(QRectF frame) const;
    void resizeAroundCentre(double factor);

    QImage picture_;
    QRectF frame_;
    Drag drag_ = Drag::None;
    QPointF dragStart_;
    QRectF frameAtDragStart_;
    int wheelAngle_ = 0;  // eighths of a degree not yet turned into a step
};

// "範囲の選択": choose the part of the picture that becomes the wallpaper, watching the result at
// its real size and at twice that, and turn a picture whose orientation is missing or wrong. OK
// keeps the frame for the picture; キャンセル and Esc change nothing. The window fits the screen
// it opens on, however small or magnified, by showing the picture smaller.
class FramingWindow : public QDialog {
    Q_OBJECT
public:
    // The size of the picture to decode for a window opened over `parent`: twice the largest the
    // window can show on that screen, so the live result is sharper than the shown picture.
    static QSize previewSize(const QWidget* parent);

    // `preview` is the upright picture, decoded at previewSize(). The window opens on the frame
    // and turn the picture last had, or on the centre.
    FramingWindow(Session& session, Prompts& prompts, const QImage& preview, QWidget* parent);
    ~FramingWindow() override;

    // The frame chosen, as fractions of the picture as turned, with the turn.
    PictureFrame chosenFrame() const;
    int turn() const { return turn_; }
    // Turns the picture by quarter turns (1 clockwise, -1 anticlockwise); the frame goes back to
    // the centre of the turned picture.
    void turnBy(int quarterTurns);

    FrameView* view() const { return view_; }
    // Whether 自動 is still looking.
    bool isSearching() const { return searching_ != nullptr; }

    // Closing while 自動 is looking stops the search.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showTurned();
    void showResult(const QRectF& frame);
    void announceFrame();
    void onAutoClicked();
    void setFrameFraction(const QRectF& fraction);

    Session& session_;
    Prompts& prompts_;
    FrameView* view_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QLabel* doubleResultLabel_ = nullptr;
    QPushButton* turnLeftButton_ = nullptr;
    QPushButton* turnRightButton_ = nullptr;
    QPushButton* centreButton_ = nullptr;
    QPushButton* autoButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QSize shownLimit_;
    QImage upright_;  // the picture as decoded
    QImage detail_;   // the same, turned: the live result is cut from it
    int turn_ = 0;    // degrees clockwise: 0, 90, 180, 270
    std::unique_ptr<ConverterTask> searching_;
    std::unique_ptr<BusyWork> busy_;
};

}  // namespace korv
