// The About box: what the software is, with the maker's logo and web address.
// Its texts are English only and follow no language change.
#pragma once

#include <QDialog>

class QLabel;
class TLbButton;

class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget *parent);

    // Opens the maker's home page; click handler of Label4 and Image2.
    void Label4Click();

    // The maker's logo as drawn for Image2 (340 x 340).
    static QImage Logo_Picture();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();

    QLabel *Image2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label4 = nullptr;
    TLbButton *LbButton1 = nullptr;
};
