// The six dialogs of the program: each built the first time it is used and then
// kept, hidden between openings, until the program ends. A dialog built late
// takes the catalogue's current texts in its creation handler, so nobody can
// tell when it was built.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class TFNew_Project;
class TFOpenConf;
class TFAbout;
class TFSoftOptions;
class TFParGen;
class TFBootTCP;
class TSite_Window;

// The window every dialog is a child of (the main window); it must exist by a
// dialog's first use.
extern QWidget *Dialog_Owner;

// One dialog of the program, used like the pointer it stands for: the first use
// (->, or the conversion to a pointer) builds it with its creation handler, then
// gives it to Made (what it calls on its owner).
template <class T> class TForm {
public:
    using Maker = T *(*)();
    explicit TForm(Maker make) : Make(make) {}
    TForm(const TForm &) = delete;
    TForm &operator=(const TForm &) = delete;

    T *Get() {
        if (!Window) {
            Window = Make();
            if (Made) Made(Window);
        }
        return Window;
    }
    T *operator->() { return Get(); }
    operator T *() { return Get(); }

    // Whether it has been built; asking does not build it.
    bool Exists() const { return Window != nullptr; }
    // Forgets the dialog after its owner destroyed it.
    void Forget() { Window = nullptr; }

    std::function<void(T *)> Made;

private:
    Maker Make;
    T *Window = nullptr;
};

extern TForm<TFNew_Project> FNew_Project;
extern TForm<TFOpenConf> FOpenConf;
extern TForm<TFAbout> FAbout;
extern TForm<TFSoftOptions> FSoftOptions;
extern TForm<TFParGen> FParGen;
extern TForm<TFBootTCP> FBootTCP;
// The site window: not modal, built at its first showing like the dialogs.
extern TForm<TSite_Window> FSite;

// Forgets every dialog and the site window (their owner destroyed them).
void Forget_Dialogs();
