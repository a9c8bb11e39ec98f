/*
 * Builds an empty dialog and sets only its object name.
 */
#include "UOpenConf.h"

TFOpenConf::TFOpenConf(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("FOpenConf")); }

void TFOpenConf::Set_Lang() {}
