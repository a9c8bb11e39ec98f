/*
 * A bare dialog whose only setup is the object name FBootTCP.
 */
#include "UBootTCP.h"

TFBootTCP::TFBootTCP(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("FBootTCP")); }

void TFBootTCP::Set_Lang() {}
