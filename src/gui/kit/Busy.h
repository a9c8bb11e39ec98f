// Long operations on the user-interface thread (the connection check, the wait for
// the update tool, the version request): the windows keep repainting, but take no
// input and cannot be closed meanwhile.
#pragma once

#include <QObject>
#include <functional>

// While one exists, the windows keep repainting through Pump_Window_Events but
// take no input: keys, clicks and drops from the window system are dropped as
// they come (so none of them acts afterwards either), and a request to close a
// window is refused. The mouse pointer shows the busy cursor meanwhile, and no
// button lights up under it.
class TBusy_Input_Block : public QObject {
public:
    TBusy_Input_Block();
    ~TBusy_Input_Block() override;
    TBusy_Input_Block(const TBusy_Input_Block &) = delete;
    TBusy_Input_Block &operator=(const TBusy_Input_Block &) = delete;

    // True while any block exists (a wait holds the user-interface thread).
    static bool Active();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Handles the pending window events; user input is dropped by TBusy_Input_Block.
void Pump_Window_Events();

// Runs `action` from the event loop once no wait holds the user-interface thread:
// right after the current wait ends, or at the next pass of the event loop when
// none runs. Nothing runs when `context` is destroyed first.
void Run_After_Waits(QObject *context, std::function<void()> action);
