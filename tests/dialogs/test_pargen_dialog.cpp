// The communication settings dialog driven as a user drives it: loading, the range
// checks behind OK, saving, Cancel and the close box, collapsing, the dot key and
// the device-name field.
#include "Test_Files.h"
#include "UiFixture.h"
#include "comm/ParGenFile.h"
#include "dialogs/UParGen.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "kit/FormStyle.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "main/UVelmoroFirmWare.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

#include <cerrno>
#include <cstring>

namespace {

// Object name of the edit field of each parameter; empty for the flag and the lists.
const char *const Field_Of[ParGen_Count] = {
    "E_IP1",
    "E_IP2",
    "E_IP3",
    "E_IP4",
    "E_SM1",
    "E_SM2",
    "E_SM3",
    "E_SM4",
    "",
    "E_GAT1",
    "E_GAT2",
    "E_GAT3",
    "E_GAT4",
    "E_PORT",
    "E_BACnet_Name_Station",
    "E_BACnet_Dev_Ide",
    "E_BACnet_Network",
    "",
    "",
    "E_BACnet_Ser_ID",
    "E_BACnet_Ser_MaxMaster",
    "E_BACnet_Ser_MaxInfoFrames",
    "E_BACnet_Ser_Network",
};

// The reverse of Field_Of, used to find the stored value of a field. An unknown name gives -1,
// which callers do not test before indexing, so they must pass a name from the table. An empty
// name would match the flag's entry, index 8.
int Index_Of_Field(const QString &name) {
    for (int i = 0; i < ParGen_Count; ++i)
        if (name == QLatin1String(Field_Of[i])) return i;
    return -1;
}

// A ParGen.xml holding only the present values.
QByteArray File_With(const ParGen_Values &values) {
    // Unlike a file made from complete values, this one can lack elements: a parameter without a
    // value is left out altogether. The texts go in unescaped, so they must not contain < or &.
    QByteArray xml = "<Par_Gen>";
    for (int i = 0; i < ParGen_Count; ++i)
        if (values[i])
            xml += QByteArray("<") + ParGen_Keys[i].Key + ">" + values[i]->toUtf8() + "</" +
                   ParGen_Keys[i].Key + ">";
    return xml + "</Par_Gen>\n";
}

// Lets a data row tell a missing element from an empty one. A null QString becomes no value and
// the element is left out; an empty but non-null string such as "" becomes an element with no
// text.
std::optional<QString> Optional(const QString &text) {
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The tests share one pattern: open a configuration, show FParGen, act on controls found by object
// name, then look at three results: the boxes recorded in Fx, whether the dialog is still visible,
// and the settings file. Only file-scope globals such as Path_Project and File_ParGen tie the
// dialog to the configuration.
class TestParGenDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TUi_Fixture> Fx;

    // Opens a configuration folder as New/Open do; returns File_ParGen.
    QString Open_Config(const QString &name = QStringLiteral("Plant1")) {
        // Creates the folder but no settings file, so a test that wants stored values writes them
        // to the returned path before it shows the dialog. The globals are set before Set_Files(),
        // and File_ParGen is read after it. A second call with another name switches the
        // configuration within one test; an existing folder is kept.
        const QString folder = Join_Path(Path_Projects, name);
        QDir().mkpath(folder);
        Project_Name = name;
        Path_Project = folder;
        FVelmoroFirmWare->Set_Files();
        return File_ParGen;
    }

    // The type defaults to QLineEdit because most lookups are for edit fields; any other control
    // needs its type spelled out.
    template <class T = QLineEdit> T *W(const QString &name) { return Control<T>(FParGen, name); }
    QCheckBox *Gateway() { return W<QCheckBox>(QStringLiteral("CB_EN_GAT")); }
    QComboBox *Baud() { return W<QComboBox>(QStringLiteral("CB_BACnet_Ser_Baud")); }
    QComboBox *Parity() { return W<QComboBox>(QStringLiteral("CB_BACnet_Ser_Parity")); }
    // click() triggers the button without moving the keyboard focus. Tests that care where the
    // focus ends up use Btn_OK_Focused_Click() instead.
    void Click(const char *button) { W<QAbstractButton>(QLatin1String(button))->click(); }
    // OK pressed as the user does, the button taking the keyboard first.
    void Btn_OK_Focused_Click() {
        QTest::mouseClick(W<QAbstractButton>(QStringLiteral("Btn_OK")), Qt::LeftButton);
    }

    // Reads the file back through the program's own reader. A failed read only logs a warning and
    // does not fail the test by itself; callers that dereference an entry count on the file having
    // been written with that element.
    ParGen_Values Stored() {
        ParGen_Values values{};
        QString error;
        if (Read_ParGen(File_ParGen, &values, &error) != ParGen_Read_Status::Read)
            qWarning("stored file not readable: %s", qPrintable(error));
        return values;
    }

private Q_SLOTS:
    // Qt Test calls init before and cleanup after every data row, so recorded boxes and dialog
    // state start afresh for each row and rows can run in any order or alone.
    void init() { Fx = std::make_unique<TUi_Fixture>(); }
    void cleanup() { Fx.reset(); }

    // ---- Layout and texts ---------------------------------------------------

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry"); // -1: not checked
        // The rows pass -1 for sizes and places that are left open, such as label widths and field
        // heights; only the figures the layout has to keep are given.
        const auto row = [](const char *name, const char *parent, int x, int y, int w, int h) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << QRect(x, y, w, h);
        };
        row("L_SW_Code", "FParGen", 16, 8, -1, -1);
        row("L_SW_Desc", "FParGen", 16, 42, -1, -1);
        // The vertical figures hang together: the first group ends at 70 + 344 = 414 and the
        // second starts 6 px lower at 420; that one ends at 639, and the buttons at 652 end at
        // 680, 13 px above the window's bottom edge at 693. Changing one height moves everything
        // below it.
        row("GB_BACnet_IP", "FParGen", 8, 70, 296, 344);
        row("GB_BACnet_Serial", "FParGen", 8, 420, 296, 219);
        row("Btn_OK", "FParGen", 71, 652, 112, 28);
        row("Btn_Cancel", "FParGen", 192, 652, 112, 28);
        row("L_BACnet_IP", "GB_BACnet_IP", 16, 24, -1, -1);
        // The four octets are 60 px wide and start 66 px apart: 16, 82, 148, 214. The last one
        // ends at 274, inside the group's width of 296. The mask and gateway rows use the same
        // columns.
        row("E_IP1", "GB_BACnet_IP", 16, 43, 60, -1);
        row("E_IP2", "GB_BACnet_IP", 82, 43, 60, -1);
        row("E_IP3", "GB_BACnet_IP", 148, 43, 60, -1);
        row("E_IP4", "GB_BACnet_IP", 214, 43, 60, -1);
        row("L_BACnet_SM", "GB_BACnet_IP", 16, 79, -1, -1);
        row("E_SM1", "GB_BACnet_IP", 16, 98, 60, -1);
        row("E_SM4", "GB_BACnet_IP", 214, 98, 60, -1);
        row("CB_EN_GAT", "GB_BACnet_IP", 16, 134, -1, -1);
        row("E_GAT1", "GB_BACnet_IP", 16, 154, 60, -1);
        row("E_GAT4", "GB_BACnet_IP", 214, 154, 60, -1);
        row("L_BACnet_Port", "GB_BACnet_IP", 16, 188, -1, -1);
        row("E_PORT", "GB_BACnet_IP", -1, 188, -1, -1);
        row("L_BACnet_Dev_Name", "GB_BACnet_IP", 16, 223, -1, -1);
        row("E_BACnet_Name_Station", "GB_BACnet_IP", -1, 242, -1, -1);
        row("L_BACnet_DevInst", "GB_BACnet_IP", 16, 276, -1, -1);
        row("E_BACnet_Dev_Ide", "GB_BACnet_IP", -1, 276, -1, -1);
        row("L_BACnet_Network", "GB_BACnet_IP", 16, 308, -1, -1);
        row("E_BACnet_Network", "GB_BACnet_IP", -1, 308, -1, -1);
        // The collapse and expand buttons of a group have the same rectangle on purpose: only one
        // of the two is visible at a time, so the button seems to change its face in place.
        row("Btn_BACnet_IP_Collapse", "GB_BACnet_IP", 280, 10, 11, 11);
        row("Btn_BACnet_IP_Expande", "GB_BACnet_IP", 280, 10, 11, 11);
        row("L_BACnetSer_Baud", "GB_BACnet_Serial", 16, 21, -1, -1);
        row("CB_BACnet_Ser_Baud", "GB_BACnet_Serial", 82, 21, -1, -1);
        row("L_BACnetSer_Par", "GB_BACnet_Serial", 16, 55, -1, -1);
        row("CB_BACnet_Ser_Parity", "GB_BACnet_Serial", 82, 55, -1, -1);
        row("L_BACnetSer_MACAdd", "GB_BACnet_Serial", 16, 87, -1, -1);
        row("E_BACnet_Ser_ID", "GB_BACnet_Serial", 148, 87, -1, -1);
        row("L_BACnetSer_MaxMaster", "GB_BACnet_Serial", 16, 119, -1, -1);
        row("E_BACnet_Ser_MaxMaster", "GB_BACnet_Serial", 148, 119, -1, -1);
        row("L_BACnetSer_MaxInfoFrames", "GB_BACnet_Serial", 16, 151, -1, -1);
        row("E_BACnet_Ser_MaxInfoFrames", "GB_BACnet_Serial", 148, 151, -1, -1);
        row("L_BACnetSer_Network", "GB_BACnet_Serial", 16, 183, -1, -1);
        row("E_BACnet_Ser_Network", "GB_BACnet_Serial", 148, 183, -1, -1);
        row("Btn_BACnet_Ser_Collapse", "GB_BACnet_Serial", 280, 10, 11, 11);
        row("Btn_BACnet_Ser_Expande", "GB_BACnet_Serial", 280, 10, 11, 11);
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        Open_Config();
        FParGen->show();
        QWidget *w = W<QWidget>(name);
        // The parent is checked first because geometry() is relative to it; the same numbers in
        // another parent would mean another place on the screen.
        QCOMPARE(w->parentWidget()->objectName(), parent);
        const QRect g = w->geometry();
        // The x or y of -1 in a row switches off that one comparison only, so E_PORT is still held
        // to y 188 while its x is free.
        if (geometry.x() >= 0) QCOMPARE(g.x(), geometry.x());
        if (geometry.y() >= 0) QCOMPARE(g.y(), geometry.y());
        if (geometry.width() >= 0) QCOMPARE(g.width(), geometry.width());
        if (geometry.height() >= 0) QCOMPARE(g.height(), geometry.height());
        // Whatever stands in a group lies inside its expanded area.
        if (parent != QLatin1String("FParGen")) QVERIFY(w->parentWidget()->rect().contains(g));
    }

    void window_frame_lists_and_centring() {
        Open_Config();
        FParGen->show();
        // The width is the 296 px of a group with 8 px on both sides, 312 in all.
        QCOMPARE(FParGen->size(), QSize(312, 693));
        const Qt::WindowFlags flags = FParGen->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
        QCOMPARE(FParGen->minimumSize(), FParGen->maximumSize()); // fixed border
        const QRect screen = FParGen->screen()->availableGeometry();
        // Only the horizontal centre is compared; the vertical position is left open.
        QCOMPARE(FParGen->frameGeometry().center().x(), screen.center().x());

        // The order of the entries matters as much as their texts, because the file stores the
        // position and not the text: 3 stands for 57600. Inserting or sorting entries would change
        // the meaning of files already saved.
        QStringList baud, parity;
        for (int i = 0; i < Baud()->count(); ++i)
            baud << Baud()->itemText(i);
        for (int i = 0; i < Parity()->count(); ++i)
            parity << Parity()->itemText(i);
        QCOMPARE(baud, QStringList({QStringLiteral("9600"), QStringLiteral("19200"),
                                    QStringLiteral("38400"), QStringLiteral("57600"),
                                    QStringLiteral("76800"), QStringLiteral("115200")}));
        QCOMPARE(parity, QStringList({QStringLiteral("NONE"), QStringLiteral("ODD"),
                                      QStringLiteral("EVEN")}));
        QVERIFY(!Baud()->isEditable());
        QVERIFY(!Parity()->isEditable());
        QCOMPARE(W<QLabel>(QStringLiteral("L_SW_Code"))->text(), SW_Code);
        QCOMPARE(W<QLabel>(QStringLiteral("L_SW_Desc"))->font().bold(), true);
    }

    void texts_come_from_the_catalogue() {
        // Replaces the 21 entries the dialog uses with their own numbers, so a control that takes
        // the wrong entry shows up even where two real texts happen to be alike.
        for (int n :
             {73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 113, 114})
            Lang_Strings[n] = QStringLiteral("T%1").arg(n);
        FParGen->Set_Lang();
        const QList<std::pair<const char *, int>> texts = {{"L_SW_Desc", 74},
                                                           {"Btn_OK", 75},
                                                           {"Btn_Cancel", 76},
                                                           {"L_BACnet_IP", 78},
                                                           {"L_BACnet_SM", 79},
                                                           {"CB_EN_GAT", 80},
                                                           {"L_BACnet_Port", 81},
                                                           {"L_BACnet_Dev_Name", 82},
                                                           {"L_BACnet_DevInst", 83},
                                                           {"L_BACnet_Network", 84},
                                                           {"L_BACnetSer_Baud", 86},
                                                           {"L_BACnetSer_Par", 87},
                                                           {"L_BACnetSer_MACAdd", 88},
                                                           {"L_BACnetSer_MaxMaster", 89},
                                                           {"L_BACnetSer_MaxInfoFrames", 90},
                                                           {"L_BACnetSer_Network", 91}};
        // Reading the text as a property serves labels, buttons and the check box alike without a
        // cast. Group boxes and the window keep their captions under other properties and are
        // compared separately below.
        for (const auto &[name, entry] : texts)
            QCOMPARE(W<QWidget>(QLatin1String(name))->property("text").toString(),
                     QStringLiteral("T%1").arg(entry));
        QCOMPARE(FParGen->windowTitle(), QStringLiteral("T73"));
        QCOMPARE(W<QGroupBox>(QStringLiteral("GB_BACnet_IP"))->title(), QStringLiteral("T77"));
        QCOMPARE(W<QGroupBox>(QStringLiteral("GB_BACnet_Serial"))->title(), QStringLiteral("T85"));
        for (const char *name : {"Btn_BACnet_IP_Collapse", "Btn_BACnet_Ser_Collapse"})
            QCOMPARE(W<QWidget>(QLatin1String(name))->toolTip(), QStringLiteral("T113"));
        for (const char *name : {"Btn_BACnet_IP_Expande", "Btn_BACnet_Ser_Expande"})
            QCOMPARE(W<QWidget>(QLatin1String(name))->toolTip(), QStringLiteral("T114"));
        // Not from the catalogue.
        QCOMPARE(W<QLabel>(QStringLiteral("L_SW_Code"))->text(), SW_Code);
        // The line speeds are the same in all languages and must survive Set_Lang() untouched.
        QCOMPARE(Baud()->itemText(0), QStringLiteral("9600"));
    }

    // ---- Opening ------------------------------------------------------------

    void opening_without_file_shows_the_defaults() {
        Open_Config();
        FParGen->show();
        // Covers the 20 parameters that have an edit field; the flag and the two lists have an
        // empty name in Field_Of and are checked by hand further down.
        for (int i = 0; i < ParGen_Count; ++i)
            if (*Field_Of[i])
                QCOMPARE(W(QLatin1String(Field_Of[i]))->text(),
                         QLatin1String(ParGen_Keys[i].Default_Text));
        // The loop compares the dialog with the same table it takes its defaults from, so a
        // changed table would go unnoticed there. These two literal values hold the table itself
        // to account.
        QCOMPARE(W(QStringLiteral("E_IP4"))->text(), QStringLiteral("10"));
        QCOMPARE(W(QStringLiteral("E_BACnet_Dev_Ide"))->text(), QStringLiteral("0"));
        QVERIFY(!Gateway()->isChecked());
        QCOMPARE(Baud()->currentIndex(), 0);
        QCOMPARE(Parity()->currentIndex(), 0);
        // Filling the fields while opening must not count as editing, or Cancel would ask about
        // changes nobody made.
        QVERIFY(!FParGen->Is_Change);
        QVERIFY(Fx->Boxes.isEmpty());
        QVERIFY(!QFile::exists(File_ParGen)); // opening writes nothing
    }

    void opening_shows_stored_texts_as_stored() {
        // The values are ones that the checks behind OK would refuse or that typing could not
        // produce, such as "abc" or a name of 21 characters. Opening must neither correct nor
        // reject them; they are judged only when OK is pressed.
        ParGen_Values v = ParGen_Defaults();
        v[PG_IP1] = QStringLiteral("007");
        v[PG_IP2] = QStringLiteral(" 12");
        v[PG_SM3] = QStringLiteral("abc");
        v[PG_GAT4] = QStringLiteral("300");
        v[PG_Port] = QString();                                      // empty
        v[PG_Device_Name] = QStringLiteral("Building-North-Floor2"); // long, capitals
        v[PG_Dev_Instance] = QStringLiteral("4194302");
        v[PG_MSTP_Network] = QStringLiteral("0x10");
        const QString file = Open_Config();
        QString error;
        QVERIFY(Write_ParGen(file, v, &error));
        FParGen->show();
        for (int i = 0; i < ParGen_Count; ++i)
            if (*Field_Of[i]) QCOMPARE(W(QLatin1String(Field_Of[i]))->text(), *v[i]);
        QVERIFY(!FParGen->Is_Change);
        QVERIFY(Fx->Boxes.isEmpty());
    }

    // The flag only for exactly "1"; list positions through the number rule with
    // fallback 0, and no selection outside the list. OK saves what is shown.
    void stored_flag_and_positions_data() {
        QTest::addColumn<QString>("flag"); // null: element missing
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("baudPos");
        QTest::addColumn<int>("parityPos");
        QTest::newRow("in range") << "1"
                                  << "3"
                                  << "2" << true << 3 << 2;
        QTest::newRow("last positions") << "1"
                                        << "5"
                                        << "2" << true << 5 << 2;
        // The baud list has the positions 0 to 5 and the parity list 0 to 2, so both values lie
        // outside and leave the lists without a selection.
        QTest::newRow("baud 7, parity 3") << "0"
                                          << "7"
                                          << "3" << false << -1 << -1;
        QTest::newRow("baud 6") << "0"
                                << "6"
                                << "1" << false << -1 << 1;
        // A negative number is still a valid number, so the fallback 0 does not apply; it is
        // simply a position outside the list.
        QTest::newRow("negative") << "0"
                                  << "-1"
                                  << "-2" << false << -1 << -1;
        // Null strings leave the three elements out of the file altogether, unlike the next row,
        // where they are present but empty. Both end at the fallback.
        QTest::newRow("missing") << QString() << QString() << QString() << false << 0 << 0;
        QTest::newRow("empty") << ""
                               << ""
                               << "" << false << 0 << 0;
        // Text that is no number falls back to position 0 and therefore selects the first entry,
        // unlike a number outside the list, which selects nothing.
        QTest::newRow("not numbers") << "yes"
                                     << "fast"
                                     << "odd" << false << 0 << 0;
        // The same text " 1" is treated in two ways: as a flag it is not exactly "1" and leaves
        // the box unticked, as a position it reads as the number 1. "$4" is hexadecimal and gives
        // 4.
        QTest::newRow("number forms") << " 1"
                                      << "$4"
                                      << " 1" << false << 4 << 1;
        // Shows that "0x2" and "+2" are both accepted as 2, while "01" does not tick the box
        // although its numeric value is 1.
        QTest::newRow("flag 01, TRUE") << "01"
                                       << "0x2"
                                       << "+2" << false << 2 << 2;
    }
    void stored_flag_and_positions() {
        QFETCH(QString, flag);
        QFETCH(QString, baud);
        QFETCH(QString, parity);
        QFETCH(bool, ticked);
        QFETCH(int, baudPos);
        QFETCH(int, parityPos);
        ParGen_Values v = ParGen_Defaults();
        v[PG_EN_GAT] = Optional(flag);
        v[PG_MSTP_Baud] = Optional(baud);
        v[PG_MSTP_Par] = Optional(parity);
        // Written as raw XML from File_With() because some rows need elements to be missing.
        QVERIFY(Write_File(Open_Config(), File_With(v)));
        FParGen->show();
        QCOMPARE(Gateway()->isChecked(), ticked);
        QCOMPARE(Baud()->currentIndex(), baudPos);
        QCOMPARE(Parity()->currentIndex(), parityPos);
        QVERIFY(!FParGen->Is_Change);

        // OK without any edit saves too, which makes the normalised values visible in the file.
        Click("Btn_OK");
        QVERIFY(Fx->Boxes.isEmpty());
        QVERIFY(!FParGen->isVisible());
        const ParGen_Values saved = Stored();
        QCOMPARE(*saved[PG_EN_GAT], ticked ? QStringLiteral("1") : QStringLiteral("0"));
        // A list without a selection is saved as position -1. A stored 7 thus becomes -1 after OK;
        // the old number is not kept.
        QCOMPARE(*saved[PG_MSTP_Baud], QString::number(baudPos));
        QCOMPARE(*saved[PG_MSTP_Par], QString::number(parityPos));
    }

    // A file that cannot be read opens with the defaults (not the initial texts of
    // the controls), marked as not loaded; OK asks before it replaces the file.
    void unreadable_file_shows_the_defaults_marked() {
        // The first element is never closed before the root's end tag, so the reader gives up with
        // an error although the value 1 could be made out.
        const QString file = Open_Config();
        QVERIFY(Write_File(file, "<Par_Gen><BACnet_IP_IP1>1</Par_Gen>"));
        ParGen_Values ignored;
        QString description;
        // The test asks the reader for its own description of the fault, so that the box can be
        // compared word for word without repeating the parser's wording here.
        QCOMPARE(Read_ParGen(file, &ignored, &description), ParGen_Read_Status::Error);

        FParGen->show();
        QVERIFY(FParGen->isVisible());
        // The box comes up during show(), before the user can do anything in the dialog.
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes[0].Kind, MsgBox::Kind::Error);
        // The file, named once, then the reader's description of the fault.
        QCOMPARE(Fx->Boxes[0].Text, QStringLiteral("Cannot read %1: %2").arg(file, description));
        QVERIFY(!description.isEmpty());
        QCOMPARE(Fx->Boxes[0].Text.count(file), 1);
        for (int i = 0; i < ParGen_Count; ++i)
            if (*Field_Of[i])
                QCOMPARE(W(QLatin1String(Field_Of[i]))->text(),
                         QString::fromLatin1(ParGen_Keys[i].Default_Text));
        auto *marker = W<QLabel>(QStringLiteral("L_Not_Loaded"));
        QVERIFY(marker->isVisible());
        QCOMPARE(marker->text(), Lang(Text::ParGen_Not_Loaded));
        QCOMPARE(marker->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // Showing the defaults in place of an unreadable file is not an edit, so leaving with
        // Cancel needs no confirmation.
        QVERIFY(!FParGen->Is_Change);

        // OK asks first; No keeps the file and the dialog.
        Fx->Answer_Yes = false;
        // The question comes at OK because this is the moment the unreadable file would be lost.
        // With No, both the dialog and the bytes on disk stay as they were.
        Click("Btn_OK");
        QCOMPARE(Fx->Boxes.size(), 2);
        QCOMPARE(Fx->Boxes[1].Kind, MsgBox::Kind::Question);
        QCOMPARE(Fx->Boxes[1].Text, Lang(Text::ParGen_Replace_Unreadable).arg(file));
        QVERIFY(FParGen->isVisible());
        QCOMPARE(Read_All(file), QByteArray("<Par_Gen><BACnet_IP_IP1>1</Par_Gen>"));
        // Yes replaces it with the defaults; the history keeps the old file.
        Fx->Answer_Yes = true;
        Click("Btn_OK");
        QVERIFY(!FParGen->isVisible());
        // Nothing was edited, so what replaces the broken file is the complete set of defaults.
        QCOMPARE(Stored(), ParGen_Defaults());
        THistory history;
        QString error;
        QVERIFY2(Read_History(Path_Project, &history, &error), qPrintable(error));
        // The earlier No must leave no trace: only the OK answered with Yes adds a record.
        QCOMPARE(history.Records.size(), 1);
        const QJsonObject saved = history.Records.first();
        QVERIFY(saved.value(QStringLiteral("replaced_unreadable")).toBool());
        // The record holds the path of the kept copy relative to the configuration folder, which
        // is why it is joined with Path_Project before reading.
        const QString kept = saved.value(QStringLiteral("kept")).toString();
        QCOMPARE(Read_All(Join_Path(Path_Project, kept)),
                 QByteArray("<Par_Gen><BACnet_IP_IP1>1</Par_Gen>"));
        // The next opening reads the file again: no mark, no question.
        FParGen->show();
        // The mark belongs to one opening and not to the dialog object; it has to be cleared when
        // a later read succeeds.
        QVERIFY(!marker->isVisible());
        Click("Btn_OK");
        // Still the three boxes from before: the read error, the question answered No and the
        // question answered Yes. The second opening and its OK added none.
        QCOMPARE(Fx->Boxes.size(), 3);
    }

    // Another configuration's values never reach a configuration whose file
    // cannot be read: not its name, not its device instance.
    // A settings file too large to read (over 64 KiB): OK's question promises a
    // copy in the history, and the copy is the whole file, byte for byte. When
    // no copy can be made (the history folder cannot be created), nothing is
    // replaced and the box says why.
    void unreadable_large_file_is_never_lost_data() {
        QTest::addColumn<bool>("historyBlocked");
        QTest::newRow("kept whole") << false;
        QTest::newRow("no copy possible") << true;
    }
    void unreadable_large_file_is_never_lost() {
        QFETCH(bool, historyBlocked);
        const QString file = Open_Config();
        // The file is well-formed XML, so only its size makes it unreadable: 70 * 1024 = 71680
        // filler bytes plus 19 for the tags, against a limit of 65536.
        const QByteArray large = "<Par_Gen>" + QByteArray(70 * 1024, 'x') + "</Par_Gen>";
        QVERIFY(Write_File(file, large));
        // A plain file with the folder's name stands in the way, so the history folder cannot be
        // created.
        if (historyBlocked) QVERIFY(Write_File(Path_Project + QStringLiteral("/history"), "x"));
        FParGen->show();
        QCOMPARE(Fx->Boxes.size(), 1); // cannot be read: defaults shown
        Fx->Answer_Yes = true;
        Click("Btn_OK");
        QCOMPARE(Fx->Boxes.at(1).Text, Lang(Text::ParGen_Replace_Unreadable).arg(file));
        if (historyBlocked) {
            // Read error, question, then the refusal. The user's Yes is not enough: without a copy
            // in the history the promise made in the question cannot be kept, so the replacement
            // must not happen.
            QCOMPARE(Fx->Boxes.size(), 3);
            QCOMPARE(Fx->Boxes.at(2).Kind, MsgBox::Kind::Error);
            const QString box = Fx->Boxes.at(2).Text;
            QVERIFY2(box.contains(file) && box.contains(QStringLiteral("nothing was replaced")),
                     qPrintable(box));
            // The dialog stays open so that the entered values are not lost and OK can be tried
            // again.
            QVERIFY(FParGen->isVisible());
            QCOMPARE(Read_All(file), large); // not replaced
            return;
        }
        QCOMPARE(Fx->Boxes.size(), 2);
        QVERIFY(!FParGen->isVisible());
        QCOMPARE(Stored(), ParGen_Defaults());
        const QList<TKept_File> kept = Kept_Files(Path_Project);
        QCOMPARE(kept.size(), 1);
        // The whole file is compared, because a copy made through the size-limited reader could be
        // cut short without any error being seen.
        QCOMPARE(Read_All(Path_Project + QStringLiteral("/history/") + kept.first().Name), large);
    }

    // One dialog object serves all configurations, so its controls still hold the previous one's
    // values when the next is opened. The test first fills it with Plant7 and then opens a broken
    // Plant1: a failed read that left the controls alone would show, and on OK save, Plant7's
    // device instance 1207 under Plant1.
    void unreadable_file_never_shows_another_configuration() {
        const QString plant7 = Open_Config(QStringLiteral("Plant7"));
        ParGen_Values values = ParGen_Defaults();
        values[PG_Device_Name] = QStringLiteral("plant7");
        values[PG_Dev_Instance] = QStringLiteral("1207");
        QVERIFY(Write_File(plant7, ParGen_Bytes(values)));
        FParGen->show();
        QCOMPARE(W(QStringLiteral("E_BACnet_Dev_Ide"))->text(), QStringLiteral("1207"));
        // Nothing was edited, so Cancel closes without a question and the box count is still zero
        // when Plant1 opens.
        Click("Btn_Cancel");
        QVERIFY(!FParGen->isVisible());

        const QString plant1 = Open_Config(QStringLiteral("Plant1"));
        QVERIFY(Write_File(plant1, "not xml at all <"));
        FParGen->show();
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes[0].Kind, MsgBox::Kind::Error);
        QCOMPARE(W(QStringLiteral("E_BACnet_Dev_Ide"))->text(), QStringLiteral("0"));
        QCOMPARE(W(QStringLiteral("E_BACnet_Name_Station"))->text(), QStringLiteral("devicename1"));
        QVERIFY(W<QLabel>(QStringLiteral("L_Not_Loaded"))->isVisible());
        Click("Btn_OK"); // answered Yes
        // The saved file is checked as well as the screen, since a duplicate name or instance
        // would do its harm on the network, not in the dialog.
        QCOMPARE(*Stored()[PG_Dev_Instance], QStringLiteral("0"));
        QCOMPARE(*Stored()[PG_Device_Name], QStringLiteral("devicename1"));

        // Plant7 opens as it was, unmarked.
        Open_Config(QStringLiteral("Plant7"));
        FParGen->show();
        QCOMPARE(W(QStringLiteral("E_BACnet_Dev_Ide"))->text(), QStringLiteral("1207"));
        QVERIFY(!W<QLabel>(QStringLiteral("L_Not_Loaded"))->isVisible());
    }

    // The real boxes, with exec() as the main window opens the dialog: the error box
    // comes first, and the dialog opens once it is answered.
    void unreadable_file_under_exec_with_real_boxes() {
        QVERIFY(Write_File(Open_Config(), "<Par_Gen>"));
        // With an empty answerer the real message boxes appear. They block in an event loop of
        // their own, so something has to answer them from within that loop.
        MsgBox::Set_Answerer({});
        QString errorText;
        bool dialogSeen = false;
        // The timer goes on firing inside the nested event loops of the box and of exec(), which
        // is where the code after the blocking call cannot run.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            // Whichever modal window is on top decides the step: the message box is read and
            // accepted, and only after that can the dialog itself be on top and be cancelled. Both
            // branches can be met more than once without harm.
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                errorText = box->text();
                box->accept();
            } else if (modal == FParGen) {
                dialogSeen = true;
                W<QAbstractButton>(QStringLiteral("Btn_Cancel"))->click();
            }
        });
        poll.start();
        // Blocks until the timer has pressed Cancel. If the dialog never became the active modal
        // window, the call would not come back.
        QCOMPARE(FParGen->exec(), int(QDialog::Rejected));
        poll.stop();
        QVERIFY(!errorText.isEmpty());
        QVERIFY(dialogSeen);
        QCOMPARE(W(QStringLiteral("E_IP4"))->text(), QStringLiteral("10")); // the default
    }

    // ---- Range checks behind OK ---------------------------------------------

    void range_checks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<int>("entry"); // -1: passes and is saved as typed

        // One check behind OK: the limits are inclusive, Entry is the number of the catalogue text
        // shown on refusal, and Gateway says whether the gateway box must be ticked for the check
        // to take place.
        struct Step {
            const char *Field;
            qint64 Min, Max;
            int Entry;
            bool Gateway;
        };
        // The rows stand in the order of the dialog's parameters. The device name has no row here
        // because it has no limits; the single rows further down show that it is saved whatever it
        // holds.
        const Step steps[] = {
            {"E_IP1", 0, 255, 92, false},
            {"E_IP2", 0, 255, 93, false},
            {"E_IP3", 0, 255, 94, false},
            {"E_IP4", 0, 255, 95, false},
            {"E_SM1", 0, 255, 96, false},
            {"E_SM2", 0, 255, 97, false},
            {"E_SM3", 0, 255, 98, false},
            {"E_SM4", 0, 255, 99, false},
            {"E_GAT1", 0, 255, 100, true},
            {"E_GAT2", 0, 255, 101, true},
            {"E_GAT3", 0, 255, 102, true},
            {"E_GAT4", 0, 255, 103, true},
            {"E_PORT", 0, 65535, 104, false},
            {"E_BACnet_Dev_Ide", 0, 4194302, 106, false},
            {"E_BACnet_Network", 1, 65534, 107, false},
            {"E_BACnet_Ser_ID", 0, 127, 108, false},
            {"E_BACnet_Ser_MaxMaster", 1, 127, 109, false},
            {"E_BACnet_Ser_MaxInfoFrames", 1, 100, 110, false},
            {"E_BACnet_Ser_Network", 1, 65534, 111, false},
        };
        // Six rows per field. For E_BACnet_Network these are 0 refused, 1 and 65534 saved, 65535
        // refused, and both an empty text and "abc" refused with the same message 107.
        for (const Step &s : steps) {
            const auto row = [&](const char *what, const QString &text, int entry) {
                QTest::addRow("%s %s", s.Field, what)
                    << QString::fromLatin1(s.Field) << text << s.Gateway << entry;
            };
            row("below", QString::number(s.Min - 1), s.Entry);
            row("min", QString::number(s.Min), -1);
            row("max", QString::number(s.Max), -1);
            row("above", QString::number(s.Max + 1), s.Entry);
            row("empty", QString(), s.Entry);
            row("letters", QStringLiteral("abc"), s.Entry);
        }
        const auto row = [](const char *name, const char *field, const QString &text, bool gateway,
                            int entry) {
            QTest::newRow(name) << QString::fromLatin1(field) << text << gateway << entry;
        };
        // 10000 lies inside the range but is excluded, so its two neighbours are tested as well to
        // show that only this one value is refused.
        row("port 10000", "E_PORT", QStringLiteral("10000"), false, 104);
        row("port 9999", "E_PORT", QStringLiteral("9999"), false, -1);
        row("port 10001", "E_PORT", QStringLiteral("10001"), false, -1);
        // 0x2710 is 2 * 4096 + 7 * 256 + 16 = 10000, so the exclusion has to compare the number
        // and not the typed text.
        row("port 0x2710 is 10000", "E_PORT", QStringLiteral("0x2710"), false, 104);
        // With the gateway box unticked its octets are not checked at all, yet they are saved as
        // typed. The three rows use texts that would all be refused with the box ticked.
        row("gateway off: 300 saved", "E_GAT1", QStringLiteral("300"), false, -1);
        row("gateway off: letters saved", "E_GAT4", QStringLiteral("x.y"), false, -1);
        row("gateway off: empty saved", "E_GAT2", QStringLiteral(""), false, -1);
        // The number rule skips blanks in front but not behind. What passes is saved with its
        // blank, not tidied up.
        row("leading blank passes", "E_IP3", QStringLiteral(" 12"), false, -1);
        row("trailing blank fails", "E_IP3", QStringLiteral("12 "), false, 94);
        row("leading zeros kept", "E_SM4", QStringLiteral("000"), false, -1);
        row("decimal point fails", "E_BACnet_Ser_ID", QStringLiteral("1.5"), false, 108);
        // $7F is hexadecimal for 127, the upper limit itself, so a wrong conversion would easily
        // push it out of range.
        row("hexadecimal passes", "E_BACnet_Ser_MaxMaster", QStringLiteral("$7F"), false, -1);
        // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0, a valid
        // instance, so the conversion must notice the overflow instead of wrapping.
        row("beyond 32 bits fails", "E_BACnet_Dev_Ide", QStringLiteral("4294967296"), false, 106);
        row("plus sign passes", "E_BACnet_Network", QStringLiteral("+5"), false, -1);
        row("name: empty saved", "E_BACnet_Name_Station", QStringLiteral(""), false, -1);
        row("name: blanks and punctuation saved", "E_BACnet_Name_Station",
            QStringLiteral("Plant 1/B."), false, -1);
    }
    void range_checks() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, gateway);
        QFETCH(int, entry);
        Open_Config();
        FParGen->show();
        // Set explicitly in every row, because the same text in a gateway octet passes or fails
        // depending on this box.
        Gateway()->setChecked(gateway);
        W(field)->setText(text);

        Click("Btn_OK");
        // On success there is no box, the dialog ends as accepted and the file holds the text
        // exactly as typed: "000" stays "000" and "$7F" is not rewritten as 127.
        if (entry < 0) {
            QVERIFY2(Fx->Boxes.isEmpty(), qPrintable(Fx->Last_Box_Text()));
            QVERIFY(!FParGen->isVisible());
            QCOMPARE(FParGen->result(), int(QDialog::Accepted));
            QCOMPARE(*Stored()[Index_Of_Field(field)], text);
        } else {
            // On refusal there is one error box and nothing else happens: no file appears, and the
            // faulty text remains in its field to be corrected.
            QCOMPARE(Fx->Boxes.size(), 1);
            QCOMPARE(Fx->Boxes[0].Kind, MsgBox::Kind::Error);
            QCOMPARE(Fx->Boxes[0].Text, Lang(Text(entry)));
            QVERIFY(FParGen->isVisible());
            QVERIFY(!QFile::exists(File_ParGen));
            QCOMPARE(W(field)->text(), text);
            QCOMPARE(Gateway()->isChecked(), gateway);
        }
    }

    // The other tests compare a box with the catalogue and would accept any wording found there;
    // here the English sentences themselves are fixed.
    void messages_are_the_english_texts() {
        Open_Config();
        FParGen->show();
        W(QStringLiteral("E_PORT"))->setText(QStringLiteral("10000"));
        Click("Btn_OK");
        QCOMPARE(Fx->Last_Box_Text(),
                 QStringLiteral("Error BACnet/IP!! PORT must be between 0 and 65535 and "
                                "different from 10000"));
        // The port has to be put right first, since OK stops at the first fault and would never
        // get as far as Max Info Frames.
        W(QStringLiteral("E_PORT"))->setText(QStringLiteral("1"));
        W(QStringLiteral("E_BACnet_Ser_MaxInfoFrames"))->setText(QStringLiteral("101"));
        Click("Btn_OK");
        QCOMPARE(Fx->Last_Box_Text(),
                 QStringLiteral("Error BACnet MS/TP!! Max Info Frames must be between 1 and 100"));
    }

    void several_faults_are_reported_one_at_a_time_in_order() {
        Open_Config();
        FParGen->show();
        Gateway()->setChecked(true);
        // Listed in the order the checks run. The gateway box is ticked above because E_GAT3 would
        // otherwise not be checked.
        const QList<std::pair<const char *, int>> faults = {{"E_IP2", 93},
                                                            {"E_SM1", 96},
                                                            {"E_GAT3", 102},
                                                            {"E_PORT", 104},
                                                            {"E_BACnet_Network", 107},
                                                            {"E_BACnet_Ser_Network", 111}};
        // Entered in reverse so that the order comes from the checks, not the typing.
        for (auto it = faults.rbegin(); it != faults.rend(); ++it)
            W(QLatin1String(it->first))->setText(QStringLiteral("70000"));
        // 70000 is too large for any of the six fields; these two are then given other faults, the
        // excluded port and an empty text, so the order does not depend on the kind of fault.
        W(QStringLiteral("E_PORT"))->setText(QStringLiteral("10000"));
        W(QStringLiteral("E_BACnet_Network"))->setText(QString());

        // Each round presses OK, expects one new box for the first remaining fault and repairs
        // only that field. The value 2 is valid in all six, so the next press reaches the next
        // fault.
        for (const auto &[field, entry] : faults) {
            const qsizetype before = Fx->Boxes.size();
            Click("Btn_OK");
            QCOMPARE(Fx->Boxes.size(), before + 1);
            QCOMPARE(Fx->Last_Box_Text(), Lang(Text(entry)));
            QVERIFY(FParGen->isVisible());
            W(QLatin1String(field))->setText(QStringLiteral("2"));
        }
        // With the sixth fault repaired, one more OK adds no box and closes the dialog.
        const qsizetype before = Fx->Boxes.size();
        Click("Btn_OK");
        QCOMPARE(Fx->Boxes.size(), before);
        QVERIFY(!FParGen->isVisible());
    }

    // ---- Saving -------------------------------------------------------------

    void ok_writes_exactly_the_23_values_and_they_come_back() {
        // The old file has an unknown element and a comment after the root. Neither may survive:
        // OK writes a new file and does not edit the old one.
        const QString file = Open_Config();
        QVERIFY(Write_File(file,
                           "<Par_Gen><Extra>1</Extra><BACnet_IP_IP1>9</BACnet_IP_IP1></Par_Gen>"
                           "<!--hand-made-->"));
        FParGen->show();
        // Seventeen texts for the indices 0 to 16, in the order of the parameters. The ninth, at
        // index 8, belongs to the gateway flag, which has no field; it goes only into the expected
        // values and the box is ticked separately. "0047" makes sure leading zeros are kept.
        const QStringList texts = {
            QStringLiteral("10"),      QStringLiteral("20"),   QStringLiteral("30"),
            QStringLiteral("40"),      QStringLiteral("255"),  QStringLiteral("254"),
            QStringLiteral("253"),     QStringLiteral("0"),    QStringLiteral("1"),
            QStringLiteral("1"),       QStringLiteral("2"),    QStringLiteral("3"),
            QStringLiteral("4"),       QStringLiteral("0047"), QStringLiteral("plc7 north"),
            QStringLiteral("4194302"), QStringLiteral("65534")};
        ParGen_Values expected{};
        int t = 0;
        for (int i = 0; i <= PG_IP_Network; ++i) {
            expected[i] = texts[t++];
            if (*Field_Of[i]) W(QLatin1String(Field_Of[i]))->setText(*expected[i]);
        }
        Gateway()->setChecked(true);
        Baud()->setCurrentIndex(3);
        Parity()->setCurrentIndex(2);
        // The lists are stored by position, so 57600 is expected as "3" and EVEN as "2".
        expected[PG_MSTP_Baud] = QStringLiteral("3");
        expected[PG_MSTP_Par] = QStringLiteral("2");
        const QStringList serial = {QStringLiteral("127"), QStringLiteral("127"),
                                    QStringLiteral("100"), QStringLiteral("2")};
        // The serial fields follow one another from PG_MSTP_MAC on, so subtracting that index
        // gives the place in the short list: MAC address, Max Master, Max Info Frames, network.
        for (int i = PG_MSTP_MAC; i <= PG_MSTP_Network; ++i) {
            expected[i] = serial[i - PG_MSTP_MAC];
            W(QLatin1String(Field_Of[i]))->setText(*expected[i]);
        }

        Click("Btn_OK");
        QVERIFY(Fx->Boxes.isEmpty());
        QVERIFY(!FParGen->isVisible());
        QCOMPARE(FParGen->result(), int(QDialog::Accepted));
        // Comparing the bytes covers order, layout and the absence of anything extra, which
        // reading the values back would not show.
        QCOMPARE(Read_All(file), ParGen_Bytes(expected));

        // The next opening shows the saved values and starts unchanged.
        FParGen->show();
        // The second half of the round trip: the values come from the new file through the normal
        // opening, not from what was left in the controls.
        for (int i = 0; i < ParGen_Count; ++i)
            if (*Field_Of[i]) QCOMPARE(W(QLatin1String(Field_Of[i]))->text(), *expected[i]);
        QVERIFY(Gateway()->isChecked());
        QCOMPARE(Baud()->currentIndex(), 3);
        QCOMPARE(Parity()->currentIndex(), 2);
        QVERIFY(!FParGen->Is_Change);
    }

    void ok_without_edits_saves_the_defaults() {
        const QString file = Open_Config();
        FParGen->show();
        Click("Btn_OK");
        // OK writes the file even when nothing was changed; a new configuration gets its settings
        // file this way.
        QCOMPARE(Read_All(file), ParGen_Bytes(ParGen_Defaults()));
    }

    void write_failure_keeps_the_dialog_open_data() {
        QTest::addColumn<bool>("removeFolder"); // else ParGen.xml stands as a folder
        QTest::newRow("ParGen.xml is a folder") << false;
        QTest::newRow("configuration folder removed") << true;
    }
    void write_failure_keeps_the_dialog_open() {
        QFETCH(bool, removeFolder);
        const QString file = Open_Config();
        FParGen->show();
        // The edits are made before the obstacle is set up, so that the test can see whether they
        // outlive the failed write.
        W(QStringLiteral("E_PORT"))->setText(QStringLiteral("1234"));
        Baud()->setCurrentIndex(4);
        if (removeFolder)
            QVERIFY(QDir(Path_Project).removeRecursively());
        else
            QVERIFY(QDir().mkpath(file));

        Click("Btn_OK");
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes[0].Kind, MsgBox::Kind::Error);
        QVERIFY(!Fx->Boxes[0].Text.isEmpty());
        // The box must not be one of the catalogue's fixed texts; it has to carry the reason the
        // system gave.
        QVERIFY(!Lang_Strings.contains(Fx->Boxes[0].Text)); // the system's description
        // The message names the file, as "Cannot write <path>: <description>".
        const QString why = removeFolder ? QString::fromLocal8Bit(std::strerror(ENOENT))
                                         : QString::fromLocal8Bit(std::strerror(EISDIR));
        // A folder standing at the file's name gives EISDIR, a vanished configuration folder gives
        // ENOENT. The texts come from strerror, so the test does not depend on the system's
        // wording.
        QCOMPARE(Fx->Boxes[0].Text, QStringLiteral("Cannot write %1: %2").arg(file, why));
        QVERIFY(FParGen->isVisible());
        QCOMPARE(W(QStringLiteral("E_PORT"))->text(), QStringLiteral("1234"));
        QCOMPARE(Baud()->currentIndex(), 4);
        // The change mark may be cleared only after a successful write. Were it cleared here,
        // Cancel would drop the edits without asking.
        QVERIFY(FParGen->Is_Change);
        // The failed attempt must leave the disk alone: the folder in the file's place is still
        // there, or nothing was created where the configuration folder was.
        QCOMPARE(QFileInfo(file).isDir(), !removeFolder);

        // Once the obstacle is gone the same OK saves.
        if (removeFolder)
            QVERIFY(QDir().mkpath(Path_Project));
        else
            QVERIFY(QDir(file).removeRecursively());
        Click("Btn_OK");
        // Still only the box from the first attempt, so the retry went through silently, and the
        // edits saved are those entered before the failure.
        QCOMPARE(Fx->Boxes.size(), 1);
        QVERIFY(!FParGen->isVisible());
        QCOMPARE(*Stored()[PG_Port], QStringLiteral("1234"));
        QCOMPARE(*Stored()[PG_MSTP_Baud], QStringLiteral("4"));
    }

    // A file system that refuses the write: the box names the file once, with the
    // system's reason, in the language in use.
    void read_only_file_system_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("Deutsch") << "Deutsch";
        QTest::newRow("Francais") << "Francais";
    }
    void read_only_file_system() {
        QFETCH(QString, language);
        const QString file = Open_Config();
        // The file is written while the folder can still be written to; TRead_Only_Folder takes
        // that away below.
        QVERIFY(Write_File(file, ParGen_Bytes(ParGen_Defaults())));
        QVERIFY(Use_Shipped_Language(language));
        TRead_Only_Folder readOnly(Path_Project);
        // Where the read-only state cannot be set up, the test is skipped; going on would save
        // normally and fail for the wrong reason.
        if (!readOnly.Ready) QSKIP("needs a mount namespace of its own (tests/support/netns.sh)");
        FParGen->show();
        W(QStringLiteral("E_PORT"))->setText(QStringLiteral("1234"));
        Click("Btn_OK");
        // The history, on the same file system, cannot keep the old file either;
        // that is the same fault, so one box says it: the settings file could not
        // be written (no second box claiming nothing else is affected).
        QCOMPARE(Fx->Boxes.size(), 1);
        const QString text = Fx->Boxes.last().Text;
        QCOMPARE(
            text,
            Lang(Text::File_Cannot_Write).arg(file, QString::fromLocal8Bit(std::strerror(EROFS))));
        QCOMPARE(text.count(file), 1);
        // The comparison with the catalogue would also pass with an entry left in English, so for
        // the other languages the English opening words are ruled out.
        if (language != QLatin1String("English"))
            QVERIFY2(!text.startsWith(QStringLiteral("Cannot write")), qPrintable(text));
        QVERIFY(FParGen->isVisible());
        QCOMPARE(W(QStringLiteral("E_PORT"))->text(), QStringLiteral("1234"));
    }

    // Beside the device name, a hint says what the image will hold when that is
    // not the name as it stands: cut to 15 characters (a blank at the end shown
    // inside the quotes), or characters outside Latin-1 turned into others.
    void name_hint_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("held");  // "" no hint
        QTest::addColumn<QString>("shown"); // how the hint writes it
        QTest::newRow("fits") << "devicename1"
                              << ""
                              << "";
        // The longest name that is kept as it stands, so no hint appears.
        QTest::newRow("15 characters") << "abcdefghijklmno"
                                       << ""
                                       << "";
        // Sixteen characters; the cut after fifteen removes the "2" and leaves a blank at the end,
        // which is easy to overlook on the screen.
        QTest::newRow("cut before a blank") << "plant-1 router 2"
                                            << "plant-1 router "
                                            << "plant-1 router ";
        // Only the low byte of a character is kept: U+5DE5 becomes E5 and U+5834 becomes 34, the
        // digit 4. The name does not get shorter, it gets different characters.
        QTest::newRow("outside Latin-1")
            << QStringLiteral("k\u00fcche\u5de5\u5834") << QStringLiteral("k\u00fcche\u00e54")
            << QStringLiteral("k\u00fcche\u00e54");
        // The snowman keeps its low byte, a control character no font draws: written out.
        QTest::newRow("a control character held") << QStringLiteral("l\u00fcftung\u2603s\u00fcd")
                                                  << QStringLiteral("l\u00fcftung\u0003s\u00fcd")
                                                  << QStringLiteral("l\u00fcftung\\u0003s\u00fcd");
        // U+00E9 is below 0x100 and fits into one byte unchanged, so there is nothing to announce.
        QTest::newRow("Latin-1 kept") << QStringLiteral("caf\u00e9") << ""
                                      << "";
    }
    void name_hint() {
        QFETCH(QString, name);
        QFETCH(QString, held);
        QFETCH(QString, shown);
        Open_Config();
        FParGen->show();
        QVERIFY(QTest::qWaitForWindowExposed(FParGen));
        W(QStringLiteral("E_BACnet_Name_Station"))->setText(name);
        auto *hint = W<QLabel>(QStringLiteral("L_Name_Hint"));
        // An empty expected value means that the name is held as it stands, and then the label
        // must be hidden and not merely empty.
        QCOMPARE(hint->isVisible(), !held.isEmpty());
        if (held.isEmpty()) return;
        const QString text = Lang(Text::Name_Hint).arg(shown);
        QTextDocument tip;
        // The tool tip may be rich text, so it is turned into plain text before comparing; markup
        // and escaped characters then make no difference.
        tip.setHtml(hint->toolTip());
        QCOMPARE(tip.toPlainText(), text);
        QCOMPARE(hint->text(), text); // whole, in English
        // Beside the field, which keeps its place, inside the group and above the
        // next row.
        auto *field = W(QStringLiteral("E_BACnet_Name_Station"));
        QCOMPARE(field->pos(), QPoint(16, 242));
        QCOMPARE(W<QLabel>(QStringLiteral("L_BACnet_Dev_Name"))->pos(), QPoint(16, 223));
        // The hint has to squeeze in between the field and the group's right edge, and between
        // this row and the next, without moving its neighbours.
        QVERIFY(hint->x() > field->geometry().right());
        QVERIFY(hint->geometry().right() < hint->parentWidget()->width());
        QVERIFY(hint->geometry().bottom() < W(QStringLiteral("E_BACnet_Dev_Ide"))->y());
        // The image built from it holds exactly that.
        ParGen_Values values{};
        values[PG_Device_Name] = name;
        TBin_Record record;
        // Builds the record the way an image does and reads the name back, so the hint is held to
        // what is really stored. The comparison uses the raw value, with the control character
        // itself, where the hint shows it written out.
        Init_Record(record);
        Load_Record_Values(record, values);
        QCOMPARE(Record_Device_Name(record), held);
        // Pictures are saved only when the variable names a folder. The German one comes first,
        // and the language is set back afterwards so that the second picture is in English.
        if (qEnvironmentVariableIsSet("RK_DIALOG_SHOTS")) {
            QVERIFY(Use_Shipped_Language(QStringLiteral("Deutsch")));
            FParGen->grab().save(qEnvironmentVariable("RK_DIALOG_SHOTS") +
                                 QStringLiteral("/name-hint-de-%1.png")
                                     .arg(QString::fromUtf8(QTest::currentDataTag())));
            QVERIFY(Use_Shipped_Language(QStringLiteral("English")));
        }
        if (qEnvironmentVariableIsSet("RK_DIALOG_SHOTS"))
            FParGen->grab().save(qEnvironmentVariable("RK_DIALOG_SHOTS") +
                                 QStringLiteral("/name-hint-%1.png")
                                     .arg(QString::fromUtf8(QTest::currentDataTag())));
    }

    // When the dialog opens, the focus is in the first octet with its text
    // selected, so typing an address replaces it.
    void typing_replaces_on_opening() {
        Open_Config();
        FParGen->show();
        FParGen->activateWindow();
        // Keyboard focus exists only in an active window, so nothing about focus can be checked
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(FParGen));
        QLineEdit *first = W(QStringLiteral("E_IP1"));
        // Activation and the selection that follows it may arrive a little later, hence the
        // retrying comparison.
        QTRY_COMPARE(first->selectedText(), first->text());
        QCOMPARE(QApplication::focusWidget(), first);
        // Each key goes to the widget that has the focus at that moment and not always to the
        // first field. The three dots move the focus on, so the address spreads over the four
        // octets as 10, 213, 0 and 2.
        for (const char c : QByteArray("10.213.0.2"))
            QTest::keyClick(QApplication::focusWidget(), c);
        QCOMPARE(first->text(), QStringLiteral("10"));
        QCOMPARE(W(QStringLiteral("E_IP2"))->text(), QStringLiteral("213"));
        QCOMPARE(W(QStringLiteral("E_IP4"))->text(), QStringLiteral("2"));
    }

    // After a range-check message the focus stays where it was: the message
    // names the field, which is neither focused nor marked, and a collapsed
    // group is not expanded.
    void focus_after_a_range_check_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("collapse"); // a collapse button pressed first; "" none
        QTest::newRow("first octet") << "E_IP1"
                                     << "300"
                                     << "";
        QTest::newRow("port") << "E_PORT"
                              << "10000"
                              << "";
        QTest::newRow("MS/TP Max Master") << "E_BACnet_Ser_MaxMaster"
                                          << "0"
                                          << "";
        QTest::newRow("in a collapsed group") << "E_BACnet_Network"
                                              << "0"
                                              << "Btn_BACnet_IP_Collapse";
        QTest::newRow("collapsed MS/TP group") << "E_BACnet_Ser_Network"
                                               << "x"
                                               << "Btn_BACnet_Ser_Collapse";
    }
    void focus_after_a_range_check() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, collapse);
        Open_Config();
        FParGen->show();
        FParGen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FParGen));
        W(field)->setText(text);
        // The group is collapsed after the text has been entered, so the faulty field is already
        // hidden when OK checks it. Hidden fields are checked like visible ones.
        if (!collapse.isEmpty()) Click(qPrintable(collapse));
        // Taken after collapsing, so that the comparison below would notice a group that opened
        // again.
        const int height = FParGen->height();
        // A real mouse click is needed here because click() would leave the focus in a field, and
        // the test could not tell that from a focus moved by the check.
        Btn_OK_Focused_Click();
        QCOMPARE(Fx->Boxes.size(), 1);
        // No field receives the focus and nothing is marked (the click left it on
        // OK); a collapsed group stays collapsed.
        QCOMPARE(QApplication::focusWidget(), W<QWidget>(QStringLiteral("Btn_OK")));
        QVERIFY(QApplication::focusWidget() != W(field));
        QCOMPARE(W(field)->selectedText(), QString());
        QCOMPARE(W(field)->text(), text);
        QCOMPARE(FParGen->height(), height);
        if (!collapse.isEmpty()) QVERIFY(!W<QWidget>(collapse)->isVisible()); // still collapsed
    }

    // Every control that takes the keyboard shows that it has it, the 11-pixel
    // collapse buttons included.
    void every_focusable_control_shows_focus() {
        Open_Config();
        FParGen->show();
        FParGen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FParGen));
        // Tab goes round them all, the 11-pixel collapse buttons included; each
        // shows that it has the keyboard.
        for (const QString &name :
             {QStringLiteral("Btn_BACnet_IP_Collapse"), QStringLiteral("Btn_BACnet_Ser_Collapse")})
            QVERIFY(W<TLbButton>(name)->isVisible() &&
                    (W<TLbButton>(name)->focusPolicy() & Qt::TabFocus));
        // The walk starts at the first octet. The collapse buttons are confirmed to be visible and
        // reachable with Tab beforehand, because the walk would otherwise pass them by without a
        // complaint.
        const QStringList faults = Controls_Hiding_Focus(FParGen, W(QStringLiteral("E_IP1")));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // ---- Leaving without saving ---------------------------------------------

    void leaving_without_saving_data() {
        QTest::addColumn<int>("edit");  // 0 none, 1 text, 2 text restored, 3 list, 4 check box
        QTest::addColumn<int>("leave"); // 0 Cancel, 1 close box, 2 Escape
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancel, nothing edited") << 0 << 0 << false << false << true;
        // Ticking the gateway box does not count as an edit for the question: Cancel closes at
        // once and the tick is lost.
        QTest::newRow("cancel, gateway ticked") << 4 << 0 << false << false << true;
        QTest::newRow("cancel, edited, Yes") << 1 << 0 << true << true << true;
        QTest::newRow("cancel, edited, No") << 1 << 0 << false << true << false;
        // The question depends on whether something was edited, not on whether the values differ
        // now. Typing 77 and then 192 again still asks.
        QTest::newRow("cancel, edit restored, No") << 2 << 0 << false << true << false;
        QTest::newRow("cancel, list changed, No") << 3 << 0 << false << true << false;
        // The close box (and Alt+F4) closes the same way, but without asking.
        QTest::newRow("close box, nothing edited") << 0 << 1 << false << false << true;
        QTest::newRow("close box, edited") << 1 << 1 << false << false << true;
        QTest::newRow("close box, list changed") << 3 << 1 << false << false << true;
        // Escape does what Cancel does.
        QTest::newRow("Escape, nothing edited") << 0 << 2 << false << false << true;
        QTest::newRow("Escape, edited, Yes") << 1 << 2 << true << true << true;
        QTest::newRow("Escape, edited, No") << 1 << 2 << false << true << false;
        QTest::newRow("Escape, list changed, No") << 3 << 2 << false << true << false;
    }
    void leaving_without_saving() {
        QFETCH(int, edit);
        QFETCH(int, leave);
        QFETCH(bool, answerYes);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        const QString file = Open_Config();
        // Set in all rows, although it matters only in those where a question is expected.
        Fx->Answer_Yes = answerYes;
        FParGen->show();
        QLineEdit *ip = W(QStringLiteral("E_IP1"));
        switch (edit) {
        case 1:
            ip->setText(QStringLiteral("77"));
            break;
        case 2:
            ip->setText(QStringLiteral("77"));
            ip->setText(QStringLiteral("192"));
            break;
        case 3:
            Baud()->setCurrentIndex(2);
            break;
        case 4:
            Gateway()->setChecked(true);
            break;
        }
        const QString shown = ip->text();
        switch (leave) {
        case 0:
            Click("Btn_Cancel");
            break;
        case 1:
            // Goes through the window handle, the way a close request from the title bar arrives,
            // and so passes the dialog's close handling instead of a button.
            FParGen->windowHandle()->close(); // as the window system asks
            break;
        case 2:
            // The key is sent to an edit field, not to the dialog, since that is where the focus
            // is while typing; the field must let it through.
            QTest::keyClick(ip, Qt::Key_Escape);
            break;
        }
        // The count is checked in the rows without a question too, so an unexpected box would fail
        // there.
        QCOMPARE(Fx->Boxes.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(Fx->Boxes[0].Kind, MsgBox::Kind::Question);
            QCOMPARE(Fx->Boxes[0].Text, Lang(Text::Exit_Without_Saving));
        }
        QCOMPARE(FParGen->isVisible(), !closed);
        if (closed)
            QCOMPARE(FParGen->result(), int(QDialog::Rejected));
        else
            QCOMPARE(ip->text(), shown);
        // None of the ways out, confirmed or refused, may create the settings file.
        QVERIFY(!QFile::exists(file));
    }

    void exec_ends_with_the_modal_result_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "Btn_OK" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "Btn_Cancel" << int(QDialog::Rejected);
    }
    void exec_ends_with_the_modal_result() {
        QFETCH(QString, button);
        QFETCH(int, result);
        Open_Config();
        // Must be set up before exec(), which does not return until the dialog is closed. The
        // callback presses the named button once the dialog is up.
        TModal_Guard guard(
            [button](QWidget *dialog) { dialog->findChild<QAbstractButton *>(button)->click(); });
        QCOMPARE(FParGen->exec(), result);
        // The result and the file must agree: a file exists after Accepted and none after
        // Rejected.
        QCOMPARE(QFile::exists(File_ParGen), result == QDialog::Accepted);
    }

    // ---- Collapse and expand ------------------------------------------------

    void collapse_and_expand_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("ipOpen");
        QTest::addColumn<bool>("serialOpen");
        QTest::addColumn<int>("serialTop");
        QTest::addColumn<int>("buttonTop");
        QTest::addColumn<int>("height");
        // The reference state for the figures below: serial group at 420, buttons at 652, window
        // height 693.
        QTest::newRow("both expanded") << QStringList() << true << true << 420 << 652 << 693;
        // A collapsed group is 26 px high, so this one gives up 344 - 26 = 318 px. Everything
        // below moves up by that much: 420 becomes 102, 652 becomes 334 and 693 becomes 375.
        QTest::newRow("BACnet/IP collapsed")
            << QStringList{QStringLiteral("Btn_BACnet_IP_Collapse")} << false << true << 102 << 334
            << 375;
        // The serial group gives up 219 - 26 = 193 px. It stays at 420 itself; only the buttons
        // move, to 459, and the height falls to 500.
        QTest::newRow("MS/TP collapsed") << QStringList{QStringLiteral("Btn_BACnet_Ser_Collapse")}
                                         << true << false << 420 << 459 << 500;
        // Both amounts add up to 511 px: the buttons go from 652 to 141 and the window from 693 to
        // 182.
        QTest::newRow("both collapsed") << QStringList{QStringLiteral("Btn_BACnet_Ser_Collapse"),
                                                       QStringLiteral("Btn_BACnet_IP_Collapse")}
                                        << false << false << 102 << 141 << 182;
        // Expanding has to give back exactly what collapsing took; a difference of one pixel would
        // remain and grow with further clicks.
        QTest::newRow("both collapsed and expanded again")
            << QStringList{QStringLiteral("Btn_BACnet_IP_Collapse"),
                           QStringLiteral("Btn_BACnet_Ser_Collapse"),
                           QStringLiteral("Btn_BACnet_IP_Expande"),
                           QStringLiteral("Btn_BACnet_Ser_Expande")}
            << true << true << 420 << 652 << 693;
    }
    void collapse_and_expand() {
        QFETCH(QStringList, clicks);
        QFETCH(bool, ipOpen);
        QFETCH(bool, serialOpen);
        QFETCH(int, serialTop);
        QFETCH(int, buttonTop);
        QFETCH(int, height);
        Open_Config();
        FParGen->show();
        // These edits serve to show that hiding the controls leaves their contents alone.
        W(QStringLiteral("E_IP1"))->setText(QStringLiteral("77"));
        Baud()->setCurrentIndex(2);
        for (const QString &b : clicks)
            W<QAbstractButton>(b)->click();

        // Used twice, before and after reopening. It compares the contents of a group as well as
        // its height, because a group that merely shrank would leave controls that Tab could still
        // reach.
        const auto check = [&] {
            auto *ip = W<QGroupBox>(QStringLiteral("GB_BACnet_IP"));
            auto *ser = W<QGroupBox>(QStringLiteral("GB_BACnet_Serial"));
            QCOMPARE(ip->geometry(), QRect(8, 70, 296, ipOpen ? 344 : 26));
            QCOMPARE(ser->geometry(), QRect(8, serialTop, 296, serialOpen ? 219 : 26));
            QCOMPARE(W<QWidget>(QStringLiteral("Btn_OK"))->y(), buttonTop);
            QCOMPARE(W<QWidget>(QStringLiteral("Btn_Cancel"))->y(), buttonTop);
            QCOMPARE(FParGen->size(), QSize(312, height));
            QCOMPARE(W<QWidget>(QStringLiteral("L_BACnet_IP"))->isVisible(), ipOpen);
            QCOMPARE(W<QWidget>(QStringLiteral("L_BACnetSer_Baud"))->isVisible(), serialOpen);
            QCOMPARE(Baud()->isVisible(), serialOpen);
            QCOMPARE(W<QWidget>(QStringLiteral("Btn_BACnet_IP_Collapse"))->isVisible(), ipOpen);
            QCOMPARE(W<QWidget>(QStringLiteral("Btn_BACnet_IP_Expande"))->isVisible(), !ipOpen);
            QCOMPARE(W<QWidget>(QStringLiteral("Btn_BACnet_Ser_Collapse"))->isVisible(),
                     serialOpen);
            QCOMPARE(W<QWidget>(QStringLiteral("Btn_BACnet_Ser_Expande"))->isVisible(),
                     !serialOpen);
        };
        check();
        // A failing QCOMPARE in a lambda returns only from the lambda, so the test has to stop
        // itself here. After the last call there is nothing left to stop.
        if (QTest::currentTestFailed()) return;
        // Collapsing changes no value.
        QCOMPARE(W(QStringLiteral("E_IP1"))->text(), QStringLiteral("77"));
        QCOMPARE(Baud()->currentIndex(), 2);

        // The states hold at the next opening.
        FParGen->close();
        // Opening reloads the values from the file but must not reset which groups are collapsed.
        FParGen->show();
        check();
    }

    // ---- Keys ---------------------------------------------------------------

    void dot_key_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<char>("key");
        QTest::addColumn<bool>("nextDisabled");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("text"); // the field's text after the key (was "1")
        QTest::newRow("E_IP1 -> E_IP2") << "E_IP1" << '.' << false << "E_IP2"
                                        << "1";
        // The chain runs on from one address to the next: after the last octet of the address
        // comes the first of the subnet mask.
        QTest::newRow("E_IP4 -> E_SM1") << "E_IP4" << '.' << false << "E_SM1"
                                        << "1";
        // The gateway box is unticked by default, yet its first octet takes the focus, so the
        // gateway fields stay enabled without the tick.
        QTest::newRow("E_SM4 -> E_GAT1") << "E_SM4" << '.' << false << "E_GAT1"
                                         << "1";
        QTest::newRow("E_GAT3 -> E_GAT4") << "E_GAT3" << '.' << false << "E_GAT4"
                                          << "1";
        // The end of the chain. The dot moves nothing, but it is still swallowed and does not
        // appear in the text.
        QTest::newRow("E_GAT4 stays") << "E_GAT4" << '.' << false << "E_GAT4"
                                      << "1";
        // A disabled next field is not skipped in favour of the one after it: the focus stays
        // where it is, and the dot is dropped all the same.
        QTest::newRow("next disabled") << "E_SM2" << '.' << true << "E_SM2"
                                       << "1";
        QTest::newRow("letters pass") << "E_IP2" << 'a' << false << "E_IP2"
                                      << "1a";
        // Only the dot is special; a comma is typed like any other character and will be refused
        // later by the range check.
        QTest::newRow("comma passes") << "E_IP2" << ',' << false << "E_IP2"
                                      << "1,";
        // Outside the twelve octets the dot is an ordinary character and ends up in the text.
        QTest::newRow("not in the chain") << "E_PORT" << '.' << false << "E_PORT"
                                          << "1.";
        QTest::newRow("serial field") << "E_BACnet_Ser_ID" << '.' << false << "E_BACnet_Ser_ID"
                                      << "1.";
    }
    void dot_key() {
        QFETCH(QString, field);
        QFETCH(char, key);
        QFETCH(bool, nextDisabled);
        QFETCH(QString, focus);
        QFETCH(QString, text);
        Open_Config();
        FParGen->show();
        FParGen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FParGen));
        QLineEdit *from = W(field);
        // E_SM3 is the field after E_SM2, the only field used with this flag. A new row for
        // another field would have to disable that field's own successor.
        if (nextDisabled) W(QStringLiteral("E_SM3"))->setEnabled(false);
        from->setText(QStringLiteral("1"));
        // setText() comes before the focus, so the cursor stands behind the "1" and a typed
        // character is appended: "1a" and not "a1".
        from->setFocus();
        QCOMPARE(QApplication::focusWidget(), from);
        QTest::keyClick(from, key);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(from->text(), text);
        if (focus != field) // the next field is ready to be typed over
            QCOMPARE(W(focus)->selectedText(), W(focus)->text());
    }

    void device_name_typing_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("capitals become lower case") << "" << false << "AbC1-X"
                                                    << "abc1-x";
        // The sixteenth and later characters are dropped one by one; what was typed before them
        // stays.
        QTest::newRow("stops at 15") << "" << false << "abcdefghijklmnopqrst"
                                     << "abcdefghijklmno";
        // The stored name has 11 characters, so four more fit: "ABCD" goes in as "abcd" and "EF"
        // is refused.
        QTest::newRow("fills up to 15") << "devicename1" << false << "ABCDEF"
                                        << "devicename1abcd";
        // The stored name has 21 characters. The limit of fifteen stops additions but does not cut
        // what is already there, so opening such a file loses nothing.
        QTest::newRow("long stored name shown as stored, takes nothing more")
            << "Building-North-Floor2" << false << "x"
            << "Building-North-Floor2";
        // Two backspaces take 21 characters down to 19. That is still over the limit, and still
        // allowed, because the text only gets shorter.
        QTest::newRow("long stored name can be shortened")
            << "Building-North-Floor2" << false << "\b\b"
            << "Building-North-Floo";
        // The whole text is selected and replaced by the first key, so the limit applies to the
        // new text alone.
        QTest::newRow("long stored name typed over") << "Building-North-Floor2" << true << "NEW"
                                                     << "new";
        // Only what is typed is turned into lower case; the stored capitals beside it are left
        // alone.
        QTest::newRow("capitals stored stay") << "PLANT" << false << "B"
                                              << "PLANTb";
    }
    void device_name_typing() {
        QFETCH(QString, stored);
        QFETCH(bool, selectAll);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        ParGen_Values v = ParGen_Defaults();
        v[PG_Device_Name] = stored;
        QString error;
        QVERIFY(Write_ParGen(Open_Config(), v, &error));
        FParGen->show();
        QLineEdit *name = W(QStringLiteral("E_BACnet_Name_Station"));
        QCOMPARE(name->text(), stored);
        name->setFocus();
        // Puts the cursor at the end without a selection, so that typing appends. Text left
        // selected would be replaced by the first key.
        name->end(false);
        if (selectAll) name->selectAll();
        QTest::keyClicks(name, typed);
        QCOMPARE(name->text(), expected);
        // A key that the field refuses must not mark the dialog as changed, so the mark has to
        // follow the text and not the key press.
        QCOMPARE(FParGen->Is_Change, expected != stored);
        Click("Btn_OK");
        // What is shown is also what OK saves, even a name longer than fifteen characters.
        QCOMPARE(*Stored()[PG_Device_Name], expected);
    }

    // Text that arrives other than by single key presses follows the same rule.
    void device_name_other_input_data() {
        QTest::addColumn<bool>("paste"); // else an input method's composed text
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The pasted text is lowered and cut to its first fifteen characters, "boiler room wes";
        // the line break and the second line lie beyond the cut.
        QTest::newRow("paste") << true << ""
                               << "Boiler ROOM West 2\nsecond"
                               << "boiler room wes";
        QTest::newRow("paste into a full field") << true << "abcdefghijklmno"
                                                 << "X"
                                                 << "abcdefghijklmno";
        // Lower case applies to letters outside ASCII as well: the capital E with an accent
        // becomes its small form.
        QTest::newRow("input method") << false << "plant" << QStringLiteral("\u00c9COLE")
                                      << QStringLiteral("plant\u00e9cole");
        // Committed text arrives in one piece, so it has to be cut rather than refused: after 11
        // characters only the first four of the eight are taken.
        QTest::newRow("input method, long") << false << "devicename1"
                                            << "ABCDEFGH"
                                            << "devicename1abcd";
    }
    void device_name_other_input() {
        QFETCH(bool, paste);
        QFETCH(QString, before);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        Open_Config();
        FParGen->show();
        QLineEdit *name = W(QStringLiteral("E_BACnet_Name_Station"));
        name->setText(before);
        name->setFocus();
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            // On a platform whose clipboard does not hand back what was put in, pasting would test
            // nothing.
            if (QGuiApplication::clipboard()->text() != input)
                QSKIP("no clipboard on this platform");
            QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        } else {
            // A commit event brings text without any key press, so a rule that looked only at keys
            // would miss it.
            QInputMethodEvent event;
            event.setCommitString(input);
            QApplication::sendEvent(name, &event);
        }
        QCOMPARE(name->text(), expected);
    }

    // Expanding a group grows the window downwards: it moves up as far as needed to
    // stay inside the screen's available area, never above its top, and not at
    // all while it fits.
    void expanding_keeps_the_window_on_screen_data() {
        QTest::addColumn<int>("top");        // where the window stands, both groups collapsed
        QTest::addColumn<QString>("expand"); // the group expanded
        QTest::addColumn<int>("height");     // the client height afterwards
        QTest::addColumn<bool>("fits");      // the grown window fits where it stands
        // Collapsed, the window is 182 px high; the BACnet/IP group adds 318 and makes it 500.
        // Forty pixels below the top there is room for that, so it must not move.
        QTest::newRow("room below") << 40 << "Btn_BACnet_IP_Expande" << 500 << true;
        // The top is 182 px above the area's lower end, exactly the height of the collapsed
        // window, so any growth would run off the screen.
        QTest::newRow("near the bottom") << -182 << "Btn_BACnet_IP_Expande" << 500 << false;
        QTest::newRow("MS/TP near the bottom")
            << -182 << "Btn_BACnet_Ser_Expande" << 182 + 193 << false;
    }
    void expanding_keeps_the_window_on_screen() {
        QFETCH(int, top);
        QFETCH(QString, expand);
        QFETCH(int, height);
        QFETCH(bool, fits);
        Open_Config();
        FParGen->show();
        QVERIFY(QTest::qWaitForWindowExposed(FParGen));
        W<QAbstractButton>(QStringLiteral("Btn_BACnet_IP_Collapse"))->click();
        W<QAbstractButton>(QStringLiteral("Btn_BACnet_Ser_Collapse"))->click();
        // The negative tops in the rows are built on this height; with another one the window
        // would not stand at the bottom edge.
        QCOMPARE(FParGen->height(), 182);
        const QRect area = FParGen->screen()->availableGeometry();
        // A negative top counts from the area's bottom: the collapsed window's
        // bottom edge just inside it.
        const int y = top >= 0 ? area.top() + top : area.bottom() + 1 + top;
        FParGen->move(30, y);
        // Makes sure the window system really put the window there before anything is concluded
        // from its later position.
        QCOMPARE(FParGen->frameGeometry().top(), y);

        // In an area with the rows 0 to 799 the window starts at 618 and ends at 799. Grown to 500
        // px it has to move up to 300 to end at 799 again.
        W<QAbstractButton>(expand)->click();
        QCOMPARE(FParGen->height(), height);
        const QRect frame = FParGen->frameGeometry();
        // The correction is vertical only; the left edge stays where the user put it.
        QCOMPARE(frame.left(), 30);
        if (fits) {
            QCOMPARE(frame.top(), y);
        } else {
            QVERIFY2(frame.bottom() <= area.bottom(), qPrintable(QString::number(frame.bottom())));
            QCOMPARE(frame.bottom(), area.bottom()); // no further up than needed
        }

        // Taller than the area: the top edge stays at the area's top.
        for (const char *b : {"Btn_BACnet_IP_Expande", "Btn_BACnet_Ser_Expande"})
            if (W<QWidget>(QLatin1String(b))->isVisible())
                W<QAbstractButton>(QLatin1String(b))->click();
        QCOMPARE(FParGen->height(), 693);
        // On a low screen the whole window cannot fit, and then the title bar wins: the top edge
        // is held at the area's top and the lower part hangs out. With room enough, the bottom
        // edge must lie inside.
        if (693 > area.height())
            QCOMPARE(FParGen->frameGeometry().top(), area.top());
        else
            QVERIFY(FParGen->frameGeometry().bottom() <= area.bottom());
    }

    void moving_above_the_screen_top_is_undone_on_activation_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("expected");
        QTest::newRow("above") << -40 << 0;
        QTest::newRow("at the top") << 0 << 0;
        QTest::newRow("below") << 25 << 25;
    }
    void moving_above_the_screen_top_is_undone_on_activation() {
        QFETCH(int, top);
        QFETCH(int, expected);
        Open_Config();
        // The main window is needed as a second window that can take the activation away from the
        // dialog.
        FVelmoroFirmWare->show();
        FParGen->show();
        FVelmoroFirmWare->activateWindow();
        // The dialog has to be inactive first. Activating a window that is active already brings
        // no activation event, and the correction would never run.
        QTRY_VERIFY(!FParGen->isActiveWindow());
        FParGen->move(30, top);
        // While inactive the dialog may stand at -40, which shows that moving alone corrects
        // nothing and that the change below comes from the activation.
        QCOMPARE(FParGen->pos().y(), top);
        FParGen->activateWindow();
        QTRY_VERIFY(FParGen->isActiveWindow());
        // Only a negative top is changed, to 0; the x of 30 and a top of 25 stay as they are.
        QCOMPARE(FParGen->pos(), QPoint(30, expected));
    }

    void check_device_name_data() {
        QTest::addColumn<QString>("name");
        // True when the name contains a character other than a small letter a to z or a digit, as
        // the rows show. An empty name has none and gives false; the accented letter gives true
        // although it is lower case.
        QTest::addColumn<bool>("other");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters and digits") << "devicename1" << false;
        QTest::newRow("capital") << "Device" << true;
        QTest::newRow("blank") << "a b" << true;
        QTest::newRow("dash") << "a-b" << true;
        QTest::newRow("accent") << QStringLiteral("caf\u00e9") << true;
    }
    void check_device_name() {
        QFETCH(QString, name);
        QFETCH(bool, other);
        // Called on the class without a dialog. The answer does not decide about saving: the range
        // tests save "Plant 1/B.", with its capitals, blank and punctuation, without an error box.
        QCOMPARE(TFParGen::Check_Device_Name(name), other);
    }
};

QTEST_MAIN(TestParGenDialog)
#include "test_pargen_dialog.moc"
