// The seven windows. The main window is built at start-up; each dialog is built
// the first time it is used and then kept, hidden between openings, until the
// program ends. A dialog built late takes the catalogue's current texts in its
// creation handler, so nobody can tell when it was built.
#pragma once

#include <QString>

class TFVelmoroFirmWare;
class TFNew_Project;
class TFOpenConf;
class TFAbout;
class TFSoftOptions;
class TFParGen;
class TFBootTCP;
class TSite_Window;

// One dialog of the program, used like the pointer it stands for: the first use
// (->, or the conversion to a pointer) builds it with its creation handler.
template <class T> class TForm {
public:
    using Maker = T *(*)();
    explicit constexpr TForm(Maker make) : Make(make) {}
    TForm(const TForm &) = delete;
    TForm &operator=(const TForm &) = delete;

    T *Get() {
        if (!Window) Window = Make();
        return Window;
    }
    T *operator->() { return Get(); }
    operator T *() { return Get(); }

    // Whether it has been built; asking does not build it.
    bool Exists() const { return Window != nullptr; }
    // Forgets the dialog after its owner, the main window, destroyed it.
    void Forget() { Window = nullptr; }

private:
    Maker Make;
    T *Window = nullptr;
};

extern TFVelmoroFirmWare *FVelmoroFirmWare;
extern TForm<TFNew_Project> FNew_Project;
extern TForm<TFOpenConf> FOpenConf;
extern TForm<TFAbout> FAbout;
extern TForm<TFSoftOptions> FSoftOptions;
extern TForm<TFParGen> FParGen;
extern TForm<TFBootTCP> FBootTCP;
// The site window: not modal, built at its first showing like the dialogs.
extern TForm<TSite_Window> FSite;

// Builds the main window, whose creation handler runs the whole start-up with
// appFolder as the program's folder. The dialogs follow on first use, as its
// children.
void Create_Forms(const QString &appFolder);
// Destroys the main window and with it every dialog built (tests; the program
// keeps them until it ends).
void Destroy_Forms();
