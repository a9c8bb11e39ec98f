// The site window's table of configurations and their findings.
#include "windows/SiteTable.h"

#include "base/Ipv4.h"
#include "kit/FormStyle.h"
#include "lang/ULanguage.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

#include <algorithm>

namespace {

// The report's keys for the columns that show a setting.
const char *Setting_Key(TSite_Column column) {
    // These strings must equal the keys of the report's settings, because Append looks the cell
    // texts up by them; a key without a match leaves its cell empty.
    switch (column) {
    case TSite_Column::Address:
        return "ip_address";
    case TSite_Column::Port:
        return "udp_port";
    case TSite_Column::Instance:
        return "device_instance";
    case TSite_Column::Device_Name:
        return "device_name";
    case TSite_Column::Ip_Network:
        return "ip_network";
    case TSite_Column::Mstp_Network:
        return "mstp_network";
    case TSite_Column::Mac:
        return "mstp_mac";
    case TSite_Column::Baud:
        return "baud";
    default:
        // A null tells Append that the column's text does not come from a setting.
        return nullptr;
    }
}

// Columns that sort as whole numbers. The address is left out because its dotted text needs a
// conversion of its own, done in data().
bool Numeric(TSite_Column column) {
    switch (column) {
    case TSite_Column::Port:
    case TSite_Column::Instance:
    case TSite_Column::Ip_Network:
    case TSite_Column::Mstp_Network:
    case TSite_Column::Mac:
    case TSite_Column::Baud:
        return true;
    default:
        return false;
    }
}

// Indexed by column number in headerData, so the order must follow TSite_Column.
const Text Column_Texts[Site_Column_Count] = {
    Text::Site_Col_Name,         Text::Site_Col_Address,     Text::Site_Col_Port,
    Text::Site_Col_Instance,     Text::Site_Col_Device_Name, Text::Site_Col_Ip_Network,
    Text::Site_Col_Mstp_Network, Text::Site_Col_Mac,         Text::Site_Col_Baud,
    Text::Site_Col_State,        Text::Site_Col_Flashed,     Text::Site_Col_Verified,
    Text::Site_Col_Findings,
};

// The worst kind first: a clash, then a wire problem, a warning, a note.
int Severity(const TSite_Finding &f) {
    // A smaller number is worse. An open item ranks with a wire problem, and a wire finding that
    // is no problem comes after the notes.
    switch (f.Of) {
    case TSite_Finding::Kind::Clash:
        return 0;
    case TSite_Finding::Kind::Wire:
        return f.Problem ? 1 : 4;
    case TSite_Finding::Kind::Warning:
        return 2;
    case TSite_Finding::Kind::Note:
        return 3;
    case TSite_Finding::Kind::Open_Item:
        return 1;
    }
    return 4;
}

// Texts with their numbers counted: runs of digits compare by value ("Plant2"
// before "Plant10"), the rest letter case aside; equal that way, as they stand.
bool Text_Less(const QString &a, const QString &b) {
    // Each text has its own position, since equal numbers can differ in length: "007" against "7"
    // moves one by three and the other by one.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Leading zeros aside, a longer run is a larger number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // Stops at the last digit, so "000" still counts as "0" and not as an empty run.
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size();
            // With equal lengths, comparing character by character gives the order by value.
            // Nothing is converted to an integer, so long runs cannot overflow.
            if (const int c = x.compare(y); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar p = a.at(i).toCaseFolded(), q = b.at(j).toCaseFolded();
        if (p != q) return p < q;
        ++i;
        ++j;
    }
    // One text has ended with no difference found; the one with less left comes first, as "Plant"
    // before "Plant2".
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    // Reached by pairs such as "a07" and "a7" or "Plant" and "plant". The plain comparison gives
    // them a fixed order, so different texts never count as equal.
    return a < b;
}

// Copies the report's entries under the given kind; everything but a note is flagged as a problem.
void Add_Clashes(QList<TSite_Finding> *out, const QList<TSite_Clash> &clashes,
                 TSite_Finding::Kind kind) {
    for (const TSite_Clash &c : clashes)
        out->append({kind, c.Rule, c.Text, c.Configurations, kind != TSite_Finding::Kind::Note});
}

} // namespace

// Two standings are worded separately; for the rest the enumerator's number is the distance from
// the first text, so the order of TStanding and of those texts must agree. The reason for a
// missing check is reduced to one line, and is empty without a verification.
QString Standing_Text(TStanding standing, const TReport_Configuration &c) {
    if (standing == TStanding::Not_Back) return Lang(Text::Standing_Not_Back);
    if (standing == TStanding::Not_Checked)
        return Lang(Text::Standing_Not_Checked)
            .arg(c.Verification ? c.Verification->Why.simplified() : QString());
    return Lang(Text_After(Text::Standing_Unreadable, int(standing)));
}

// The open item's text is fetched by name; the other kinds are found by their number, counted from
// the clash text, so both orders must match.
QString Finding_Kind_Text(TSite_Finding::Kind kind) {
    if (kind == TSite_Finding::Kind::Open_Item) return Lang(Text::Site_Kind_Open_Item);
    return Lang(Text_After(Text::Site_Kind_Clash, int(kind)));
}

QString Finding_Line(const TSite_Finding &f) {
    return QStringLiteral("%1 [%2]: %3").arg(Finding_Kind_Text(f.Of), f.Rule, f.Text);
}

// Builds the list that Set_Findings takes. Its order matters: findings of equal severity keep it
// in a row's markers.
QList<TSite_Finding> Site_Rule_Findings(const TCommissioning_Report &report) {
    QList<TSite_Finding> findings;
    Add_Clashes(&findings, report.Site.Clashes, TSite_Finding::Kind::Clash);
    Add_Clashes(&findings, report.Site.Warnings, TSite_Finding::Kind::Warning);
    Add_Clashes(&findings, report.Site.Notes, TSite_Finding::Kind::Note);
    // What keeps each router from being accepted, as the report lists it (the
    // site's own open items are its clashes, listed above).
    for (const TReport_Configuration &c : report.Configurations)
        for (const TReport_Open_Item &item : c.Open_Items)
            findings.append({TSite_Finding::Kind::Open_Item,
                             item.Kind,
                             c.Site.Name + QStringLiteral(": ") + item.Text,
                             {c.Site.Name},
                             true});
    // Warnings attached to the single configurations come last, with the name put in front so that
    // the text is clear away from its row.
    for (const TSite_Configuration &c : report.Site.Configurations)
        for (const TBin_Warning &w : c.Warnings)
            findings.append({TSite_Finding::Kind::Warning,
                             w.Rule,
                             c.Name + QStringLiteral(": ") + w.Text,
                             {c.Name},
                             true});
    return findings;
}

TSite_Rows::TSite_Rows(QObject *parent) : QAbstractTableModel(parent) {}

// Rows and findings go together, because a row's markers are positions in the findings list.
void TSite_Rows::Clear() {
    beginResetModel();
    Rows.clear();
    All_Findings.clear();
    endResetModel();
}

// Adds rows behind the existing ones, so results can arrive in portions. The new rows have no
// markers until Set_Findings runs.
void TSite_Rows::Append(const QString &projects,
                        const QList<TReport_Configuration> &configurations) {
    // An empty list would announce a range whose end lies before its start, which the model
    // interface does not allow.
    if (configurations.isEmpty()) return;
    // The last row is inclusive: 3 configurations added to 5 rows announce 5 to 7.
    beginInsertRows({}, int(Rows.size()), int(Rows.size() + configurations.size() - 1));
    for (const TReport_Configuration &c : configurations) {
        TRow row;
        row.Gathered = c;
        // Worked out once here and stored; painting and sorting use the stored value.
        row.Standing = Configuration_Standing(projects, c);
        QHash<QString, QString> settings;
        for (const TReport_Setting &s : c.Settings())
            settings.insert(s.Key, s.Text);
        // One text is stored per column, empty ones included, so that the column number is the
        // position in Texts. State and findings stay empty here because data() makes their texts
        // when asked.
        for (int col = 0; col < Site_Column_Count; ++col) {
            const auto column = TSite_Column(col);
            QString text;
            if (const char *key = Setting_Key(column))
                text = settings.value(QLatin1String(key));
            else if (column == TSite_Column::Name)
                text = c.Site.Name;
            else if (column == TSite_Column::Flashed && c.Site.Last_Update)
                text = Report_Time_Text(c.Site.Last_Update->Time);
            else if (column == TSite_Column::Verified && c.Verification)
                text = Report_Time_Text(c.Verification->Time);
            row.Texts << text;
        }
        Rows.append(row);
    }
    endInsertRows();
}

// Replaces the earlier findings. The list is stored first because the sort below reads severities
// from it.
void TSite_Rows::Set_Findings(const QList<TSite_Finding> &findings) {
    All_Findings = findings;
    QHash<QString, int> rowOf;
    for (int r = 0; r < Rows.size(); ++r) {
        Rows[r].Markers.clear();
        rowOf.insert(Rows.at(r).Gathered.Site.Name, r);
    }
    // A finding that names two configurations marks both rows; a name without a row is passed
    // over.
    for (int f = 0; f < findings.size(); ++f)
        for (const QString &name : findings.at(f).Configurations)
            if (const auto it = rowOf.constFind(name); it != rowOf.cend())
                Rows[*it].Markers.append(f);
    // Puts the worst marker first, which the icon in data() relies on. Markers with severities 3,
    // 0, 2 end up as 0, 2, 3.
    for (TRow &row : Rows)
        std::stable_sort(row.Markers.begin(), row.Markers.end(), [this](int a, int b) {
            return Severity(All_Findings.at(a)) < Severity(All_Findings.at(b));
        });
    // Without rows there is no valid last index to announce. The other columns do not depend on
    // findings and need no repaint.
    if (!Rows.isEmpty())
        Q_EMIT dataChanged(index(0, int(TSite_Column::Findings)),
                           index(int(Rows.size()) - 1, int(TSite_Column::Findings)));
}

// Compares the exact name, letter case included; -1 means no such row.
int TSite_Rows::Row_Of(const QString &name) const {
    for (int r = 0; r < Rows.size(); ++r)
        if (Rows.at(r).Gathered.Site.Name == name) return r;
    return -1;
}

// Headers, standings and finding kinds are looked up in the current language at each request, so
// announcing a change is enough to redraw them.
void TSite_Rows::Set_Lang() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, Site_Column_Count - 1);
    if (!Rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(Rows.size()) - 1, Site_Column_Count - 1));
}

// A table has no rows below a cell, so a valid parent gets 0.
int TSite_Rows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(Rows.size());
}

int TSite_Rows::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Site_Column_Count;
}

QString TSite_Rows::Findings_Text(const TRow &row) const {
    // One marker per finding: its rule, the worst first.
    QStringList rules;
    for (int f : row.Markers)
        rules << All_Findings.at(f).Rule;
    return rules.join(QStringLiteral(", "));
}

QString TSite_Rows::Findings_Tip(const TRow &row) const {
    QStringList lines;
    for (int f : row.Markers)
        lines << Finding_Line(All_Findings.at(f));
    return lines.join(u'\n');
}

QVariant TSite_Rows::data(const QModelIndex &index, int role) const {
    // An index past the rows gets an empty value before anything is read.
    if (!index.isValid() || index.row() >= Rows.size()) return {};
    const TRow &row = Rows.at(index.row());
    const auto column = TSite_Column(index.column());
    const bool findings = column == TSite_Column::Findings;
    switch (role) {
    case Qt::DisplayRole:
        if (findings) return Findings_Text(row);
        if (column == TSite_Column::State) return Standing_Text(row.Standing, row.Gathered);
        return row.Texts.at(index.column());
    case Qt::ToolTipRole: {
        // Names and messages come from the site's files: shown as they stand.
        QString tip;
        if (findings)
            tip = Findings_Tip(row);
        else if (column == TSite_Column::State)
            tip = row.Gathered.Site.Message;
        else if (column == TSite_Column::Verified && row.Gathered.Verification)
            tip = row.Gathered.Verification->Result_Text();
        // An empty value means no tooltip, instead of an empty box.
        return tip.isEmpty() ? QVariant() : QVariant(FormStyle::Plain_Tip(tip));
    }
    case Qt::DecorationRole: {
        if (!findings || row.Markers.isEmpty()) return {};
        // The first marker is the worst one, thanks to the sort in Set_Findings.
        const int worst = Severity(All_Findings.at(row.Markers.first()));
        // 0 gives the critical icon, 1 and 2 the warning, 3 and 4 the information icon.
        const QStyle::StandardPixmap icon = worst == 0   ? QStyle::SP_MessageBoxCritical
                                            : worst <= 2 ? QStyle::SP_MessageBoxWarning
                                                         : QStyle::SP_MessageBoxInformation;
        return QApplication::style()->standardIcon(icon);
    }
    case Sort_Role: {
        const QString &text = row.Texts.at(index.column());
        // An empty or unreadable number converts to 0 and sorts there.
        if (Numeric(column)) return text.toLongLong();
        if (column == TSite_Column::Address) {
            const QStringList octets = text.split(u'.');
            quint32 value = 0;
            for (const QString &o : octets)
                value = value << 8 | o.toUInt();
            return value;
        }
        // Sorts by the order of the enumerators, so the result does not change with the language.
        if (column == TSite_Column::State) return int(row.Standing);
        // Sorts by the number of findings, not by how bad they are.
        if (findings) return int(row.Markers.size());
        return text;
    }
    default:
        return {};
    }
}

QVariant TSite_Rows::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range check keeps the array access below within bounds; everything else goes to the base
    // class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= Site_Column_Count)
        return QAbstractTableModel::headerData(section, orientation, role);
    return Lang(Column_Texts[section]);
}

TSite_Filter::TSite_Filter(QObject *parent) : QSortFilterProxyModel(parent) {
    // Sorting reads the raw values of this role, while filtering keeps to the displayed text.
    setSortRole(TSite_Rows::Sort_Role);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // -1 searches every column, so a row stays when any of its cells matches.
    setFilterKeyColumn(-1);
}

bool TSite_Filter::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const QVariant a = left.data(sortRole()), b = right.data(sortRole());
    // Text columns use the number-aware comparison; values of other types, such as ports and
    // packed addresses, are left to the base class.
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return Text_Less(a.toString(), b.toString());
    return QSortFilterProxyModel::lessThan(left, right);
}
