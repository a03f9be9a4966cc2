#pragma once
// The SMS type catalogue and the captions of the job remark fields.
#include <QString>
#include <cstdint>

namespace client {

class SettingsStore;

// The name of an SMS type number in the language; for another number the port option text of
// the edition (codes 1001 and 1002), else the empty text.
QString GetSMSTypeName(int smsType, int language);
// The number of the first selected option among the flags of optSMSType(0..8); 0 when none.
int16_t GetSelectedSMSType(const bool (&optionChecked)[9]);
QString GetSelectedSMSTypeName(const bool (&optionChecked)[9], int language);
// Caption of job remark field 1 to 6: the stored caption, or for exactly "DEFAULT" the edition's
// default caption in the language.
QString GetJobRemarksFieldCaption(SettingsStore& store, int language, int field);

}  // namespace client
