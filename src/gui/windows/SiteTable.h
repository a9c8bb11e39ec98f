// The site window's table: one row per configuration of the site with its
// settings, where it stands and a marker for each finding that names it, and
// the findings themselves (the site rules' clashes, warnings and notes, the
// configurations' own warnings and what the wire said).
#pragma once

#include "report/Report.h"
#include "report/Standing.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

enum class TSite_Column {
    Name,
    Address,
    Port,
    Instance,
    Device_Name,
    Ip_Network,
    Mstp_Network,
    Mac,
    Baud,
    State,
    Flashed,
    Verified,
    Findings,
};
inline constexpr int Site_Column_Count = 13;

// One finding as the pane lists it.
struct TSite_Finding {
    enum class Kind { Clash, Warning, Note, Wire, Open_Item };
    Kind Of = Kind::Clash;
    QString Rule;
    QString Text;               // in English, as the core and the tool give it
    QStringList Configurations; // every configuration it joins
    bool Problem = true;        // wire findings: false for what is as planned
};

// The findings of the site rules over a gathered site: clashes, site warnings,
// notes, each router's open items (as the report has them), then each
// configuration's own warnings, in that order.
QList<TSite_Finding> Site_Rule_Findings(const TCommissioning_Report &report);

// The rows. Filled as the site is read; the findings come with the whole site.
class TSite_Rows : public QAbstractTableModel {
public:
    // The role that sorts: numbers as numbers, addresses by value, text folded.
    static constexpr int Sort_Role = Qt::UserRole + 1;

    TSite_Rows(QObject *parent);

    void Clear();
    // Adds configurations of `projects` as they were gathered.
    void Append(const QString &projects, const QList<TReport_Configuration> &configurations);
    // Gives the rows their markers.
    void Set_Findings(const QList<TSite_Finding> &findings);
    const QList<TSite_Finding> &Findings() const { return All_Findings; }
    // The configuration on a row, and the row of a name (-1: none).
    const TReport_Configuration &Configuration(int row) const { return Rows.at(row).Gathered; }
    TStanding Standing(int row) const { return Rows.at(row).Standing; }
    int Row_Of(const QString &name) const;
    // The column headers follow the catalogue.
    void Set_Lang();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct TRow {
        TReport_Configuration Gathered;
        TStanding Standing = TStanding::No_Settings;
        QStringList Texts;  // per column, but the findings
        QList<int> Markers; // indices into All_Findings
    };
    QString Findings_Text(const TRow &row) const;
    QString Findings_Tip(const TRow &row) const;
    QList<TRow> Rows;
    QList<TSite_Finding> All_Findings;
};

// The text of configuration `c`'s standing in the catalogue's language (one
// not checked with why, from its last verification).
QString Standing_Text(TStanding standing, const TReport_Configuration &c);
// "clash", "warning", ... in the catalogue's language.
QString Finding_Kind_Text(TSite_Finding::Kind kind);
// A finding in one line: "KIND [RULE]: TEXT".
QString Finding_Line(const TSite_Finding &f);

// Sorting by Sort_Role (texts with their numbers counted, "Plant2" before
// "Plant10", case aside) and filtering, case aside, by one column or all.
class TSite_Filter : public QSortFilterProxyModel {
public:
    explicit TSite_Filter(QObject *parent);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
