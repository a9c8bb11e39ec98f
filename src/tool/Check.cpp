// rk40913-tool check: the range checks of the communication settings.
#include "Commands.h"
#include "Printers.h"

#include "comm/ParGenChecks.h"
#include "comm/ParGenFile.h"
#include "image/BinWarnings.h"
#include "lang/ULanguage.h"
#include "site/Configuration.h"
#include "site/Rules.h"

const char Check_Help[] =
    "usage: rk40913-tool check IN [--json] | check --defaults [--json]\n"
    "\n"
    "Loads the settings file IN (\"-\": standard input) as the communication\n"
    "settings dialog does (absent values take their default texts) and runs the\n"
    "dialog's range checks in the dialog's order. Prints \"OK\", or the English\n"
    "message of the first failing check. --defaults checks the dialog's starting\n"
    "values instead of a file. Settings that pass every check but that the site's\n"
    "rules find wrong in one configuration alone (ip-address-subnet: an address\n"
    "that is its subnet's network or broadcast address; ip-address-reserved,\n"
    "mask-zero, port-zero) are printed instead of \"OK\" as \"clash [RULE]: ...\",\n"
    "the same rule and text as rk40913-tool site gives, and make the exit code 1.\n"
    "Settings that pass but usually signal a mistake are explained on stderr, one\n"
    "line each, \"rk40913-tool: IN: warning: ...\" (see rk40913-tool site --help for\n"
    "the rules). They never change the exit code.\n"
    "--json prints one object instead: {\"format\": 1, \"file\", \"ok\", \"result\" (\"OK\"\n"
    "or the message), \"entry\" (the message's catalogue entry or null), \"device\"\n"
    "(the image fields the settings give, by their image names), \"warnings\":\n"
    "[{\"rule\", \"text\"}], \"clashes\": [{\"rule\", \"text\"}]}.\n"
    "Exit codes: 0 every check passes and nothing clashes; 1 a check fails or a\n"
    "clash; 2 usage error, no such file, or a file that cannot be read or is not\n"
    "well-formed XML.\n";

namespace {

// The site's rules that judge one configuration's own address, mask and port;
// the others need the rest of the site (network numbers, names) or the image
// builder's view of the gateway flag, which check leaves to site.
const QStringList One_Address_Rules{QStringLiteral("ip-address-reserved"),
                                    QStringLiteral("ip-address-subnet"),
                                    QStringLiteral("mask-zero"), QStringLiteral("port-zero")};

TJson Warnings_Json(const QList<TBin_Warning> &warnings) {
    TJson list = TJson::Array();
    for (const TBin_Warning &w : warnings)
        list.Append(TJson::Object().Add("rule", w.Rule).Add("text", w.Text));
    return list;
}

} // namespace

int Tool_Check(const TTool_Args &args, TTool_IO &io) {
    const bool defaults = args.Has("--defaults");
    if (args.Paths.size() != (defaults ? 0 : 1))
        return io.Usage(defaults ? QStringLiteral("--defaults takes no file")
                                 : QStringLiteral("missing argument"));
    const QString path = defaults ? QString() : args.Paths.at(0);

    ParGen_Values values = ParGen_Defaults();
    if (!defaults) {
        QByteArray bytes;
        QString error;
        if (!Read_Input(path, &bytes, &error) || !Read_ParGen_Bytes(bytes, &values, &error))
            return io.Fail(Exit_Unusable, path, error);
    }
    // As the dialog fills its fields: absent values show their default texts and
    // the gateway box is ticked only for exactly "1".
    const ParGen_Values shown = ParGen_With_Defaults(values);
    const bool gatewayInUse = shown[PG_EN_GAT] == QStringLiteral("1");
    const auto entry = First_Failing_Check(shown, gatewayInUse);
    // The site's rules on this configuration alone (they look only at one whose
    // checks pass): a clash is never "OK".
    QList<TSite_Clash> found, clashes;
    Site_Clashes({Site_Configuration_From_Values(
                     defaults ? QStringLiteral("the default settings") : path, values)},
                 {}, &found, nullptr);
    for (const TSite_Clash &c : found)
        if (One_Address_Rules.contains(c.Rule)) clashes << c;
    QString result = entry ? English_Text(*entry) : QStringLiteral("OK");
    if (!entry && !clashes.isEmpty())
        result = QStringLiteral("clash [%1]: %2").arg(clashes.first().Rule, clashes.first().Text);
    // The warnings look at what the dialog would save, which is what the device gets.
    const TBin_Record record = Record_As_Dialog_Saves(values);
    QList<TBin_Warning> warnings = Bin_Warnings(record, gatewayInUse);
    if (const auto cut = Device_Name_Cut(shown)) warnings << *cut;
    if (args.Has("--json")) {
        TJson json = Json_Document();
        TJson clashList = TJson::Array();
        for (const TSite_Clash &c : clashes)
            clashList.Append(TJson::Object().Add("rule", c.Rule).Add("text", c.Text));
        json.Add("file", TJson::Text_Or_Null(path))
            .Add("ok", !entry && clashes.isEmpty())
            .Add("result", result)
            .Add("entry", entry ? TJson(int(*entry)) : TJson())
            .Add("device", Record_Json(record, true))
            .Add("warnings", Warnings_Json(warnings))
            .Add("clashes", clashList);
        io.Out << json.Text();
    } else {
        io.Out << result << '\n';
        for (const TSite_Clash &c : clashes.mid(entry ? 0 : 1))
            io.Out << "clash [" << c.Rule << "]: " << c.Text << '\n';
        for (const TBin_Warning &w : warnings)
            io.Warn(defaults ? QStringLiteral("default settings") : path, w.Text);
    }
    return entry || !clashes.isEmpty() ? Exit_Negative : Exit_Ok;
}
