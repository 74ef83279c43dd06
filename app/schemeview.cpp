/*
 * Hosts a scheme diagram in a Qt widget. TSchemeImageCanvas draws on a QImage backing store
 * through a QPainter it creates on first use and drops in End. TSchemeView owns the scheme and
 * that image: Repaint only marks the image dirty; Refresh repaints the whole diagram into it when
 * it is dirty and the scheme is not update-locked; paintEvent copies the exposed part to the
 * screen. Mouse events go to the scheme through Forward, which reports errors and ends the
 * painter. The painter must be ended before the image is replaced or a pixel is written directly.
 */
#include "app/schemeview.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <exception>

#include "platform/cp1251_qt.h"
#include "platform/errors.h"
#include "platform/errorwindow.h"
#include "platform/fonts_qt.h"

namespace {

// The design faces ("Tahoma", "Arial", "MS Sans Serif") take their stand-ins at the pixel
// height Windows gives the size in points at 96 dpi (8 points: 11 pixels); other names keep
// their size in points at 96 dpi.
QFont FontFor(const std::string& Name, int32_t Size, bool Bold) {
  QFont Font;
  TDesignFace face;
  if (DesignFaceByName(Name, face)) {
    // Design faces round to the nearest pixel, so 8 points gives (768 + 36) / 72 = 11. Other names
    // truncate instead, so 8 points gives 10. The max keeps a zero or negative size at 1 pixel.
    Font = DesignFont(face, std::max(1, (Size * 96 + 36) / 72));
  } else {
    Font.setFamily(QString::fromStdString(Name));
    Font.setPixelSize(std::max(1, Size * 96 / 72));
  }
  Font.setBold(Bold);
  return Font;
}

// The Qt rectangle whose outline covers Left..Right-1 and Top..Bottom-1; empty when the
// diagram's rectangle covers no pixel.
std::optional<QRect> OutlineRect(const TSchemeRect& Bounds) {
  if (Bounds.Right <= Bounds.Left || Bounds.Bottom <= Bounds.Top) return std::nullopt;
  // A one-pixel outline of a Qt rectangle covers width + 1 pixels. So Left 10 and Right 20 give a
  // width of 9, and the outline covers pixels 10 through 19.
  return QRect(Bounds.Left, Bounds.Top, Bounds.Right - Bounds.Left - 1,
               Bounds.Bottom - Bounds.Top - 1);
}

QRect AreaRect(const TSchemeRect& Bounds) {
  // Built from its two inclusive corners. Callers check first that the rectangle is not empty.
  return QRect(QPoint(Bounds.Left, Bounds.Top), QPoint(Bounds.Right - 1, Bounds.Bottom - 1));
}

Qt::MouseButton QtButton(TSchemeMouseButton Button) {
  switch (Button) {
    case TSchemeMouseButton::Left:
      return Qt::LeftButton;
    case TSchemeMouseButton::Right:
      return Qt::RightButton;
    case TSchemeMouseButton::Middle:
      return Qt::MiddleButton;
  }
  // Reached only by a value outside the three enumerators.
  return Qt::NoButton;
}

std::optional<TSchemeMouseButton> SchemeButton(Qt::MouseButton Button) {
  // Inverts QtButton by trying each candidate, so any other Qt button yields nullopt and the event
  // is ignored.
  for (TSchemeMouseButton Candidate :
       {TSchemeMouseButton::Left, TSchemeMouseButton::Right, TSchemeMouseButton::Middle})
    if (QtButton(Candidate) == Button) return Candidate;
  return std::nullopt;
}

}  // namespace

QColor SchemeColorToQColor(TSchemeColor Color) {
  // The low byte is red, the next byte green and the third blue; for example, 0x0000FF becomes red
  // 255.
  return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                static_cast<int>((Color >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------------------------
// TSchemeImageCanvas

void TSchemeImageCanvas::End() {
  // The next drawing call builds a new painter through Painter().
  if (FPainter != nullptr) FPainter->end();
  FPainter.reset();
}

QPainter& TSchemeImageCanvas::Painter() {
  if (FPainter == nullptr) {
    FPainter = std::make_unique<QPainter>(FImage);
    FPainter->setRenderHint(QPainter::Antialiasing, false);
    FPainter->setRenderHint(QPainter::TextAntialiasing, true);
    // A painter built after SetClipRegion still takes the stored clip.
    if (FClip) FPainter->setClipRect(*FClip);
  }
  return *FPainter;
}

// A cosmetic one-pixel pen with a flat cap, so that a line leaves out its end pixel.
void TSchemeImageCanvas::ApplyPen(QPainter& Painter, bool WithBrush) {
  QPen Pen(SchemeColorToQColor(FPenColor));
  // Width 0 with a cosmetic pen is always one device pixel, whatever the transform.
  Pen.setWidth(0);
  Pen.setCosmetic(true);
  Pen.setCapStyle(Qt::FlatCap);
  Pen.setJoinStyle(Qt::MiterJoin);
  Pen.setStyle(FPenStyle == TSchemePenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
  Painter.setPen(Pen);
  if (WithBrush && FBrushStyle == TSchemeBrushStyle::Solid)
    Painter.setBrush(SchemeColorToQColor(FBrushColor));
  else
    Painter.setBrush(Qt::NoBrush);
  // In Xor mode, drawing the same shape twice puts back the pixels beneath it.
  Painter.setCompositionMode(FPenMode == TSchemePenMode::Xor
                                 ? QPainter::RasterOp_SourceXorDestination
                                 : QPainter::CompositionMode_SourceOver);
}

void TSchemeImageCanvas::SetFont(const std::string& Name, int32_t Size, bool Bold,
                                 TSchemeColor Color) {
  FFont = FontFor(Name, Size, Bold);
  FFontColor = Color;
}

void TSchemeImageCanvas::MoveTo(int32_t X, int32_t Y) {
  FPen = QPoint(X, Y);
}

void TSchemeImageCanvas::LineTo(int32_t X, int32_t Y) {
  const QPoint To(X, Y);
  // A zero-length line draws nothing, but the pen position still moves to the target.
  if (To != FPen) {
    QPainter& P = Painter();
    ApplyPen(P, false);
    P.drawLine(FPen, To);
  }
  FPen = To;
}

void TSchemeImageCanvas::Rectangle(const TSchemeRect& Bounds) {
  const std::optional<QRect> Rect = OutlineRect(Bounds);
  if (!Rect) return;
  QPainter& P = Painter();
  ApplyPen(P, true);
  P.drawRect(*Rect);
}

void TSchemeImageCanvas::Ellipse(const TSchemeRect& Bounds) {
  const std::optional<QRect> Rect = OutlineRect(Bounds);
  if (!Rect) return;
  QPainter& P = Painter();
  ApplyPen(P, true);
  P.drawEllipse(*Rect);
}

void TSchemeImageCanvas::FillRect(const TSchemeRect& Bounds) {
  if (Bounds.Right <= Bounds.Left || Bounds.Bottom <= Bounds.Top) return;
  if (FBrushStyle != TSchemeBrushStyle::Solid) return;
  QPainter& P = Painter();
  // The painter is shared, and ApplyPen may have left Xor composition set on it.
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  P.fillRect(AreaRect(Bounds), SchemeColorToQColor(FBrushColor));
}

void TSchemeImageCanvas::TextRect(const TSchemeRect& Clip, int32_t X, int32_t Y,
                                  const std::string& Text) {
  if (Clip.Right <= Clip.Left || Clip.Bottom <= Clip.Top) return;
  // The clip area gets the brush colour as background before the text; FillRect skips this when
  // the brush is not solid.
  FillRect(Clip);
  QPainter& P = Painter();
  P.save();
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Intersects with the canvas clip when there is one. The save and restore put back the earlier
  // clip, font and pen.
  P.setClipRect(AreaRect(Clip), FClip ? Qt::IntersectClip : Qt::ReplaceClip);
  P.setFont(FFont);
  P.setPen(SchemeColorToQColor(FFontColor));
  // Y is the top of the text, and adding the ascent turns it into the baseline.
  P.drawText(QPoint(X, Y + QFontMetrics(FFont).ascent()), Cp1251ToQString(Text));
  P.restore();
}

void TSchemeImageCanvas::SetPixel(int32_t X, int32_t Y, TSchemeColor Color) {
  // Pixels outside the clip or the image are dropped silently.
  if (FClip && !FClip->contains(X, Y)) return;
  if (!FImage->rect().contains(X, Y)) return;
  End();  // the painter must not hold the image while a pixel is written
  FImage->setPixelColor(X, Y, SchemeColorToQColor(Color));
}

TSchemeRect TSchemeImageCanvas::ClipRect() const {
  const QRect Area = FClip ? *FClip : FImage->rect();
  // Converts back to exclusive edges: a 100 x 50 area at the origin has right() 99, so Right is
  // 100.
  return {Area.left(), Area.top(), Area.right() + 1, Area.bottom() + 1};
}

void TSchemeImageCanvas::SetClipRegion(const TSchemeRect& Region) {
  // The clip is clamped to the image, and an open painter takes it at once.
  FClip = AreaRect(Region).intersected(FImage->rect());
  if (FPainter != nullptr) FPainter->setClipRect(*FClip);
}

void TSchemeImageCanvas::RemoveClipRegion() {
  FClip.reset();
  if (FPainter != nullptr) FPainter->setClipping(false);
}

void TSchemeQtMenu::Popup(int32_t ScreenX, int32_t ScreenY) {
  if (FMenu != nullptr) FMenu->popup(QPoint(ScreenX, ScreenY));
}

// ---------------------------------------------------------------------------------------------
// TSchemeView

TSchemeView::TSchemeView(QWidget* Parent) : QWidget(Parent) {
  // The view passes itself to the scheme; the destructor unsets this with SetHost before the
  // scheme goes.
  FScheme = std::make_unique<TScheme>(this);
  // With tracking on, moves reach the scheme with no button held.
  setMouseTracking(true);
  // Each paint covers its whole rectangle from the image, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TSchemeView::~TSchemeView() {
  // The scheme's own teardown erases feedback and asks for repaints: nothing to draw on now.
  FScheme->SetHost(nullptr);
  FScheme.reset();
  FCanvas.End();
}

void TSchemeView::Repaint() {
  // Nothing is drawn here; the next Refresh, run from the scheduled paint, redraws the diagram.
  FDirty = true;
  update();
}

// Feedback drawn outside painting goes into the backing store as it is; a store that no
// longer fits the widget is redrawn whole by the next paint event, feedback included.
TSchemeCanvas* TSchemeView::Canvas() {
  if (FImage.isNull() || FImage.size() != size()) return nullptr;
  return &FCanvas;
}

void TSchemeView::SetCursor(TSchemeCursor Cursor) {
  switch (Cursor) {
    case TSchemeCursor::Default:
      setCursor(Qt::ArrowCursor);
      break;
    case TSchemeCursor::Move:
      setCursor(Qt::SizeAllCursor);
      break;
    case TSchemeCursor::Cross:
      setCursor(Qt::CrossCursor);
      break;
    case TSchemeCursor::Drag:
      setCursor(Qt::DragMoveCursor);
      break;
    case TSchemeCursor::NoDrop:
      setCursor(Qt::ForbiddenCursor);
      break;
  }
}

TSchemePoint TSchemeView::ClientToScreen(TSchemePoint Client) const {
  const QPoint Screen = mapToGlobal(QPoint(Client.X, Client.Y));
  return {Screen.x(), Screen.y()};
}

void TSchemeView::Refresh() {
  // The old painter holds the old image, so it is ended before the image is replaced. An empty
  // widget gets a null image and nothing is drawn.
  if (FImage.size() != size()) {
    FCanvas.End();
    FImage = size().isEmpty() ? QImage() : QImage(size(), QImage::Format_RGB32);
    if (!FImage.isNull()) FImage.fill(Qt::white);
    FDirty = true;
  }
  // While the scheme is update-locked, FDirty stays set, so a later Refresh draws once the lock is
  // released. FDiagramPaints counts whole redraws.
  if (FDirty && !FImage.isNull() && !FScheme->UpdateLocked()) {
    FDirty = false;
    ++FDiagramPaints;
    FScheme->Paint(FCanvas);
  }
  // Ends the painter so that the image is free for drawImage and SetPixel.
  FCanvas.End();
}

const QImage& TSchemeView::BackingStore() {
  Refresh();
  return FImage;
}

void TSchemeView::paintEvent(QPaintEvent* Event) {
  try {
    Refresh();
    QPainter Screen(this);
    // Only the exposed rectangle is copied from the image.
    if (!FImage.isNull()) Screen.drawImage(Event->rect(), FImage, Event->rect());
  } catch (const std::exception& Error) {
    ShowError(Error);
  } catch (...) {
    ShowError("Unknown error");
  }
}

void TSchemeView::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Refresh would catch the size change anyway; this also marks a same-size resize as dirty.
  FDirty = true;
}

template <class Action>
void TSchemeView::Forward(Action&& Do) {
  // After the action, the painter is ended and update is called whatever happened, so feedback
  // drawn before an error still reaches the screen.
  try {
    Do();
  } catch (const EAbort&) {
    // a refused link: nothing to report
  } catch (const std::exception& Error) {
    ShowError(Error);
  } catch (...) {
    ShowError("Unknown error");
  }
  // The feedback was drawn into the backing store: copy it to the screen.
  FCanvas.End();
  update();
}

void TSchemeView::mousePressEvent(QMouseEvent* Event) {
  const std::optional<TSchemeMouseButton> Button = SchemeButton(Event->button());
  // Buttons other than left, right and middle do not reach the scheme.
  if (!Button) return;
  const bool Shift = Event->modifiers().testFlag(Qt::ShiftModifier);
  // The position is fractional in Qt, and toPoint rounds it to whole pixels.
  const QPoint At = Event->position().toPoint();
  Forward([&] { FScheme->MouseDown(*Button, Shift, At.x(), At.y()); });
}

void TSchemeView::mouseMoveEvent(QMouseEvent* Event) {
  const bool Shift = Event->modifiers().testFlag(Qt::ShiftModifier);
  const QPoint At = Event->position().toPoint();
  // Moves carry no button, so every move is forwarded.
  Forward([&] { FScheme->MouseMove(Shift, At.x(), At.y()); });
}

void TSchemeView::mouseReleaseEvent(QMouseEvent* Event) {
  const std::optional<TSchemeMouseButton> Button = SchemeButton(Event->button());
  // Releases are filtered as presses are, so the scheme sees matching pairs for the three buttons.
  if (!Button) return;
  const bool Shift = Event->modifiers().testFlag(Qt::ShiftModifier);
  const QPoint At = Event->position().toPoint();
  Forward([&] { FScheme->MouseUp(*Button, Shift, At.x(), At.y()); });
}
