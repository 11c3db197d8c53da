// Push button captions that fit their buttons: a button whose caption is wider than the room
// its style gives it gets a smaller size of the font it would inherit, so the caption is
// never clipped, whatever font the system substitutes for the window's font.
#pragma once

class QPushButton;
class QWidget;

namespace ramivo::ui {

// The width the button's style leaves for its caption (the contents rectangle).
int CaptionRoom(const QPushButton& button);

// For each push button in `window` (not in the dialogs it owns): the inherited font when
// the caption fits in it, otherwise the largest smaller size of that font in which it fits.
// Call again after the window's font or style changes.
void FitCaptions(QWidget& window);

}  // namespace ramivo::ui
