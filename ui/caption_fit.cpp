#include "ui/caption_fit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace ramivo::ui {

namespace {

// Steps of a quarter point (a third of a pixel at 96 dpi), or one pixel for a font whose
// size is given in pixels; a font is never made smaller than this.
constexpr qreal kPointStep = 0.25;
constexpr qreal kSmallestPoints = 2;
constexpr int kSmallestPixels = 3;

bool Fits(const QPushButton& button, const QFont& font, int room) {
  return QFontMetricsF(font, &button).horizontalAdvance(button.text()) <= room;
}

}  // namespace

int CaptionRoom(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  if (button.isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  const QRect contents =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  // A pressed button may draw its caption shifted by this much.
  const int shift = button.style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, &button);
  return contents.width() - shift;
}

void FitCaptions(QWidget& window) {
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    // The buttons of dialogs that the window owns keep their own fonts.
    if (button->window() != &window) continue;
    // Back to the inherited font first: the window's font may have grown since the last fit.
    button->setFont(QFont());
    const int room = CaptionRoom(*button);
    QFont font = button->font();
    if (Fits(*button, font, room)) continue;
    if (font.pointSizeF() > 0) {
      while (font.pointSizeF() - kPointStep >= kSmallestPoints && !Fits(*button, font, room)) {
        font.setPointSizeF(font.pointSizeF() - kPointStep);
      }
    } else {
      while (font.pixelSize() > kSmallestPixels && !Fits(*button, font, room)) {
        font.setPixelSize(font.pixelSize() - 1);
      }
    }
    // Only the size is set on the button; the family and the rest still come from the window.
    QFont size_only;
    if (font.pointSizeF() > 0) {
      size_only.setPointSizeF(font.pointSizeF());
    } else {
      size_only.setPixelSize(font.pixelSize());
    }
    button->setFont(size_only);
  }
}

}  // namespace ramivo::ui
