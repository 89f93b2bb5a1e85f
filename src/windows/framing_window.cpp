/*
 * Lets the user choose which part of a picture becomes the wallpaper, at a chosen quarter turn.
 * FrameView shows the scaled, turned picture and keeps inside it a frame of the wallpaper's shape,
 * which mouse, keys and wheel move and resize; every change passes through fitted and emits
 * frameChanged. FramingWindow holds the upright picture and the full-detail turned copy, and on
 * each frame change cuts that copy into the actual-size and doubled previews and updates the
 * screen reader description. Frames are read and written as fractions of the shown picture, which
 * is how the session's last frame is restored. 自動 runs a search task from the session under
 * BusyWork and places the frame it returns.
 */
#include "windows/framing_window.h"

#include "core/pictures.h"
#include "core/session.h"
#include "windows/busy_work.h"
#include "windows/prompts.h"
#include "windows/window_common.h"

#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTransform>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korv {
namespace {

// The wallpaper's shape: every frame keeps it.
constexpr double kShape = double(kWallpaperWidth) / kWallpaperHeight;
// The picture is shown fitted into this at most; a smaller or magnified screen gets less (see
// shownLimitFor).
const QSize kLargestShown(560, 470);
// What the rest of the window takes beside and below the picture: the results and buttons at the
// side, the hint below, the layout's margins, and the window manager's frame around it all.
constexpr int kSidePanelWidth = 2 * kWallpaperWidth + 36;
constexpr int kOtherWidth = 60;
constexpr int kOtherHeight = 96;
// Neither side of the shown picture drops below this, even when the screen has less room.
constexpr int kSmallestShown = 160;
// Within this many pixels of a corner, a drag resizes instead of moving.
constexpr double kCornerReach = 8;
// The frame is never narrower than this many shown pixels, unless the largest frame that fits is
// narrower still (see fitted).
constexpr double kMinimumWidth = 12;

// The largest picture the window can show on `screen` and still fit it whole.
QSize shownLimitFor(const QScreen* screen) {
    // Without a screen, a 1024×768 one is assumed. Height example: 1040 available gives 1040 − 96
    // = 944, clamped to 470; 300 available gives 204, which is kept because it lies between 160
    // and 470.
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return QSize(std::clamp(available.width() - kSidePanelWidth - kOtherWidth, kSmallestShown, kLargestShown.width()),
                 std::clamp(available.height() - kOtherHeight, kSmallestShown, kLargestShown.height()));
}

}  // namespace

// Mouse tracking delivers moves with no button held, so the cursor can show what a press would do
// there. Strong focus lets the arrow and +/− keys reach the view.
FrameView::FrameView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frameView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// The widget takes exactly the picture's size, so widget and picture coordinates are the same. The
// frame restarts as the largest centred one.
void FrameView::setPicture(const QImage& shown) {
    picture_ = shown;
    setFixedSize(shown.size());
    setFrame(centredFrame());
}

// A picture wider than the wallpaper's shape is limited by its height, and any other by its width.
// For example, a picture 400 high that is wider than 400·kShape gets a frame 400·kShape wide and
// 400 high, centred across the picture.
QRectF FrameView::centredFrame() const {
    const double width = picture_.width(), height = picture_.height();
    QSizeF size = width / height > kShape ? QSizeF(height * kShape, height) : QSizeF(width, width / kShape);
    return QRectF(QPointF((width - size.width()) / 2, (height - size.height()) / 2), size);
}

// Width is clamped between the minimum and the largest centred frame's width, and the height is
// derived from the shape around the same centre. The frame is then pushed back inside the picture;
// for example, a left edge at −20 becomes 0. Since the width never exceeds the largest frame that
// fits, the upper bounds for left and top are never negative.
QRectF FrameView::fitted(QRectF frame) const {
    const QSizeF largest = centredFrame().size();
    const double width = std::clamp(frame.width(), std::min(kMinimumWidth, largest.width()), largest.width());
    const QPointF centre = frame.center();
    frame.setSize(QSizeF(width, width / kShape));
    frame.moveCenter(centre);
    frame.moveLeft(std::clamp(frame.left(), 0.0, picture_.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), 0.0, picture_.height() - frame.height()));
    return frame;
}

// Every change goes through fitted, so frame_ always obeys its rules. Nothing is emitted when the
// fitted frame is unchanged, as when the frame is pushed against an edge.
void FrameView::setFrame(const QRectF& frame) {
    const QRectF next = fitted(frame);
    if (next == frame_) return;
    frame_ = next;
    update();
    emit frameChanged(frame_);
}

void FrameView::resizeAroundCentre(double factor) {
    QRectF frame = frame_;
    const QPointF centre = frame.center();
    // At least two pixels either way, so that a small frame still changes.
    double width = frame.width() * factor;
    // A plain 5% step barely changes a small frame. For a 20-pixel frame, ×1.05 gives 21, which is
    // raised to 22, and shrinking gives 18. fitted still applies the limits.
    width = factor > 1 ? std::max(width, frame.width() + 2) : std::min(width, frame.width() - 2);
    frame.setSize(QSizeF(width, width / kShape));
    frame.moveCenter(centre);
    setFrame(frame);
}

void FrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
    // Outside the frame is dimmed, so what becomes the wallpaper stands out.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    outside.addRect(frame_);
    // The path holds the whole view with the frame inside it. Under the path's default odd-even
    // fill, the frame is left as a hole and only the area around it is dimmed.
    painter.fillPath(outside, QColor(0, 0, 0, 110));
    painter.setPen(QPen(Qt::white, 1));
    // Inset by half a pixel so the 1-pixel line falls on whole pixels inside the frame. The black
    // dash over white stays visible on both dark and light pictures.
    painter.drawRect(frame_.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(frame_.adjusted(0.5, 0.5, -0.5, -0.5));
    // Each corner gets a 6×6 white handle centred on it, showing where a drag resizes.
    for (const QPointF& corner : {frame_.topLeft(), frame_.topRight(), frame_.bottomLeft(), frame_.bottomRight()})
        painter.fillRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)), Qt::white);
    // The view paints its own focus ring, a highlight-coloured border along its edge.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void FrameView::keyPressEvent(QKeyEvent* event) {
    // Shift moves the frame by 10 pixels instead of 1.
    const double step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
        case Qt::Key_Left:
            setFrame(frame_.translated(-step, 0));
            return;
        case Qt::Key_Right:
            setFrame(frame_.translated(step, 0));
            return;
        case Qt::Key_Up:
            setFrame(frame_.translated(0, -step));
            return;
        case Qt::Key_Down:
            setFrame(frame_.translated(0, step));
            return;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            resizeAroundCentre(1.05);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            resizeAroundCentre(1 / 1.05);
            return;
        default:
            QWidget::keyPressEvent(event);  // Enter and Esc go on to the window
    }
}

// Corners are tested before the body and in this fixed order, so on a tiny frame a point near
// several corners takes the first one. The reach also extends outside the frame.
FrameView::Drag FrameView::dragAt(const QPointF& p) const {
    auto near = [&](const QPointF& corner) { return QLineF(p, corner).length() <= kCornerReach; };
    if (near(frame_.topLeft())) return Drag::TopLeft;
    if (near(frame_.topRight())) return Drag::TopRight;
    if (near(frame_.bottomLeft())) return Drag::BottomLeft;
    if (near(frame_.bottomRight())) return Drag::BottomRight;
    return frame_.contains(p) ? Drag::Move : Drag::None;
}

void FrameView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    drag_ = dragAt(event->position());
    // A click outside the frame brings the frame there, and a drag goes on moving it.
    if (drag_ == Drag::None) {
        QRectF moved = frame_;
        moved.moveCenter(event->position());
        setFrame(moved);
        drag_ = Drag::Move;
    }
    // Moves are measured from this point against the frame as it was at the press. Each move is
    // therefore recomputed from the start rather than added up, and clamping during the drag loses
    // nothing.
    dragStart_ = event->position();
    frameAtDragStart_ = frame_;
}

void FrameView::mouseMoveEvent(QMouseEvent* event) {
    // With no drag under way, a move only sets the cursor to what a press at that point would do.
    if (drag_ == Drag::None) {
        const Drag over = dragAt(event->position());
        setCursor(over == Drag::Move                                           ? Qt::SizeAllCursor
                  : over == Drag::TopLeft || over == Drag::BottomRight         ? Qt::SizeFDiagCursor
                  : over == Drag::TopRight || over == Drag::BottomLeft         ? Qt::SizeBDiagCursor
                                                                               : Qt::ArrowCursor);
        return;
    }
    const QPointF p = event->position();
    if (drag_ == Drag::Move) {
        // fitted keeps the moved frame inside the picture, so dragging past an edge leaves it
        // resting against that edge.
        setFrame(frameAtDragStart_.translated(p - dragStart_));
        return;
    }
    // The corner opposite the one dragged stays where it is; the frame grows towards the pointer
    // as far as the picture lets it, keeping its shape.
    const QRectF f = frameAtDragStart_;
    const QPointF fixed = drag_ == Drag::TopLeft    ? f.bottomRight()
                          : drag_ == Drag::TopRight ? f.bottomLeft()
                          : drag_ == Drag::BottomLeft ? f.topRight()
                                                      : f.topLeft();
    // These signs give the direction of growth away from the fixed corner: −1 is left or up, and 1
    // is right or down.
    const double towardsX = drag_ == Drag::TopLeft || drag_ == Drag::BottomLeft ? -1 : 1;
    const double towardsY = drag_ == Drag::TopLeft || drag_ == Drag::TopRight ? -1 : 1;
    // Room is the distance from the fixed corner to the picture's edge in the direction of growth.
    const double roomX = towardsX < 0 ? fixed.x() : picture_.width() - fixed.x();
    const double roomY = towardsY < 0 ? fixed.y() : picture_.height() - fixed.y();
    // The larger request wins: the pointer's horizontal distance, or its vertical distance
    // converted to a width by the shape. For example, 60 right and 30 down gives max(60,
    // 30·kShape). A pointer on the far side of the fixed corner gives a negative width, which the
    // clamp raises to the minimum.
    double width = std::max((p.x() - fixed.x()) * towardsX, (p.y() - fixed.y()) * towardsY * kShape);
    // The upper bound is the room on whichever axis runs out first, so the frame stays inside the
    // picture while the fixed corner stays put.
    width = std::clamp(width, kMinimumWidth, std::min(roomX, roomY * kShape));
    const QSizeF size(width, width / kShape);
    const QPointF topLeft(towardsX < 0 ? fixed.x() - size.width() : fixed.x(),
                          towardsY < 0 ? fixed.y() - size.height() : fixed.y());
    setFrame(QRectF(topLeft, size));
}

// Releasing any button ends the drag; the next move only updates the cursor.
void FrameView::mouseReleaseEvent(QMouseEvent*) {
    drag_ = Drag::None;
}

void FrameView::wheelEvent(QWheelEvent* event) {
    // One notch of the wheel is one step of + or −: up makes the frame larger.
    wheelAngle_ += event->angleDelta().y();
    // Deltas are summed, so devices that send fine steps still resize once per full 120 units, and
    // the remainder carries over. For example, three events of 40 make one step.
    for (; wheelAngle_ >= 120; wheelAngle_ -= 120) resizeAroundCentre(1.05);
    for (; wheelAngle_ <= -120; wheelAngle_ += 120) resizeAroundCentre(1 / 1.05);
    event->accept();
}

// This is twice the shown limit on the parent's screen, or on the primary screen without a parent.
// showResult cuts from the full preview, so a preview this size gives the result more pixels than
// the shown copy has.
QSize FramingWindow::previewSize(const QWidget* parent) {
    return shownLimitFor(parent ? parent->screen() : QGuiApplication::primaryScreen()) * 2;
}

FramingWindow::FramingWindow(Session& session, Prompts& prompts, const QImage& preview, QWidget* parent)
    : QDialog(parent), session_(session), prompts_(prompts),
      shownLimit_(shownLimitFor(parent ? parent->screen() : QGuiApplication::primaryScreen())),
      upright_(preview.convertToFormat(QImage::Format_RGB32)) {
    setObjectName(QStringLiteral("framingWindow"));
    setWindowTitle(QStringLiteral("範囲の選択"));
    setWindowIcon(programIcon());
    setFont(programFont());

    view_ = new FrameView(this);
    hintLabel_ = new QLabel(QStringLiteral("枠をドラッグで移動、角をドラッグで拡大・縮小。矢印キーで移動、"
                                           "＋/−かホイールで拡大・縮小、[ ] で回転。"),
                            this);
    hintLabel_->setObjectName(QStringLiteral("hintLabel"));
    resultLabel_ = new QLabel(this);
    resultLabel_->setObjectName(QStringLiteral("resultLabel"));
    resultLabel_->setFixedSize(kWallpaperWidth, kWallpaperHeight);
    doubleResultLabel_ = new QLabel(this);
    doubleResultLabel_->setObjectName(QStringLiteral("doubleResultLabel"));
    doubleResultLabel_->setFixedSize(2 * kWallpaperWidth, 2 * kWallpaperHeight);
    turnLeftButton_ = new QPushButton(QStringLiteral("⟲"), this);
    turnLeftButton_->setObjectName(QStringLiteral("turnLeftButton"));
    turnLeftButton_->setToolTip(QStringLiteral("左に 90° 回転 ([)"));
    turnRightButton_ = new QPushButton(QStringLiteral("⟳"), this);
    turnRightButton_->setObjectName(QStringLiteral("turnRightButton"));
    turnRightButton_->setToolTip(QStringLiteral("右に 90° 回転 (])"));
    centreButton_ = new QPushButton(QStringLiteral("中央"), this);
    centreButton_->setObjectName(QStringLiteral("centreButton"));
    autoButton_ = new QPushButton(QStringLiteral("自動"), this);
    autoButton_->setObjectName(QStringLiteral("autoButton"));
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    okButton_->setDefault(true);  // Enter is OK, Esc is キャンセル
    // Without auto-default, a focused turn, centre, auto or cancel button does not take Enter away
    // from OK.
    for (QPushButton* b : {turnLeftButton_, turnRightButton_, centreButton_, autoButton_, cancelButton_})
        b->setAutoDefault(false);

    auto* resultCaption = new QLabel(QStringLiteral("壁紙 (実際の大きさ)"), this);
    auto* doubleResultCaption = new QLabel(QStringLiteral("2 倍"), this);
    // What a screen reader says: the picture and where the frame is, what the turn buttons do.
    view_->setAccessibleName(QStringLiteral("画像と範囲の枠"));
    resultCaption->setBuddy(resultLabel_);
    resultLabel_->setAccessibleName(resultCaption->text());
    doubleResultCaption->setBuddy(doubleResultLabel_);
    // The doubled preview gets a name of its own rather than just its caption 2 倍.
    doubleResultLabel_->setAccessibleName(QStringLiteral("壁紙 (2 倍)"));
    turnLeftButton_->setAccessibleName(QStringLiteral("左に 90° 回転"));
    turnRightButton_->setAccessibleName(QStringLiteral("右に 90° 回転"));
    centreButton_->setAccessibleDescription(QStringLiteral("枠を画像の中央に、いちばん大きく置きます。"));
    autoButton_->setAccessibleDescription(QStringLiteral("枠を画像の見どころに置きます。"));

    auto* side = new QVBoxLayout;
    side->addWidget(resultCaption);
    side->addWidget(resultLabel_);
    side->addSpacing(6);
    side->addWidget(doubleResultCaption);
    side->addWidget(doubleResultLabel_);
    side->addStretch();
    // Three rows of two buttons sit under the previews: turning, placing, then closing.
    for (const auto& [first, second] : {std::pair{turnLeftButton_, turnRightButton_}, std::pair{centreButton_, autoButton_},
                                        std::pair{okButton_, cancelButton_}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(first);
        row->addWidget(second);
        side->addLayout(row);
    }
    auto* layout = new QGridLayout(this);
    layout->addWidget(view_, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addLayout(side, 0, 1);
    layout->addWidget(hintLabel_, 1, 0, 1, 2);
    // The window takes its layout's size, which changes when a turn changes the view's fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(view_, &FrameView::frameChanged, this, &FramingWindow::showResult);
    connect(turnLeftButton_, &QPushButton::clicked, this, [this] { turnBy(-1); });
    connect(turnRightButton_, &QPushButton::clicked, this, [this] { turnBy(1); });
    connect(centreButton_, &QPushButton::clicked, this, [this] { view_->setFrame(view_->centredFrame()); });
    connect(autoButton_, &QPushButton::clicked, this, &FramingWindow::onAutoClicked);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    // The window opens on the frame and turn the picture last had.
    if (const auto& frame = session_.frame()) {
        turn_ = frame->turn;
        showTurned();
        setFrameFraction(frame->region);
    } else {
        showTurned();
    }
    // Focus starts on the view, so the arrow and +/− keys work at once.
    view_->setFocus(Qt::OtherFocusReason);
}

FramingWindow::~FramingWindow() = default;

void FramingWindow::showTurned() {
    // detail_ keeps the preview's full resolution. The shown copy fits shownLimit_ with the same
    // proportions; for example, 1200×900 into 560×470 scales by min(0.467, 0.522) and gives
    // 560×420.
    detail_ = turn_ == 0 ? upright_ : upright_.transformed(QTransform().rotate(turn_));
    const QSize shown = detail_.size().scaled(shownLimit_, Qt::KeepAspectRatio);
    view_->setPicture(detail_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // setPicture emits only if the centred frame differs from the old one, so the result is
    // refreshed here in every case.
    showResult(view_->frame());
}

void FramingWindow::turnBy(int quarterTurns) {
    // The result is kept in 0, 90, 180 or 270 even when turning left. For example, 0 − 90 = −90;
    // −90 % 360 = −90; adding 360 gives 270, and 270 % 360 = 270.
    turn_ = ((turn_ + 90 * quarterTurns) % 360 + 360) % 360;
    showTurned();
}

// Fractions of the shown picture do not depend on the screen's shown limit. For example, a left
// edge at 140 in a view 560 wide gives 0.25.
PictureFrame FramingWindow::chosenFrame() const {
    const QSizeF size = view_->size();
    const QRectF f = view_->frame();
    return PictureFrame{QRectF(f.left() / size.width(), f.top() / size.height(), f.width() / size.width(),
                               f.height() / size.height()),
                        turn_};
}

// This is the inverse of chosenFrame. setFrame then fits the result, so a stored fraction that no
// longer suits the picture is brought within its rules.
void FramingWindow::setFrameFraction(const QRectF& fraction) {
    const QSizeF size = view_->size();
    view_->setFrame(QRectF(fraction.left() * size.width(), fraction.top() * size.height(),
                           fraction.width() * size.width(), fraction.height() * size.height()));
}

void FramingWindow::showResult(const QRectF& frame) {
    // An empty picture leaves nothing to cut.
    if (detail_.isNull()) return;
    // Frame coordinates are converted to detail_'s pixels. For example, a 1200-wide detail shown
    // 560 wide scales by about 2.14. The cut is rounded outwards and clipped to the image before
    // it is smoothly shrunk to wallpaper size.
    const double scale = double(detail_.width()) / view_->width();
    const QRect cut = QRectF(frame.topLeft() * scale, frame.size() * scale).toAlignedRect().intersected(detail_.rect());
    const QImage result = detail_.copy(cut).scaled(kWallpaperWidth, kWallpaperHeight, Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation);
    resultLabel_->setPixmap(QPixmap::fromImage(result));
    // Twice the size, pixel for pixel: how the small picture really looks, magnified.
    doubleResultLabel_->setPixmap(QPixmap::fromImage(result.scaled(result.size() * 2)));
    announceFrame();
}

void FramingWindow::announceFrame() {
    const PictureFrame chosen = chosenFrame();
    // Rounded to whole percent; for example, 0.254 becomes 25.
    const auto percent = [](double fraction) { return qRound(fraction * 100); };
    QString state = QStringLiteral("枠は左から %1%、上から %2%、幅 %3%")
                        .arg(percent(chosen.region.left()))
                        .arg(percent(chosen.region.top()))
                        .arg(percent(chosen.region.width()));
    if (turn_ != 0) state += QStringLiteral("、画像は右に %1° 回転").arg(turn_);
    view_->setAccessibleDescription(state + QStringLiteral("。"));
    // Tells screen readers that the description changed, so the new frame position is read out.
    QAccessibleEvent changed(view_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

// [ and ] turn the picture wherever the focus is. Other keys, including Enter and Esc, go on to
// the dialog.
void FramingWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_BracketLeft:
            turnBy(-1);
            return;
        case Qt::Key_BracketRight:
            turnBy(1);
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void FramingWindow::onAutoClicked() {
    // Only one search runs at a time; a further click while one is running does nothing.
    if (searching_) return;
    auto task = session_.startFindingInterestingFrame(turn_);
    // The raw pointer is kept for the connections, because ownership moves into searching_ and is
    // later released.
    auto* watched = task.get();
    searching_ = std::move(task);
    busy_ = std::make_unique<BusyWork>(this, QStringLiteral("見どころを探しています…"));
    // 中止, Esc or the progress window's close box cancel the task.
    connect(busy_.get(), &BusyWork::cancelRequested, watched, [watched] { watched->cancel(); });
    // Ending the BusyWork closes its progress window and releases the held input. The task is
    // handed to deleteLater rather than deleted, because it is still emitting the signal that led
    // here.
    const auto done = [this] {
        busy_.reset();
        searching_.release()->deleteLater();
    };
    // Cancelled and finished both end through done; a cancelled search leaves the frame as it was.
    connect(watched, &ConverterTask::cancelled, this, done);
    connect(watched, &ConverterTask::finished, this, [this, watched, done] {
        // The result is read before done() gives up the task.
        const Result<QRectF> found = static_cast<Session::FrameSearchTask*>(watched)->result();
        done();
        if (!found) {
            prompts_.message(this, found.failure().reason, found.failure().details);
            return;
        }
        // The fraction is converted against the shown picture and fitted like any other frame.
        // Focus returns to the view so the keys act on it.
        setFrameFraction(*found);
        view_->setFocus(Qt::OtherFocusReason);
    });
}

// The close box, Esc and キャンセル all reach this method. The search is only asked to stop here.
void FramingWindow::reject() {
    // Closing while 自動 looks stops the search; nothing else is waited for.
    if (searching_) searching_->cancel();
    QDialog::reject();
}

}  // namespace korv
