// The About box: what the software is, its logo and the maker's web address.
#include "dialogs/UAbout.h"

#include "kit/FormStyle.h"
#include "kit/Glyphs.h"
#include "kit/LbButton.h"
#include "state/UComon.h"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int Client_Width = 456;
constexpr int Client_Height = 148;
constexpr int Logo_Edge = 340;

// Sizes the label to its text at once. One created without text has to be sized again when its
// text is set, as FormShow does.
QLabel *Make_Label(QWidget *parent, const char *name, int x, int y, const QString &text = {}) {
    QLabel *l = FormStyle::Make_Label(parent, name, x, y);
    l->setText(text);
    l->adjustSize();
    return l;
}

} // namespace

// Drawn at build time (resources/Glyphs.cmake), as the buttons' pictures are.
QImage TFAbout::Logo_Picture() {
    return Glyphs::Drawn_Image(QStringLiteral(":/img/logo.svg"), Logo_Edge);
}

TFAbout::TFAbout(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FAbout"));
    // CustomizeWindowHint switches off the default title bar controls, so just the title and the
    // close button named here are requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Client_Width, Client_Height);
    FormStyle::Apply(this);
    setWindowTitle(QStringLiteral("About..."));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setTextFormat(Qt::PlainText);
    Image2->setGeometry(32, 24, 81, 81);
    Image2->setScaledContents(true); // the 340 x 340 picture, stretched; drawn at the first showing
    Image2->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so mouse events of the logo, and of Label4 below, are watched
    // by this dialog's eventFilter.
    Image2->installEventFilter(this);

    Label1 = Make_Label(this, "Label1", 128, 24, QStringLiteral("Software Velmora "));
    QFont big = FormStyle::Base_Font();
    big.setPointSize(10);
    big.setBold(true);
    Label1->setFont(big);
    // Make_Label measured the text in the earlier font; the larger bold one needs a new size or
    // the text would be cut.
    Label1->adjustSize();
    Label2 = Make_Label(this, "Label2", 128, 39);
    Label6 = Make_Label(this, "Label6", 128, 62, QStringLiteral("Software Code : "));
    Label9 = Make_Label(this, "Label9", 240, 62);
    Label3 = Make_Label(this, "Label3", 128, 77, QStringLiteral("Version :"));
    Label10 = Make_Label(this, "Label10", 240, 77);
    Label8 = Make_Label(this, "Label8", 128, 93, QStringLiteral("Document Code :"));
    Label12 = Make_Label(this, "Label12", 240, 93);

    // The web address, styled as a link: blue, underlined, hand cursor.
    Label4 = Make_Label(this, "Label4", 346, 131, Maker_Site_Name);
    QFont link = FormStyle::Base_Font();
    link.setUnderline(true);
    Label4->setFont(link);
    QPalette pal = Label4->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label4->setPalette(pal);
    Label4->setCursor(Qt::PointingHandCursor);
    // Has to come before the move below, which uses the width in the underlined font. A width of
    // 100 allows 456 - 8 - 100 = 348, so the label stays at 346; a width of 120 gives 328 and the
    // label starts there.
    Label4->adjustSize();
    // The address stands at 346 when it fits; a longer one moves left so that it
    // is never cut by the window's edge.
    Label4->move(std::min(346, Client_Width - 8 - Label4->width()), 131);
    Label4->installEventFilter(this);

    LbButton1 = new TLbButton(this, QStringLiteral(":/img/ok.svg"), 16);
    LbButton1->setObjectName(QStringLiteral("LbButton1"));
    LbButton1->setText(QStringLiteral("OK"));
    LbButton1->Set_Align_Left(false);
    LbButton1->setGeometry(32, 115, 81, 22);
    connect(LbButton1, &TLbButton::clicked, this, [this] { accept(); });
}

void TFAbout::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Skipping them keeps the box where the user has moved it.
    if (!event->spontaneous()) {
        FormShow();
        FormStyle::Center_On_Screen(this);
    }
}

// Runs at each showing requested by the program, so the texts follow the current shared values.
// The logo is kept in Image2 after the first time and not drawn again.
void TFAbout::FormShow() {
    // The logo is drawn when the box is first shown, not at start-up: most runs
    // never open the About box.
    if (Image2->pixmap().isNull()) Image2->setPixmap(QPixmap::fromImage(Logo_Picture()));
    // Read here and not in the constructor, since SW_Desc is empty until start-up has filled it.
    // No layout manages these labels, so each one is resized by hand after its text changes.
    Label2->setText(SW_Desc);
    Label2->adjustSize();
    Label9->setText(QStringLiteral("RK40913"));
    Label9->adjustSize();
    Label10->setText(SW_Version);
    Label10->adjustSize();
    Label12->setText(Manual_Code);
    Label12->adjustSize();
    setFixedSize(Client_Width, Client_Height);
}

bool TFAbout::eventFilter(QObject *watched, QEvent *event) {
    // Acts on release, not on press. Qt sends the release to the control that took the press even
    // if the pointer has left it, so the rect test lets the user cancel by dragging away. Other
    // events go on to QDialog.
    if ((watched == Label4 || watched == Image2) && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *control = static_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton &&
            control->rect().contains(mouse->position().toPoint())) {
            Label4Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFAbout::Label4Click() {
    QDesktopServices::openUrl(QUrl(Home_Page_Url())); // a failing shell is not reported
}
