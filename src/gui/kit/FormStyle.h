// The look all windows share: cream background, Verdana 8 point, grey title texts.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>

#include <utility>

class QWidget;
class QLabel;
class QLineEdit;
class QFrame;
class QRect;

class QString;
class TLbButton;

namespace FormStyle {

inline QColor Background() {
    return QColor(248, 247, 237);
}
inline QColor Title_Grey() {
    return QColor(128, 128, 128);
}
// A warning's text: something to look at, not an error.
inline QColor Warning_Colour() {
    return QColor(192, 80, 0);
}

// Verdana 8 point (a close sans-serif where Verdana is not installed).
QFont Base_Font();

// Gives a window the shared background and font.
void Apply(QWidget *window);

// A label named `name` at (left, top) that shows its text as it is, never as
// markup: names, paths and replies come from outside.
QLabel *Make_Label(QWidget *parent, const char *name, int left, int top);
// Gives a label the bold grey of the titles.
void Set_Title_Look(QLabel *label);
// A one-line edit named `name` at `geometry`, holding `text`. As on the platform
// the device's windows come from, its text is selected when it takes the focus
// from the keyboard (Tab, Shift+Tab, a shortcut) and when its window opens with the
// focus in it, so that typing replaces it; a click places the cursor.
QLineEdit *Make_Edit(QWidget *parent, const char *name, const QRect &geometry, const QString &text);

// Large grey software-code label (32 pixels high) at (16, 8), named L_SW_Code.
QLabel *Make_Code_Label(QWidget *parent);
// Bold grey subtitle at (16, 42), named L_SW_Desc.
QLabel *Make_Desc_Label(QWidget *parent);

// Title panel across the top, 69 high, holding L_SW_Code and L_SW_Desc; named P_Title.
QFrame *Make_Title_Panel(QWidget *window, int width);
// Button panel across the bottom, 40 high, named P_Button.
QFrame *Make_Button_Panel(QWidget *window, int width, int clientHeight);

// Flat picture button named `name` at `geometry` in `parent`, with the SVG `glyph`
// (":/img/ok.svg") drawn glyphSize x glyphSize beside its caption; a null
// geometry leaves it to be placed and sized by the caller.
TLbButton *Make_Button(QWidget *parent, const QString &name, const QString &glyph, int glyphSize,
                       const QRect &geometry);

// Which of OK and Cancel is made first, and so comes first in the tab order (and
// takes the focus when the dialog opens with nothing focusable before them).
enum class TTab_First { OK, Cancel };

// The two buttons that close a dialog, Btn_OK and Btn_Cancel, on `parent` (the
// dialog's button panel, or the dialog itself) with the ok and cancel glyphs drawn
// glyphSize x glyphSize: OK at `ok`, Cancel at `cancel` (a null rectangle leaves
// the placing to the caller). Returned as {OK, Cancel}.
std::pair<TLbButton *, TLbButton *> Make_OK_Cancel(QWidget *parent, int glyphSize, const QRect &ok,
                                                   const QRect &cancel,
                                                   TTab_First first = TTab_First::OK);

// Moves a top-level window so that it stands in the middle of the screen it is
// on (the primary screen before it is first shown); one larger than the screen's
// available area goes to its top left corner. Dialogs call it each time they are
// shown.
void Center_On_Screen(QWidget *window);

// The room a top-level window has on its screen for its client area: the
// available area less its frame (as far as it is known).
QSize Client_Room(const QWidget *window);

// A tip that shows `text` as it stands: Qt takes a tip for markup when it
// looks like markup, so a name such as "<b>AHU</b>" goes as escaped rich text.
// Empty for an empty text (no tip).
QString Plain_Tip(const QString &text);

// Rich text for a link label: `text` as a link to `target`, both escaped.
QString Link_Markup(const QString &target, const QString &text);

} // namespace FormStyle
