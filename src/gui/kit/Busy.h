// The one blocked wait of the windows: while the update tool, the version request
// or a short question holds the user-interface thread, the windows keep
// repainting, but take no input and cannot be closed meanwhile.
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

    // Escape ends the wait (Stop_Asked becomes true) instead of being dropped.
    void Let_Escape_Stop() { Escape_Stops = true; }
    bool Stop_Asked() const { return Escape_Pressed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Escape_Stops = false;
    bool Escape_Pressed = false;
};

// Handles the pending window events; user input is dropped by TBusy_Input_Block.
void Pump_Window_Events();

// The blocked wait: input blocked, the windows repainting, `progress(elapsedMs)`
// about every 10 ms, until `finished()` is true. With Escape_Stops, Escape ends
// it early. True when it ended because `finished()` became true.
enum class Wait_Stop { Never, Escape_Stops };
bool Wait_Blocked(const std::function<bool()> &finished,
                  const std::function<void(qint64 elapsedMs)> &progress = {},
                  Wait_Stop stop = Wait_Stop::Never);

// The same around a core call that waits by itself and calls the pump it is
// given between its steps.
template <class Call> auto Call_Blocked(Call &&call) {
    TBusy_Input_Block block;
    return call(std::function<void()>(&Pump_Window_Events));
}

// Runs `action` from the event loop once no wait holds the user-interface thread:
// right after the current wait ends, or at the next pass of the event loop when
// none runs. Nothing runs when `context` is destroyed first.
void Run_After_Waits(QObject *context, std::function<void()> action);
