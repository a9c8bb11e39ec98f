/*
 * Names the dialog object and gives Set_Lang an empty body.
 */
#include "UParGen.h"

TFParGen::TFParGen(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("FParGen")); }

void TFParGen::Set_Lang() {}
