// The site window: the site's table, its findings and its work.
#include "windows/SiteWindow.h"

#include "bacnet/Plan.h"
#include "bacnet/Verify.h"
#include "base/FileIO.h"
#include "base/Ipv4.h"
#include "kit/CoreTexts.h"
#include "kit/FileErrors.h"
#include "kit/FormStyle.h"
#include "kit/Glyphs.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "projects/Projects.h"
#include "report/Pdf.h"
#include "site/Copy.h"
#include "state/UComon.h"
#include "windows/CopyDialog.h"
#include "windows/HistoryDialog.h"
#include "windows/ImportDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A sheet or site report larger than this is no sheet of a site.
constexpr qint64 Sheet_Max_Bytes = 16 * 1024 * 1024;
// Rows read off the window thread reach the table in batches of at most this
// many, or after this long, so that 5,000 of them cost the window little.
constexpr int Row_Batch = 200;
constexpr int Row_Batch_Ms = 100;
// The window's size from one run to the next, beside the program's settings.
const QString Geometry_File_Name = QStringLiteral("SiteWindow.geometry");

// Where the wire's findings come from; each run replaces its own.
const QString Wire_Survey = QStringLiteral("survey");
const QString Wire_Verify = QStringLiteral("verify");
const QString Wire_Trunk = QStringLiteral("trunk");

// A verification in one line of the pane: its heading, then each value that
// differs and each that was not read, in the update dialog's words.
QString Verification_Text(const Bacnet::TVerify_Result &r) {
    QStringList parts{Verify_Heading(r)};
    for (const Bacnet::TVerify_Value &v : r.Differences())
        parts << Lang(Text::Verify_Difference)
                     .arg(Setting_Name(v.Item), v.Planned.simplified(), v.Device.simplified());
    for (const Bacnet::TVerify_Unread &u : r.Not_Read)
        parts << Lang(Text::Verify_Not_Read).arg(Setting_Name(u.Item));
    return parts.join(QStringLiteral("; "));
}

} // namespace

TSite_Window::TSite_Window(QWidget *parent) : QWidget(parent, Qt::Window), Job(this) {
    setObjectName(QStringLiteral("FSite"));
    setWindowIcon(Glyphs::App_Icon());
    FormStyle::Apply(this);
    Timing.Timeout_Ms = Bacnet::TTiming().Timeout_Ms;
    Choose_File = [this](bool save, const QString &title, const QString &filter,
                         const QString &suggested) {
        return save ? QFileDialog::getSaveFileName(this, title, suggested, filter)
                    : QFileDialog::getOpenFileName(this, title, suggested, filter);
    };
    Open_File = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    Build_Controls();
    Set_Lang();
    Restore_Size();
    Update_Buttons();
}

TSite_Window::~TSite_Window() = default;

void TSite_Window::Build_Controls() {
    Rows = new TSite_Rows(this);
    Filter = new TSite_Filter(this);
    Filter->setSourceModel(Rows);

    auto *top = new QHBoxLayout;
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    L_Filter = label("L_Filter");
    E_Filter = new QLineEdit(this);
    E_Filter->setObjectName(QStringLiteral("E_Filter"));
    E_Filter->setClearButtonEnabled(true);
    L_Filter->setBuddy(E_Filter);
    CB_Filter_Column = new QComboBox(this);
    CB_Filter_Column->setObjectName(QStringLiteral("CB_Filter_Column"));
    L_Range = label("L_Range");
    E_Range = new QLineEdit(this);
    E_Range->setObjectName(QStringLiteral("E_Range"));
    E_Range->setClearButtonEnabled(true);
    L_Range->setBuddy(E_Range);
    top->addWidget(L_Filter);
    top->addWidget(E_Filter, 2);
    top->addWidget(CB_Filter_Column);
    top->addSpacing(16);
    top->addWidget(L_Range);
    top->addWidget(E_Range, 2);

    Tbl_Site = new QTableView(this);
    Tbl_Site->setObjectName(QStringLiteral("Tbl_Site"));
    Tbl_Site->setModel(Filter);
    Tbl_Site->setSortingEnabled(true);
    Tbl_Site->sortByColumn(int(TSite_Column::Name), Qt::AscendingOrder);
    Tbl_Site->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tbl_Site->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tbl_Site->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tbl_Site->setAlternatingRowColors(true);
    // Tab leaves the table for the next control; the arrows move within it.
    Tbl_Site->setTabKeyNavigation(false);
    Tbl_Site->setWordWrap(false);
    Tbl_Site->verticalHeader()->hide();
    // One line a row, of one height: 5,000 rows need no measuring.
    Tbl_Site->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Tbl_Site->verticalHeader()->setDefaultSectionSize(Tbl_Site->fontMetrics().height() + 8);
    // Columns fit what the first rows hold, not every row of a large site.
    Tbl_Site->horizontalHeader()->setResizeContentsPrecision(Row_Batch);
    Tbl_Site->horizontalHeader()->setStretchLastSection(true);
    Tbl_Site->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Where a router stands and what the rules find come first after its name,
    // in sight on a narrow screen; the columns can be dragged elsewhere.
    Tbl_Site->horizontalHeader()->setSectionsMovable(true);
    Tbl_Site->horizontalHeader()->moveSection(int(TSite_Column::State), 1);
    Tbl_Site->horizontalHeader()->moveSection(int(TSite_Column::Findings), 2);
    // Enter and a double click open the row, as Step 1's Open does.
    connect(Tbl_Site, &QAbstractItemView::activated, this, [this] { Open_Selected(); });
    connect(Tbl_Site->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Update_Buttons(); });

    auto *pane = new QWidget(this);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    L_Findings = label("L_Findings");
    List_Findings = new QListWidget(pane);
    List_Findings->setObjectName(QStringLiteral("List_Findings"));
    List_Findings->setWordWrap(true);
    L_Findings->setBuddy(List_Findings);
    paneLayout->addWidget(L_Findings);
    paneLayout->addWidget(List_Findings);
    connect(List_Findings, &QListWidget::currentRowChanged, this,
            [this](int row) { Finding_Chosen(row); });
    connect(List_Findings, &QListWidget::itemClicked, this,
            [this] { Finding_Chosen(List_Findings->currentRow()); });

    P_Split = new QSplitter(Qt::Vertical, this);
    P_Split->setObjectName(QStringLiteral("P_Split"));
    P_Split->addWidget(Tbl_Site);
    P_Split->addWidget(pane);
    P_Split->setStretchFactor(0, 3);
    P_Split->setStretchFactor(1, 1);
    P_Split->setChildrenCollapsible(false);

    auto *side = new QVBoxLayout;
    Btn_Open = button("Btn_Open");
    Btn_New_From = button("Btn_New_From");
    Btn_History = button("Btn_History");
    Btn_Export = button("Btn_Export");
    Btn_Import = button("Btn_Import");
    Btn_Report = button("Btn_Report");
    Btn_Survey = button("Btn_Survey");
    Btn_Verify = button("Btn_Verify");
    Btn_Trunk = button("Btn_Trunk");
    Btn_Reload = button("Btn_Reload");
    Btn_Cancel = button("Btn_Cancel");
    Btn_Close = button("Btn_Close");
    for (QPushButton *b : {Btn_Open, Btn_New_From, Btn_History})
        side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton *b : {Btn_Export, Btn_Import, Btn_Report})
        side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton *b : {Btn_Survey, Btn_Verify, Btn_Trunk})
        side->addWidget(b);
    side->addStretch(1);
    for (QPushButton *b : {Btn_Reload, Btn_Cancel, Btn_Close})
        side->addWidget(b);
    connect(Btn_Open, &QPushButton::clicked, this, [this] { Open_Selected(); });
    connect(Btn_New_From, &QPushButton::clicked, this, [this] { New_From_Selected(); });
    connect(Btn_History, &QPushButton::clicked, this, [this] { History(); });
    connect(Btn_Export, &QPushButton::clicked, this, [this] { Export_Sheet(); });
    connect(Btn_Import, &QPushButton::clicked, this, [this] { Import_Sheet(); });
    connect(Btn_Report, &QPushButton::clicked, this, [this] { Report(); });
    connect(Btn_Survey, &QPushButton::clicked, this, [this] { Survey(); });
    connect(Btn_Verify, &QPushButton::clicked, this, [this] { Verify(); });
    connect(Btn_Trunk, &QPushButton::clicked, this, [this] { Trunk(); });
    connect(Btn_Reload, &QPushButton::clicked, this, [this] { Load(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(Btn_Close, &QPushButton::clicked, this, [this] { close(); });

    auto *bottom = new QHBoxLayout;
    L_Status = label("L_Status");
    L_Status->setTextFormat(Qt::PlainText);
    L_Progress = label("L_Progress");
    L_Progress->setTextFormat(Qt::PlainText);
    PB_Progress = new QProgressBar(this);
    PB_Progress->setObjectName(QStringLiteral("PB_Progress"));
    PB_Progress->setMaximumWidth(200);
    PB_Progress->hide();
    bottom->addWidget(L_Status, 1);
    bottom->addWidget(L_Progress);
    bottom->addWidget(PB_Progress);

    auto *middle = new QHBoxLayout;
    middle->addWidget(P_Split, 1);
    middle->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    connect(E_Filter, &QLineEdit::textChanged, Filter,
            [this](const QString &text) { Filter->setFilterFixedString(text); });
    connect(CB_Filter_Column, &QComboBox::currentIndexChanged, this,
            [this](int index) { Filter->setFilterKeyColumn(index - 1); });

    setTabOrder(E_Filter, CB_Filter_Column);
    setTabOrder(CB_Filter_Column, E_Range);
    setTabOrder(E_Range, Tbl_Site);
    setTabOrder(Tbl_Site, List_Findings);
    QWidget *previous = List_Findings;
    for (QPushButton *b : {Btn_Open, Btn_New_From, Btn_History, Btn_Export, Btn_Import, Btn_Report,
                           Btn_Survey, Btn_Verify, Btn_Trunk, Btn_Reload, Btn_Cancel, Btn_Close}) {
        setTabOrder(previous, b);
        previous = b;
    }
    // The smallest size that keeps every control usable: it fits a screen of
    // 1024 x 768, one of 1920 x 1080 at 200 % and one of 1280 x 1024 at 200 %
    // (640 x 512, a title bar left).
    setMinimumSize(620, 460);
}

void TSite_Window::Set_Lang() {
    setWindowTitle(Lang(Text::Site_Caption).arg(QDir::toNativeSeparators(Path_Projects)));
    L_Filter->setText(Lang(Text::Site_Filter));
    L_Range->setText(Lang(Text::Site_Range));
    E_Range->setPlaceholderText(Lang(Text::Site_Range_Hint));
    L_Findings->setText(Lang(Text::Site_Findings));
    {
        const QSignalBlocker quiet(CB_Filter_Column);
        const int current = qMax(0, CB_Filter_Column->currentIndex());
        CB_Filter_Column->clear();
        CB_Filter_Column->addItem(Lang(Text::Site_Filter_All));
        for (int c = 0; c < Site_Column_Count; ++c)
            CB_Filter_Column->addItem(
                Rows->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        CB_Filter_Column->setCurrentIndex(current);
    }
    const std::pair<QPushButton *, Text> texts[] = {
        {Btn_Open, Text::Site_Open},       {Btn_New_From, Text::Site_New_From},
        {Btn_History, Text::Site_History}, {Btn_Export, Text::Site_Export},
        {Btn_Import, Text::Site_Import},   {Btn_Report, Text::Site_Report},
        {Btn_Survey, Text::Site_Survey},   {Btn_Verify, Text::Site_Verify},
        {Btn_Trunk, Text::Site_Trunk},     {Btn_Reload, Text::Site_Reload},
        {Btn_Cancel, Text::Site_Cancel},   {Btn_Close, Text::Site_Close},
    };
    for (const auto &[b, entry] : texts)
        b->setText(Lang(entry));
    Rows->Set_Lang();
    Show_Findings();
    Show_Status();
}

void TSite_Window::Show_Site() {
    show();
    raise();
    activateWindow();
    // A reading stopped when the window was closed starts again once it has ended.
    if (!Have_Site)
        Run_After_Job([this] {
            if (!Have_Site) Load();
        });
    Tbl_Site->setFocus();
}

// ---- Reading the site -------------------------------------------------------------

void TSite_Window::Load() {
    if (Busy()) return;
    Have_Site = false;
    Gathered = {};
    Rows->Clear();
    Show_Findings();
    setWindowTitle(Lang(Text::Site_Caption).arg(QDir::toNativeSeparators(Path_Projects)));
    const QString projects = Path_Projects;
    Show_Progress(Lang(Text::Site_Reading).arg(0).arg(0), 0, 0);
    Job.Start(
        [this, projects](const TSite_Job_Context &context) {
            QList<TReport_Configuration> pending;
            QElapsedTimer clock;
            clock.start();
            TReport_Options options;
            // The site's own reserved instances count as the tool counts them; a
            // list that cannot be read counts none (its devices the report reads).
            if (!Read_Site_Reserved(projects, &options.Extras.Reserved, nullptr))
                options.Extras.Reserved.clear();
            options.Each = [&](const TReport_Configuration &c, int done, int total) {
                pending << c;
                if (pending.size() >= Row_Batch || clock.elapsed() >= Row_Batch_Ms ||
                    done == total) {
                    context.Post([this, projects, rows = std::move(pending), done, total] {
                        const bool first = Rows->rowCount() == 0;
                        Rows->Append(projects, rows);
                        if (first) Tbl_Site->resizeColumnsToContents();
                        Show_Progress(Lang(Text::Site_Reading).arg(done).arg(total), done, total);
                    });
                    pending = {};
                    clock.restart();
                }
                return !context.Cancelled();
            };
            auto report = std::make_shared<TCommissioning_Report>();
            QString error;
            const bool ok = Gather_Report(projects, options, report.get(), &error);
            const bool stopped = context.Cancelled();
            context.Post([this, projects, report, ok, stopped, error] {
                if (ok) {
                    Gathered = std::move(*report);
                    Have_Site = true;
                    Show_Findings();
                    Tbl_Site->resizeColumnToContents(int(TSite_Column::Findings));
                    End_Progress(std::exchange(After_Load_Text, {}));
                    if (!Select_After_Load.isEmpty()) Select_Names({Select_After_Load});
                    Select_After_Load.clear();
                } else if (stopped) {
                    End_Progress(Lang(Text::Site_Stopped));
                } else {
                    End_Progress(QString());
                    MsgBox::Error(Lang(Text::Site_Cannot_Read)
                                      .arg(QDir::toNativeSeparators(projects), error));
                }
                Show_Status();
            });
        },
        [this] { Job_Ended(); });
    Update_Buttons();
}

void TSite_Window::Show_Status() {
    if (!Have_Site) {
        L_Status->clear();
        return;
    }
    L_Status->setText(Lang(Text::Site_Status)
                          .arg(Gathered.Flashed())
                          .arg(Gathered.Configurations.size())
                          .arg(Gathered.Verified_As_Planned())
                          .arg(Gathered.Open_Items().size()));
}

void TSite_Window::Show_Progress(const QString &text, int done, int total) {
    L_Progress->setText(text);
    PB_Progress->setRange(0, qMax(0, total));
    PB_Progress->setValue(qMin(done, total));
    PB_Progress->show();
}

void TSite_Window::End_Progress(const QString &text) {
    L_Progress->setText(text);
    PB_Progress->hide();
}

void TSite_Window::Update_Buttons() {
    const bool busy = Busy();
    const bool site = Have_Site && !busy;
    Btn_Cancel->setEnabled(busy);
    Btn_Reload->setEnabled(!busy);
    for (QPushButton *b : {Btn_New_From, Btn_Import, Btn_Report, Btn_Survey, Btn_Verify, Btn_Trunk})
        b->setEnabled(site);
    Btn_Export->setEnabled(Have_Site);
}

// ---- Findings -----------------------------------------------------------------------

void TSite_Window::Show_Findings() {
    QList<TSite_Finding> findings =
        Have_Site ? Site_Rule_Findings(Gathered) : QList<TSite_Finding>();
    for (const QList<TSite_Finding> &wire : std::as_const(Wire_Findings))
        findings += wire;
    Rows->Set_Findings(findings);
    const QSignalBlocker quiet(List_Findings);
    List_Findings->clear();
    for (const TSite_Finding &f : std::as_const(findings)) {
        auto *item = new QListWidgetItem(Finding_Line(f), List_Findings);
        item->setToolTip(FormStyle::Plain_Tip(Finding_Line(f) + u'\n' +
                                              f.Configurations.join(QStringLiteral(", "))));
    }
}

void TSite_Window::Finding_Chosen(int row) {
    if (row < 0 || row >= Rows->Findings().size()) return;
    Select_Names(Rows->Findings().at(row).Configurations);
}

void TSite_Window::Add_Wire_Findings(const QString &source, QList<TSite_Finding> findings) {
    // A run's findings take the place of the last ones from the same source.
    Wire_Findings.insert(source, std::move(findings));
    Show_Findings();
}

// ---- Selection ----------------------------------------------------------------------

QStringList TSite_Window::Selected_Names() const {
    QList<QModelIndex> rows = Tbl_Site->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList names;
    for (const QModelIndex &index : rows)
        names << Rows->Configuration(Filter->mapToSource(index).row()).Site.Name;
    return names;
}

void TSite_Window::Select_Names(const QStringList &names) {
    QItemSelection selection;
    QModelIndex first;
    for (const QString &name : names) {
        const int row = Rows->Row_Of(name);
        if (row < 0) continue;
        const QModelIndex index = Filter->mapFromSource(Rows->index(row, 0));
        if (!index.isValid()) continue;
        selection.select(index, index);
        if (!first.isValid() || index.row() < first.row()) first = index;
    }
    QItemSelectionModel *model = Tbl_Site->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first.isValid()) {
        model->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        Tbl_Site->scrollTo(first);
    }
}

QStringList TSite_Window::Selected_Or_All() const {
    QStringList names = Selected_Names();
    if (!names.isEmpty()) return names;
    for (const TSite_Configuration &c : Gathered.Site.Configurations)
        names << c.Name;
    return names;
}

// ---- A configuration ------------------------------------------------------------------

void TSite_Window::Open_Selected() {
    const QStringList names = Selected_Names();
    if (names.isEmpty()) {
        MsgBox::Error(Lang(Text::Site_Select_First));
        return;
    }
    if (Open_In_Main) Open_In_Main(names.first());
}

void TSite_Window::New_From_Selected() {
    const QStringList names = Selected_Names();
    if (!Have_Site || names.isEmpty()) {
        MsgBox::Error(Lang(Text::Site_Select_First));
        return;
    }
    TSite_Copy_Dialog dialog(this, Gathered.Site.Configurations, Gathered.Extras, names.first());
    if (dialog.exec() != QDialog::Accepted) return;
    const TSite_Copy copy = dialog.Copy();
    QString error;
    switch (Make_Site_Copy(Path_Projects, copy, &error)) {
    case TNew_Result::Created:
        break;
    case TNew_Result::Empty_Name:
        MsgBox::Error(Lang(Text::Name_Empty));
        return;
    case TNew_Result::Exists:
        MsgBox::Error(Lang(Text::Name_Exists));
        return;
    case TNew_Result::Not_Valid:
        MsgBox::Error(error.isEmpty() ? Lang(Text::Name_Not_Valid)
                                      : Lang(Text::Copy_Failed).arg(copy.Name, error));
        return;
    case TNew_Result::Folder_Refused:
        MsgBox::Error(
            Lang(Text::New_Folder_Failed).arg(QDir::toNativeSeparators(Path_Projects), error));
        return;
    }
    Load();
    // The new row is selected once the site is read again.
    Select_After_Load = copy.Name;
}

void TSite_Window::History() {
    const QStringList names = Selected_Names();
    if (names.isEmpty()) {
        MsgBox::Error(Lang(Text::Site_Select_First));
        return;
    }
    TSite_History_Dialog dialog(this, Path_Projects, names.first());
    dialog.Restored = [this, name = names.first()] {
        Select_After_Load = name;
        Load();
    };
    dialog.exec();
}

// ---- The sheet ---------------------------------------------------------------------

void TSite_Window::Export_Sheet() {
    if (!Have_Site) return;
    const QString path =
        Choose_File(true, QString(Lang(Text::Site_Export)).remove(u'&'), Lang(Text::Sheet_Files),
                    QFileInfo(Join_Path(Path_App, QStringLiteral("site.csv"))).absoluteFilePath());
    if (path.isEmpty()) return;
    if (const QString problem = Sheet_Target_Problem(path, Path_Projects, false);
        !problem.isEmpty()) {
        MsgBox::Error(Lang(Text::File_Cannot_Write).arg(QDir::toNativeSeparators(path), problem));
        return;
    }
    QString error;
    if (!Write_File_Atomic(path, Site_Sheet(Gathered.Site.Configurations), &error)) {
        MsgBox::Error(Write_Error_Box({path}, error));
        return;
    }
    End_Progress(Lang(Text::Export_Written).arg(QDir::toNativeSeparators(path)));
}

void TSite_Window::Import_Sheet() {
    if (!Have_Site || Busy()) return;
    const QString path = Choose_File(false, QString(Lang(Text::Site_Import)).remove(u'&'),
                                     Lang(Text::Sheet_Files), Path_App);
    if (path.isEmpty()) return;
    QByteArray bytes;
    QString error;
    if (!Read_File_Bounded(path, Sheet_Max_Bytes, &bytes, &error)) {
        MsgBox::Error(Read_Error_Box(path, error));
        return;
    }
    const QString projects = Path_Projects;
    // The dry run reads the whole site again: off the window thread.
    Show_Progress(Lang(Text::Site_Reading).arg(0).arg(Gathered.Configurations.size()), 0, 0);
    Job.Start(
        [this, bytes, projects, path](const TSite_Job_Context &context) {
            TSheet_Import_Options options;
            options.Dry_Run = true;
            auto result = std::make_shared<TSheet_Import>();
            QString why;
            const bool ok = Import_Site_Sheet(bytes, projects, options, result.get(), &why);
            context.Post([this, ok, why, result, bytes, projects, path] {
                End_Progress(QString());
                if (!ok) {
                    MsgBox::Error(
                        Lang(Text::Import_Failed).arg(QDir::toNativeSeparators(path), why));
                    return;
                }
                TSite_Import_Dialog dialog(this, path, *result);
                if (dialog.exec() != QDialog::Accepted) return;
                TSheet_Import_Options write;
                if (result->New_Clashes() > 0) {
                    if (!MsgBox::Confirm(
                            Lang(Text::Import_Clash_Question).arg(result->New_Clashes())))
                        return;
                    write.Force = true;
                }
                // Rows refused since the dry run still stop it all: Partial stays off.
                TSheet_Import written;
                QString failed;
                if (!Import_Site_Sheet(bytes, projects, write, &written, &failed)) {
                    MsgBox::Error(
                        Lang(Text::Import_Failed).arg(QDir::toNativeSeparators(path), failed));
                    return;
                }
                if (!written.Written) {
                    MsgBox::Error(Lang(Text::Import_Refused).arg(written.Refused()));
                    return;
                }
                int count = 0;
                for (const TSheet_Row_Result &row : written.Rows)
                    count += row.Result == TSheet_Row_Result::Outcome::Created ||
                                     row.Result == TSheet_Row_Result::Outcome::Updated
                                 ? 1
                                 : 0;
                Run_After_Job([this, count] {
                    Load();
                    After_Load_Text = Lang(Text::Import_Written).arg(count);
                });
            });
        },
        [this] { Job_Ended(); });
    Update_Buttons();
}

void TSite_Window::Job_Ended() {
    Update_Buttons();
    if (After_Job) std::exchange(After_Job, {})();
}

void TSite_Window::Run_After_Job(std::function<void()> action) {
    if (Busy())
        After_Job = std::move(action);
    else
        action();
}

// ---- On the wire ----------------------------------------------------------------------

namespace {

QList<TSite_Finding> Wire_Findings_Of(const QList<Bacnet::TFinding> &findings) {
    QList<TSite_Finding> out;
    for (const Bacnet::TFinding &f : findings)
        out.append({TSite_Finding::Kind::Wire, f.Rule, f.Text, f.Configurations, f.Problem});
    return out;
}

} // namespace

void TSite_Window::Survey() {
    if (!Have_Site || Busy()) return;
    const QList<TSite_Configuration> plan = Gathered.Site.Configurations;
    QList<Bacnet::TSurvey_Range> ranges;
    if (E_Range->text().trimmed().isEmpty()) {
        ranges = Bacnet::Planned_Survey_Ranges(plan, Bacnet::Survey_Max_Range);
    } else {
        QList<quint32> addresses;
        QString problem;
        if (!Bacnet::Parse_Range(E_Range->text().trimmed(), Bacnet::Survey_Max_Range, &addresses,
                                 &problem)) {
            MsgBox::Error(Lang(Text::Site_Range_Bad).arg(problem));
            return;
        }
        // A typed range is asked on every port the site plans (the BACnet port
        // when it plans none).
        QList<quint16> ports;
        for (const Bacnet::TSurvey_Range &r :
             Bacnet::Planned_Survey_Ranges(plan, Bacnet::Survey_Max_Range))
            if (!ports.contains(r.Port)) ports << r.Port;
        if (ports.isEmpty()) ports << Bacnet::Default_Port;
        for (quint16 port : ports)
            ranges.append({port, addresses});
    }
    int total = 0;
    for (const Bacnet::TSurvey_Range &r : ranges)
        total += int(r.Addresses.size());
    Show_Progress(Lang(Text::Site_Surveying).arg(0).arg(total).arg(0), 0, total);
    const Bacnet::TTiming timing = Timing;
    Job.Start(
        [this, plan, ranges, total, timing](const TSite_Job_Context &context) {
            QList<Bacnet::TFinding> findings;
            int before = 0, answered = 0;
            for (const Bacnet::TSurvey_Range &range : ranges) {
                if (context.Cancelled()) break;
                Bacnet::TClient client(range.Port);
                client.Set_Timing(timing);
                client.Set_Parallel(Bacnet::Survey_Parallel_Devices);
                client.Set_Cancel([&context] { return context.Cancelled(); });
                const QList<Bacnet::TIdentity> devices = client.Survey(
                    range.Addresses, range.Port, Bacnet::Identify_Depth::Full,
                    [&](int settled, int, int heard) {
                        context.Post(
                            [this, done = before + settled, total, heard = answered + heard] {
                                Show_Progress(
                                    Lang(Text::Site_Surveying).arg(done).arg(total).arg(heard),
                                    done, total);
                            });
                    });
                before += int(range.Addresses.size());
                answered += int(devices.size());
                findings += Bacnet::Compare_Survey(plan, range.Addresses, range.Port, devices,
                                                   client.Send_Failures());
            }
            const bool stopped = context.Cancelled();
            context.Post([this, findings, stopped, total, answered] {
                if (stopped) {
                    End_Progress(Lang(Text::Site_Stopped));
                    return;
                }
                const int problems = Bacnet::Problem_Count(findings);
                int notSent = 0;
                for (const Bacnet::TFinding &f : findings)
                    notSent += f.Rule == QLatin1String("router-not-sent") ? 1 : 0;
                Add_Wire_Findings(Wire_Survey, Wire_Findings_Of(findings));
                QString summary =
                    Lang(answered == 1 ? Text::Site_Survey_Done_One : Text::Site_Survey_Done)
                        .arg(total)
                        .arg(answered)
                        .arg(problems);
                // Routers never asked are no finding against the plan, but the
                // summary must not read as if every planned router had been heard.
                if (notSent > 0)
                    summary = Lang(Text::Site_Survey_Not_Sent).arg(summary).arg(notSent);
                End_Progress(summary);
            });
        },
        [this] { Job_Ended(); });
    Update_Buttons();
}

void TSite_Window::Verify() {
    if (!Have_Site || Busy()) return;
    // Each configuration with settings, at its planned address.
    QList<std::pair<QString, ParGen_Values>> routers;
    for (const QString &name : Selected_Or_All())
        for (const TSite_Configuration &c : Gathered.Site.Configurations)
            if (c.Name == name && c.Has_Values()) routers.append({name, c.Values});
    if (routers.isEmpty()) {
        MsgBox::Error(Lang(Text::Site_Select_First));
        return;
    }
    const QString projects = Path_Projects;
    const Bacnet::TTiming timing = Timing;
    const int count = int(routers.size());
    Show_Progress(Lang(Text::Site_Verifying).arg(routers.first().first).arg(1).arg(count), 0,
                  count);
    Job.Start(
        [this, routers, projects, timing, count](const TSite_Job_Context &context) {
            Bacnet::TClient client(Bacnet::Default_Port);
            QList<TSite_Finding> findings;
            int asPlanned = 0;
            for (int i = 0; i < count && !context.Cancelled(); ++i) {
                const auto &[name, values] = routers.at(i);
                context.Post([this, name = name, i, count] {
                    Show_Progress(Lang(Text::Site_Verifying).arg(name).arg(i + 1).arg(count), i,
                                  count);
                });
                const QString folder = Join_Path(projects, name);
                Bacnet::TVerify_Options options;
                options.Timing = timing;
                options.Wait_Seconds = Bacnet::Answering_Wait_Seconds(timing);
                options.Flashed_Address = Bacnet::Last_Flashed_Address(folder);
                Bacnet::TVerify_Hooks hooks;
                hooks.Cancelled = [&context] { return context.Cancelled(); };
                const Bacnet::TVerify_Result result = Bacnet::Verify_Router(
                    client, Bacnet::Verify_Plan_From_Values(values), options, hooks);
                if (result.Cancelled) break;
                // Recorded as the tool and the update dialog record theirs.
                Bacnet::Record_Update_Verified(folder, result);
                const bool same = result.Outcome == Bacnet::Verify_Outcome::As_Planned;
                asPlanned += same ? 1 : 0;
                findings.append({TSite_Finding::Kind::Wire,
                                 QStringLiteral("verify-") +
                                     QLatin1String(Bacnet::Verify_Outcome_Key(result.Outcome)),
                                 name + QStringLiteral(" (") + result.Address +
                                     QStringLiteral("): ") + Verification_Text(result),
                                 {name},
                                 !same});
            }
            const bool stopped = context.Cancelled();
            context.Post([this, findings, stopped, asPlanned] {
                // Each router's verification takes the place of its last one.
                for (const TSite_Finding &f : findings)
                    Add_Wire_Findings(Wire_Verify + u':' + f.Configurations.value(0), {f});
                End_Progress(
                    stopped ? Lang(Text::Site_Stopped)
                            : Lang(Text::Site_Verify_Done).arg(asPlanned).arg(findings.size()));
                // The histories have new records: where each row stands changed.
                const QString done = L_Progress->text();
                Run_After_Job([this, done] {
                    Load();
                    After_Load_Text = done;
                });
            });
        },
        [this] { Job_Ended(); });
    Update_Buttons();
}

void TSite_Window::Trunk() {
    if (!Have_Site || Busy()) return;
    const QStringList names = Selected_Names();
    const TSite_Configuration *router = nullptr;
    if (!names.isEmpty())
        for (const TSite_Configuration &c : Gathered.Site.Configurations)
            if (c.Name == names.first() && c.Has_Values()) router = &c;
    if (!router) {
        MsgBox::Error(Lang(Text::Site_Select_First));
        return;
    }
    const TSite_Configuration planned = *router;
    const quint32 address = Ipv4_Value(planned.Record.IP_Address);
    const quint16 port = planned.Record.IP_Port;
    const QString dotted = Dotted_Address(address);
    const Bacnet::TTiming timing = Routed_Timing;
    Show_Progress(Lang(Text::Site_Trunk_Asking).arg(dotted).arg(0), 0, 0);
    const QString projects = Path_Projects;
    Job.Start(
        [this, planned, address, port, dotted, timing, projects](const TSite_Job_Context &context) {
            Bacnet::TClient client(port);
            client.Set_Timing(timing);
            client.Set_Cancel([&context] { return context.Cancelled(); });
            bool answered = false;
            const QList<quint16> networks = client.Router_Networks(address, port, &answered);
            QList<Bacnet::TIdentity> devices;
            if (!networks.isEmpty())
                devices = client.Survey_Behind(
                    address, port, networks, Bacnet::Identify_Depth::Name,
                    [&](int, int, int heard) {
                        context.Post([this, dotted, heard] {
                            L_Progress->setText(
                                Lang(Text::Site_Trunk_Asking).arg(dotted).arg(heard));
                        });
                    });
            // Against the site's devices list (PROJECTS/devices.csv, none when
            // there is none or it cannot be read) and the router's own MAC and
            // Max Master.
            QList<TSite_Device> trunk;
            if (!Read_Site_Devices(projects, &trunk, nullptr)) trunk.clear();
            const QList<Bacnet::TFinding> findings =
                networks.isEmpty()
                    ? QList<Bacnet::TFinding>()
                    : Bacnet::Compare_Trunk(&planned, trunk, networks, dotted, devices);
            const bool stopped = context.Cancelled();
            context.Post([this, findings, stopped, dotted, networks, devices] {
                if (stopped) {
                    End_Progress(Lang(Text::Site_Stopped));
                    return;
                }
                if (networks.isEmpty()) {
                    End_Progress(Lang(Text::Trunk_No_Network).arg(dotted));
                    return;
                }
                const int problems = Bacnet::Problem_Count(findings);
                Add_Wire_Findings(Wire_Trunk + u':' + dotted, Wire_Findings_Of(findings));
                End_Progress(
                    Lang(devices.size() == 1 ? Text::Site_Trunk_Done_One : Text::Site_Trunk_Done)
                        .arg(dotted)
                        .arg(devices.size())
                        .arg(problems));
            });
        },
        [this] { Job_Ended(); });
    Update_Buttons();
}

// ---- The report -------------------------------------------------------------------------

void TSite_Window::Report() {
    if (!Have_Site || Busy()) return;
    const QString path = Choose_File(
        true, QString(Lang(Text::Site_Report)).remove(u'&'), Lang(Text::Report_Files),
        QFileInfo(Join_Path(Path_App, QStringLiteral("report.html"))).absoluteFilePath());
    if (path.isEmpty()) return;
    // The form goes by the name's ending: ".pdf" the PDF, anything else the HTML.
    const bool pdf = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    const QString projects = Path_Projects;
    if (const QString problem = Report_Target_Problem(
            path, projects, pdf ? TReport_Form::Pdf : TReport_Form::Html, false);
        !problem.isEmpty()) {
        MsgBox::Error(Lang(Text::Report_Failed).arg(QDir::toNativeSeparators(path), problem));
        return;
    }
    Show_Progress(Lang(Text::Site_Reading).arg(0).arg(Gathered.Configurations.size()), 0, 0);
    Job.Start(
        [this, path, projects, pdf](const TSite_Job_Context &context) {
            TReport_Options options;
            options.Each = [&](const TReport_Configuration &, int done, int total) {
                if (done % Row_Batch == 0 || done == total)
                    context.Post([this, done, total] {
                        Show_Progress(Lang(Text::Site_Reading).arg(done).arg(total), done, total);
                    });
                return !context.Cancelled();
            };
            auto report = std::make_shared<TCommissioning_Report>();
            QString error;
            const bool gathered = Gather_Report(projects, options, report.get(), &error);
            // The HTML is written here; the PDF's layout needs the window thread
            // (its fonts), where it follows.
            const bool ok =
                gathered && (pdf || Write_File_Atomic(path, Report_Html(*report), &error));
            const bool stopped = context.Cancelled();
            context.Post([this, ok, stopped, error, path, pdf, report] {
                if (stopped) {
                    End_Progress(Lang(Text::Site_Stopped));
                    return;
                }
                End_Progress(QString());
                QString why = error;
                QByteArray bytes;
                const bool written = ok && (!pdf || (Report_Pdf(*report, &bytes, &why) &&
                                                     Write_File_Atomic(path, bytes, &why)));
                if (!written) {
                    MsgBox::Error(
                        Lang(Text::Report_Failed).arg(QDir::toNativeSeparators(path), why));
                    return;
                }
                if (MsgBox::Confirm(
                        Lang(Text::Report_Question).arg(QDir::toNativeSeparators(path))))
                    Open_File(path);
            });
        },
        [this] { Job_Ended(); });
    Update_Buttons();
}

void TSite_Window::Cancel() {
    Job.Cancel();
}

// ---- The window -------------------------------------------------------------------------

QString TSite_Window::Geometry_File() const {
    return Join_Path(Path_App, Geometry_File_Name);
}

void TSite_Window::Save_Size() const {
    // A size that cannot be kept only costs the next run its size.
    Write_File_Atomic(Geometry_File(), saveGeometry(), nullptr);
}

void TSite_Window::Restore_Size() {
    QByteArray geometry;
    if (!Read_File_Bounded(Geometry_File(), 64 * 1024, &geometry, nullptr) ||
        !restoreGeometry(geometry))
        resize(980, 640);
    // Never larger than the screen it opens on, whatever its scale: a size kept
    // at 100 % may not fit at 200 %.
    if (const QScreen *on = screen()) {
        const QRect room = on->availableGeometry();
        resize(qBound(minimumWidth(), width(), qMax(minimumWidth(), room.width())),
               qBound(minimumHeight(), height(), qMax(minimumHeight(), room.height())));
        if (!room.contains(frameGeometry()))
            move(qMax(room.left(), qMin(x(), room.right() - width())),
                 qMax(room.top(), qMin(y(), room.bottom() - height())));
    }
}

void TSite_Window::closeEvent(QCloseEvent *event) {
    Job.Cancel();
    Save_Size();
    QWidget::closeEvent(event);
}

void TSite_Window::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape stops what runs first, then empties a filter typed, and closes
        // the window when nothing is left.
        if (Busy())
            Cancel();
        else if (E_Filter->hasFocus() && !E_Filter->text().isEmpty())
            E_Filter->clear();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}
