// The words for a router's verification against its configuration: the
// outcome, each value that differs, what could not be read, and an old address
// that still answers, in the catalogue's language. The update dialog and the
// site window show them.
#pragma once

#include "bacnet/Verify.h"

#include <QString>
#include <QStringList>

// A compared setting under the name the settings dialog gives it.
QString Verify_Item_Name(Bacnet::Verify_Item item);
// "Device instance: planned 5, device 6"; `cut` shortens a long value for one line.
QString Difference_Line(const Bacnet::TVerify_Value &v, bool cut);
// The lines of a result, long values cut; *tips (when given) gets the same
// lines whole, with why each value could not be read.
QStringList Verification_Lines(const Bacnet::TVerify_Result &r, QStringList *tips = nullptr);
