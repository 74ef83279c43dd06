/*
 * Shows a read-only plain text in a QTextEdit, formats the byte ranges in Links as links, and
 * passes a left click on a link run to FireLink. ApplyFormatting rebuilds the document from
 * PlainText and fills PlainToDocument, which maps each byte offset to a document position; the two
 * bytes of "\r\n" share one position. It then marks each non-empty link range with kLinkProperty,
 * and the link setters and font or palette changes call it again. Hit testing goes the other way:
 * CharacterAt turns a viewport point into a byte offset through the text layout and
 * PlainToDocument, and LinkRunAt widens that hit to the run of touching links. PreferredHeight and
 * AdjustHeight size the view from LineCount, after a layout at the width inside the frame.
 */
#include "app/HyperLinkView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextLayout>
#include <algorithm>
#include <exception>

#include "platform/cp1251_qt.h"
#include "platform/errorwindow.h"

namespace {

// The character property that marks link text, as the link effect of a rich edit does.
constexpr int kLinkProperty = QTextFormat::UserProperty + 1;
// The border metric of the platform: one pixel.
constexpr int kBorderMetric = 1;

}  // namespace

// Text can be selected with the mouse but not edited or focused. There are no scroll bars, so the
// view must be tall enough for its lines, which AdjustHeight provides.
THyperLinkView::THyperLinkView(QWidget* AOwner) : QTextEdit(AOwner) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  setUndoRedoEnabled(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  document()->setDocumentMargin(0);
  viewport()->setCursor(Qt::ArrowCursor);
  viewport()->setMouseTracking(true);
  SetBorderStyle(bsSingle);
  // A single entry gives the empty text an end position, so DocumentPosition and CharacterAt can
  // index PlainToDocument before any text is set.
  PlainToDocument.assign(1, 0);
}

THyperLinkView::~THyperLinkView() {
  ClearLinks();
}

// Each formatting setter returns early on an unchanged value, because ApplyFormatting rebuilds the
// whole document and resets the cursor.
void THyperLinkView::SetLinkColor(const QColor& Value) {
  if (Value == FLinkColor) return;
  FLinkColor = Value;
  ApplyFormatting();
}

void THyperLinkView::SetLinkUnderline(bool Value) {
  if (Value == FLinkUnderline) return;
  FLinkUnderline = Value;
  ApplyFormatting();
}

// Unlike the other setters, this one does not reformat: the border changes only the frame and the
// border allowance that PreferredHeight adds.
void THyperLinkView::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  if (Value == bsSingle) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
}

void THyperLinkView::SetLineHeight(int Value) {
  if (Value == FLineHeight) return;
  FLineHeight = Value;
  ApplyFormatting();
}

void THyperLinkView::AdjustHeight() {
  resize(width(), PreferredHeight());
}

// The line count times the taller of FLineHeight and the font height, plus 6 pixels with a single
// border or 2 without. For example, 3 lines with a 13-pixel font and FLineHeight 13 under bsSingle
// give 3*13+6 = 45.
std::int32_t THyperLinkView::PreferredHeight() {
  const int border = FBorderStyle == bsSingle ? 6 : 2;
  const int line = std::max(FLineHeight, QFontMetrics(font()).height());
  return LineCount() * line + border * kBorderMetric;
}

// The width inside the frame on both sides, never below 0.
int THyperLinkView::TextWidth() const {
  return std::max(0, width() - 2 * frameWidth());
}

void THyperLinkView::LayOut() {
  // The view lays its document out at the viewport's width once it is resized; a hidden view
  // has not been yet, so the width is set here the same way.
  if (lineWrapMode() == QTextEdit::WidgetWidth) document()->setTextWidth(TextWidth());
  // Called only for its effect: asking for the size makes the layout lay out every block now, so
  // block layouts and line counts read afterwards are current.
  document()->documentLayout()->documentSize();
}

std::int32_t THyperLinkView::LineCount() {
  // An empty text still counts as one line, so the view is never sized to its border alone.
  if (PlainText().empty()) return 1;
  LayOut();
  std::int32_t count = 0;
  const QTextDocument* doc = document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    // A block without a layout counts as one line.
    count += block.layout() ? block.layout()->lineCount() : 1;
  }
  // A final line break belongs to the line it ends: the empty block after it is no line.
  if (doc->blockCount() > 1 && doc->lastBlock().length() == 1) --count;
  // With "ab\r\n" the document has a block "ab" and an empty block of length 1, so the count of 2
  // drops to 1. The floor of one covers layouts that report no lines.
  return std::max(count, 1);
}

// The format is merged rather than set, so only the link flag, underline and colour change. Normal
// text takes the palette's Text colour, which is why changeEvent reformats on a palette change.
void THyperLinkView::SetCharFormat(bool Link, QTextCursor& Scope) {
  QTextCharFormat format;
  format.setProperty(kLinkProperty, Link);
  format.setFontUnderline(Link && FLinkUnderline);
  format.setForeground(Link ? FLinkColor : palette().color(QPalette::Text));
  Scope.mergeCharFormat(format);
}

// Formats whatever the view's own cursor selects; after ApplyFormatting that cursor is collapsed
// at position 0.
void THyperLinkView::SetSelectionFormat(bool Link) {
  QTextCursor selection = textCursor();
  SetCharFormat(Link, selection);
}

void THyperLinkView::ApplyFormatting() {
  const std::string& text = PlainText();
  const QString shown = Cp1251ToQString(text);

  // The document position of each byte: "\r\n" is one position there.
  PlainToDocument.resize(text.size() + 1);
  int position = 0;
  // For "a\r\nb" the entries are 0, 1, 1, 2 and the end entry is 3: the "\n" gets the position of
  // its "\r" and the loop steps past it. A lone "\r" or "\n" gets a position of its own.
  for (std::size_t i = 0; i < text.size(); ++i) {
    PlainToDocument[i] = position;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      PlainToDocument[++i] = position;
    }
    ++position;
  }
  PlainToDocument[text.size()] = position;

  // Replacing the text drops every earlier format, so the plain format and each link are applied
  // again below.
  setPlainText(shown);
  QTextCursor cursor(document());
  cursor.select(QTextCursor::Document);
  SetCharFormat(false, cursor);
  // Lines as far apart as PreferredHeight counts them.
  if (FLineHeight > QFontMetrics(font()).height()) {
    QTextBlockFormat lines;
    lines.setLineHeight(FLineHeight, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(lines);
  }
  for (const auto& link : Links) {
    // Empty or reversed ranges are skipped; DocumentPosition clamps ends that lie outside the
    // text.
    if (link->StartPos >= link->EndPos) continue;
    cursor.setPosition(DocumentPosition(link->StartPos));
    cursor.setPosition(DocumentPosition(link->EndPos), QTextCursor::KeepAnchor);
    SetCharFormat(true, cursor);
  }
  // Leaves the view's cursor collapsed at the start, so no selection is left over from the link
  // formatting.
  cursor.setPosition(0);
  setTextCursor(cursor);
}

// Clamps into 0 to the text size, so a position past the end maps to the document's end and a
// negative one maps to 0.
int THyperLinkView::DocumentPosition(std::int32_t plainPos) const {
  const auto last = static_cast<std::int32_t>(PlainToDocument.size()) - 1;
  return PlainToDocument[static_cast<std::size_t>(std::clamp(plainPos, 0, last))];
}

// Searches the fragments of the block that holds the position. A position in no fragment, such as
// the end of a block, gives an empty format.
QTextCharFormat THyperLinkView::CharFormatAt(int documentPos) const {
  const QTextBlock block = document()->findBlock(documentPos);
  if (!block.isValid()) return {};
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.position() <= documentPos &&
        documentPos < fragment.position() + fragment.length()) {
      return fragment.charFormat();
    }
  }
  return {};
}

// True only where ApplyFormatting set kLinkProperty; text without that property reads as false.
bool THyperLinkView::IsLinkFormatted(int documentPos) const {
  return CharFormatAt(documentPos).property(kLinkProperty).toBool();
}

// Adds the scroll offsets, then looks for a non-empty line whose natural text rectangle holds the
// point, so empty space to the right of a line hits nothing. The position is clamped into that
// line's characters. The result is -1 outside all text.
std::int32_t THyperLinkView::CharacterAt(const QPoint& point) {
  LayOut();
  const QPointF at(point.x() + horizontalScrollBar()->value(),
                   point.y() + verticalScrollBar()->value());
  const QTextDocument* doc = document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (!layout) continue;
    const QPointF origin = layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      if (line.textLength() == 0) continue;
      if (!line.naturalTextRect().translated(origin).contains(at)) continue;
      int inBlock = line.xToCursor(at.x() - origin.x(), QTextLine::CursorOnCharacter);
      inBlock = std::clamp(inBlock, line.textStart(), line.textStart() + line.textLength() - 1);
      const int documentPos = block.position() + inBlock;
      // The first byte shown at that position ("\r" of "\r\n").
      const auto found =
          std::lower_bound(PlainToDocument.begin(), PlainToDocument.end() - 1, documentPos);
      // lower_bound works because PlainToDocument never decreases. The end entry is left out of
      // the search, so the end of the text is never hit, and a position that no byte has gives -1.
      if (found == PlainToDocument.end() - 1 || *found != documentPos) return -1;
      return static_cast<std::int32_t>(found - PlainToDocument.begin());
    }
  }
  return -1;
}

// Finds the first link in Links that overlaps the hit byte span first..last, then widens
// cpMin..cpMax over links that end where the run starts or start where it ends. For example, with
// links 2..5 and 5..9 and a hit on byte 6, the hit link is 5..9 and the first link grows the run
// to 2..9.
bool THyperLinkView::LinkRunAt(const QPoint& point, std::int32_t& cpMin, std::int32_t& cpMax) {
  const std::int32_t first = CharacterAt(point);
  if (first < 0) return false;
  // Both bytes of "\r\n" stand at one position of the document.
  std::int32_t last = first;
  const auto size = static_cast<std::int32_t>(PlainText().size());
  // On a "\r", the span also takes in the "\n" that shares its position, so a link that starts at
  // the "\n" still counts.
  while (last + 1 < size && PlainToDocument[static_cast<std::size_t>(last + 1)] ==
                                PlainToDocument[static_cast<std::size_t>(first)]) {
    ++last;
  }
  const auto count = static_cast<std::int32_t>(Links.size());
  std::int32_t hit = -1;
  for (std::int32_t k = 0; k < count && hit < 0; ++k) {
    const THyperLinkInfo& link = *Links[static_cast<std::size_t>(k)];
    // Link ranges are half-open: a link that ends at first does not contain it.
    if (link.StartPos <= last && first < link.EndPos) hit = k;
  }
  if (hit < 0) return false;
  cpMin = Links[static_cast<std::size_t>(hit)]->StartPos;
  cpMax = Links[static_cast<std::size_t>(hit)]->EndPos;
  // Links stand in the order of their positions: the run grows over the neighbours that
  // touch it, passing over empty links, which format nothing.
  for (std::int32_t k = hit - 1; k >= 0; --k) {
    const THyperLinkInfo& link = *Links[static_cast<std::size_t>(k)];
    if (link.StartPos == link.EndPos && link.EndPos == cpMin) continue;
    if (link.EndPos != cpMin) break;
    cpMin = link.StartPos;
  }
  for (std::int32_t k = hit + 1; k < count; ++k) {
    const THyperLinkInfo& link = *Links[static_cast<std::size_t>(k)];
    if (link.StartPos == link.EndPos && link.StartPos == cpMax) continue;
    if (link.StartPos != cpMax) break;
    cpMax = link.EndPos;
  }
  return true;
}

void THyperLinkView::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  // The normal text follows the font's colour; link runs keep their format.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    ApplyFormatting();
  }
}

void THyperLinkView::mousePressEvent(QMouseEvent* event) {
  // The base class handles the press first, so a click still selects text; only a left click can
  // fire a link.
  QTextEdit::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Errors from the link handler are shown in an error window instead of passing into Qt's event
  // dispatch.
  try {
    std::int32_t cpMin = 0;
    std::int32_t cpMax = 0;
    // The handler may give the view another text: nothing of it is touched afterwards.
    if (LinkRunAt(event->position().toPoint(), cpMin, cpMax)) FireLink(cpMin, cpMax);
  } catch (const std::exception& e) {
    ShowError(e);
  } catch (...) {
    ShowError("Unknown error");
  }
}

// Mouse tracking is on, so this runs on every move: the pointer becomes a hand over any link run
// and an arrow elsewhere.
void THyperLinkView::mouseMoveEvent(QMouseEvent* event) {
  QTextEdit::mouseMoveEvent(event);
  std::int32_t cpMin = 0;
  std::int32_t cpMax = 0;
  const bool overLink = LinkRunAt(event->position().toPoint(), cpMin, cpMax);
  viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
