// The windows against outside text and shared objects made by someone else:
// names, paths, messages and replies are shown as plain text (a configuration
// named "<h1 style=color:red>BIG<!--" is shown as those characters), only the
// deliberate links are markup with escaped text; an update whose named event
// cannot be trusted runs without it and says so.
#include "UiFixture.h"

#include "dialogs/USoftOptions.h"
#include "lang/ULanguage.h"
#include "main/UVelmoroFirmWare.h"
#include "state/UComon.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Hostile_Name = QStringLiteral("<h1 style=color:red>BIG<!--");

// The labels allowed to hold markup: the two update links.
bool Is_Link_Label(const QLabel *label) {
    return label->objectName() == QLatin1String("LL_Update") ||
           label->objectName() == QLatin1String("LL_Check_Update");
}

// Every label of every window.
QList<QLabel *> All_Labels() {
    QList<QLabel *> labels;
    for (QWidget *window : QApplication::topLevelWidgets())
        labels += window->findChildren<QLabel *>();
    return labels;
}

} // namespace

class TestHostileUi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A configuration, a language and a language file name that look like markup
    // are shown as they are in every window.
    void outsideTextIsPlain_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("a heading") << Hostile_Name;
        QTest::newRow("a comment cuts the rest") << QStringLiteral("Plant1<!--x");
        QTest::newRow("an entity") << QStringLiteral("A&amp;B");
    }
    void outsideTextIsPlain() {
        QFETCH(QString, name);
        TUi_Fixture fx([&](const QString &app) {
            QDir(app).mkpath(QStringLiteral("PROJECTS/") + name);
            QDir(app).mkpath(QStringLiteral("LANGUAGE"));
            QFile lang(app + QStringLiteral("/LANGUAGE/") + name + QStringLiteral(".lng"));
            QVERIFY(lang.open(QIODevice::WriteOnly));
            QFile settings(app + QStringLiteral("/Velmora.xml"));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("<Conf_Settings><lastproj><projectname>" +
                           name.toHtmlEscaped().toUtf8() +
                           "</projectname></lastproj></Conf_Settings>");
        });
        FVelmoroFirmWare->show();
        auto *shown = FVelmoroFirmWare->findChild<QLabel *>(QStringLiteral("L_Name_Conf_L2"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), name);

        // The options dialog lists the language file by its name.
        Language_Name = name;
        FSoftOptions->show();
        auto *slot = FSoftOptions->findChild<QLabel *>(QStringLiteral("L_L1"));
        QVERIFY(slot);
        QCOMPARE(slot->text(), name);
        auto *selected = FSoftOptions->findChild<QLabel *>(QStringLiteral("L_Sel_Lang"));
        QVERIFY(selected->text().endsWith(name));
        FSoftOptions->hide();

        // No label of any window reads markup, but the links.
        const QList<QLabel *> labels = All_Labels();
        QVERIFY(labels.size() > 40);
        for (const QLabel *label : labels) {
            if (Is_Link_Label(label)) continue;
            QVERIFY2(label->textFormat() == Qt::PlainText,
                     qPrintable(label->objectName() + QStringLiteral(" in ") +
                                label->window()->objectName()));
        }
    }

    // The message boxes show their text as it is: a file name in an error is not
    // read as markup.
    void boxesArePlain_data() {
        QTest::addColumn<bool>("question");
        QTest::newRow("error") << false;
        QTest::newRow("question") << true;
    }
    void boxesArePlain() {
        QFETCH(bool, question);
        Reset_Shared_State();
        MsgBox::Set_Answerer({});
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        TModal_Guard guard([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box) return;
            format = box->textFormat();
            text = box->text();
            box->reject();
        });
        const QString message = Hostile_Name + QStringLiteral(": Permission denied");
        if (question)
            MsgBox::Confirm(message);
        else
            MsgBox::Error(message);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(text, message);
    }

    // Another user's file stands where the named event goes: the update tool runs
    // all the same, and the box afterwards says it ran without the event and why.
    void updateWithoutTrustedEvent() {
        TUi_Fixture fx;
        Updater_Event_Name = QStringLiteral("/HandleCed-ui-test-%1").arg(::getpid());
        const QString file = Event_Backing_File(Updater_Event_Name);
        const QByteArray native = QFile::encodeName(file);
        auto cleanup = qScopeGuard([&] {
            ::unlink(native.constData());
            Updater_Event_Name = QStringLiteral("/HandleCed");
        });
        QFile foreign(file);
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.close();
        if (::chown(native.constData(), 65534, 65534) != 0) {
            // Only root can give a file away, and root of a user namespace (the
            // tests' own, for a user without root) has nobody to give it to.
            QVERIFY2(errno == EPERM || errno == EINVAL, strerror(errno));
            QSKIP("no other user can own a file here");
        }

        const QString ran = fx.App_Folder() + QStringLiteral("/ran");
        QFile tool(fx.App_Folder() + QStringLiteral("/tool.sh"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\ntouch \"$1\"\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        FVelmoroFirmWare->Start_Program(tool.fileName(), {ran}, false);
        QVERIFY(QFile::exists(ran));
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
        QCOMPARE(fx.Boxes.first().Text, Lang(Text::Update_Without_Event) + QStringLiteral("\n\n") +
                                            file + QStringLiteral(": belongs to another user"));

        // Our own damaged file is made anew without a word.
        ::unlink(native.constData());
        QFile empty(file);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        fx.Boxes.clear();
        FVelmoroFirmWare->Start_Program(tool.fileName(), {ran}, false);
        QVERIFY(fx.Boxes.isEmpty());
        QVERIFY(!QFile::exists(file)); // removed again when the wait ended
    }
};

QTEST_MAIN(TestHostileUi)
#include "test_hostile_ui.moc"
