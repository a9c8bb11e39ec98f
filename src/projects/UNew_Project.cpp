/*
 * Builds an empty dialog that carries nothing but its object name.
 */
#include "UNew_Project.h"

TFNew_Project::TFNew_Project(QWidget *parent) : QDialog(parent) { setObjectName(QStringLiteral("FNew_Project")); }

void TFNew_Project::Set_Lang() {}
