// The six dialogs, each built on first use as a child of the main window.
#include "main/Dialogs.h"

#include "dialogs/UAbout.h"
#include "dialogs/UBootTCP.h"
#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "dialogs/UParGen.h"
#include "dialogs/USoftOptions.h"
#include "windows/SiteWindow.h"

#include <QtGlobal>

QWidget *Dialog_Owner = nullptr;

template <class T> static T *Make_Dialog() {
    // The main window's constructor sets the owner before anything can open a dialog.
    Q_ASSERT(Dialog_Owner);
    return new T(Dialog_Owner);
}

// These globals store only a function pointer, so no widget is built during static initialisation,
// before the application object exists.
TForm<TFNew_Project> FNew_Project(&Make_Dialog<TFNew_Project>);
TForm<TFOpenConf> FOpenConf(&Make_Dialog<TFOpenConf>);
TForm<TFAbout> FAbout(&Make_Dialog<TFAbout>);
TForm<TFSoftOptions> FSoftOptions(&Make_Dialog<TFSoftOptions>);
TForm<TFParGen> FParGen(&Make_Dialog<TFParGen>);
TForm<TFBootTCP> FBootTCP(&Make_Dialog<TFBootTCP>);
TForm<TSite_Window> FSite(&Make_Dialog<TSite_Window>);

// Deletes nothing, so it belongs after the owner's destruction. Made stays set, and a later use
// builds a new dialog.
void Forget_Dialogs() {
    FNew_Project.Forget();
    FOpenConf.Forget();
    FAbout.Forget();
    FSoftOptions.Forget();
    FParGen.Forget();
    FBootTCP.Forget();
    FSite.Forget();
}
