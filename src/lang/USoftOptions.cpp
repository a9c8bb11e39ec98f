/*
 * A bare dialog whose only setup is the object name FSoftOptions.
 */
#include "USoftOptions.h"

TFSoftOptions::TFSoftOptions(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("FSoftOptions")); }

void TFSoftOptions::Set_Lang() {}
