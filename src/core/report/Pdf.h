// The commissioning report as a PDF of A4 landscape pages, laid out from its
// HTML by Qt's own text layout and PDF writer: no browser is needed.
#pragma once

#include <QByteArray>
#include <QString>

struct TCommissioning_Report;

// The report's pages: the content of Report_Html, each table row whole on one
// page (a row taller than a page cut between its lines), the table headers
// repeated on every page a table runs over, and at the foot of each page the
// title, the date and "Page N of M". Needs a QGuiApplication (the fonts). False with
// *error when the PDF cannot be made.
bool Report_Pdf(const TCommissioning_Report &report, QByteArray *pdf, QString *error);
