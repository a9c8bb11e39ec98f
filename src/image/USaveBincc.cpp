// Placeholder until the image builder is built.
#include "USaveBincc.h"
// Static storage starts zeroed, so every field reads 0 until something writes to it.
TBin_Record Bin_Record;
uint8_t Bin_Buffer[8192];
int32_t Bin_Length = 0;
void Init_Bin_Record() {}
bool Load_Bin_Record(QString *) { return true; }
void Build_Bin_Buffer() {}
bool Create_Bin(QString *) { return true; }
bool Save_Bin(QString *) { return true; }
QByteArray Image_From_ParGen(const QString &, QString *) { return {}; }
