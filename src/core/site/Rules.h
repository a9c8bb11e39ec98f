// The rules a site's configurations and devices are checked by across
// configurations: one table, one row and one function per rule (Rules.cpp).
#pragma once

#include "site/Configuration.h"
#include "site/Lists.h"

#include <QList>
#include <QString>
#include <QStringList>

// One mistake across configurations (or of one configuration's addresses), a
// site warning or a site note, as a rule of the table names it.
struct TSite_Clash {
    QString Rule;
    QString Value;              // the number, address, name or segment concerned;
                                // "NETWORK:MAC" for mstp-mac
    QStringList Configurations; // every configuration concerned, in name order
    QList<int> Devices;         // lines of the devices list concerned, in order
    bool Reserved = false;      // device-instance: the instance is in the reserved list
    QString Text;               // one line in English naming all of it
    bool Existing = false;      // an import's clash that the site has already
};

// What a rule's findings are: a clash fails the site, a warning and a note never do.
enum class TSite_Severity { Clash, Warning, Note };

// A row of the rule table: the rule's name and what it finds.
struct TSite_Rule {
    const char *Name;
    TSite_Severity Severity;
    const char *What; // one line in English
    // The warnings of a single configuration (image/BinWarnings.h, names
    // separated by blanks) that a finding of this rule names more exactly, and
    // which it replaces for the configurations it concerns: one fault, one rule.
    const char *Replaces = nullptr;
};

// Every rule, in the order its findings are reported.
QList<TSite_Rule> Site_Rules();

// Takes out of each configuration's warnings those that a finding of the site
// (clash, warning or note) replaces (TSite_Rule::Replaces).
void Drop_Replaced_Warnings(QList<TSite_Configuration> *configurations,
                            const QList<TSite_Clash> &findings);

// The mistakes across the surveyed configurations and the devices, the site
// warnings and the site notes, each list in the table's order, then by value.
void Site_Clashes(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                  QList<TSite_Clash> *clashes, QList<TSite_Clash> *warnings,
                  QList<TSite_Clash> *notes = nullptr);
