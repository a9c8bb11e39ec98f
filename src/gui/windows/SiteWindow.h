// The site window: every configuration of PROJECTS in one table with where it
// stands and what the site rules find, and the site's work from there (open,
// new from one, the sheet, survey, verification, trunk, history, report). It
// is not modal: what takes time runs off the window thread, with its progress
// and a Cancel, while the table stays in use.
#pragma once

#include "bacnet/Client.h"
#include "report/Report.h"
#include "windows/SiteJob.h"
#include "windows/SiteTable.h"

#include <QMap>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;

class TSite_Window : public QWidget {
    Q_OBJECT
public:
    explicit TSite_Window(QWidget *parent);
    ~TSite_Window() override;
    void Set_Lang();

    // Shows the window (raised when it is open already) and reads the site
    // when it has not been read yet.
    void Show_Site();
    // Reads the site of Path_Projects again, off the window thread.
    void Load();
    // Whether something runs off the window thread (a reading, a survey, ...).
    bool Busy() const { return Job.Running(); }
    // Whether the site has been read to its end.
    bool Loaded() const { return Have_Site; }
    const TCommissioning_Report &Site() const { return Gathered; }

    // What the window does, as its buttons and keys do it.
    void Open_Selected();
    void New_From_Selected();
    void Export_Sheet();
    void Import_Sheet();
    void Survey();
    void Verify();
    void Trunk();
    void History();
    void Report();
    void Cancel();

    // The names of the selected rows, in table order, and selecting rows by name.
    QStringList Selected_Names() const;
    void Select_Names(const QStringList &names);

    // Opens a configuration in the main window as Step 1's Open does (Forms sets it).
    std::function<void(const QString &name)> Open_In_Main;
    // Asks for a file to write (save) or read; empty: none chosen. Tests set it.
    std::function<QString(bool save, const QString &title, const QString &filter,
                          const QString &suggested)>
        Choose_File;
    // Hands a written file to the desktop to show. Tests set it.
    std::function<void(const QString &path)> Open_File;
    // Each BACnet request's time-out and tries on the wire, and of those routed
    // to the MS/TP side (Trunk).
    Bacnet::TTiming Timing;
    Bacnet::TTiming Routed_Timing{Bacnet::Routed_Timeout_Ms, Bacnet::TTiming().Retries};

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Build_Controls();
    void Update_Buttons();
    void Show_Status();
    void Show_Progress(const QString &text, int done, int total);
    void End_Progress(const QString &text);
    void Show_Findings();
    void Finding_Chosen(int row);
    // What the wire said, by where it came from (survey, a router's verification, a trunk).
    void Add_Wire_Findings(const QString &source, QList<TSite_Finding> findings);
    QStringList Selected_Or_All() const;
    void Save_Size() const;
    void Restore_Size();
    QString Geometry_File() const;
    // A job's end: the buttons, then what was to run after it.
    void Job_Ended();
    // Runs `action` once the running job has ended (at once when none runs).
    void Run_After_Job(std::function<void()> action);

    TSite_Job Job;
    TCommissioning_Report Gathered;
    bool Have_Site = false;
    QMap<QString, QList<TSite_Finding>> Wire_Findings;
    std::function<void()> After_Job;
    QString Select_After_Load; // the row to select once the site is read again
    QString After_Load_Text;   // what the progress line says then
    TSite_Rows *Rows = nullptr;
    TSite_Filter *Filter = nullptr;

    QLabel *L_Filter = nullptr;
    QLineEdit *E_Filter = nullptr;
    QComboBox *CB_Filter_Column = nullptr;
    QLabel *L_Range = nullptr;
    QLineEdit *E_Range = nullptr;
    QSplitter *P_Split = nullptr;
    QTableView *Tbl_Site = nullptr;
    QLabel *L_Findings = nullptr;
    QListWidget *List_Findings = nullptr;
    QLabel *L_Status = nullptr;
    QLabel *L_Progress = nullptr;
    QProgressBar *PB_Progress = nullptr;
    QPushButton *Btn_Open = nullptr;
    QPushButton *Btn_New_From = nullptr;
    QPushButton *Btn_History = nullptr;
    QPushButton *Btn_Export = nullptr;
    QPushButton *Btn_Import = nullptr;
    QPushButton *Btn_Report = nullptr;
    QPushButton *Btn_Survey = nullptr;
    QPushButton *Btn_Verify = nullptr;
    QPushButton *Btn_Trunk = nullptr;
    QPushButton *Btn_Reload = nullptr;
    QPushButton *Btn_Cancel = nullptr;
    QPushButton *Btn_Close = nullptr;
};
