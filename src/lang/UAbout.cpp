/*
 * A bare dialog whose only setup is the object name FAbout.
 */
#include "UAbout.h"

TFAbout::TFAbout(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("FAbout")); }

