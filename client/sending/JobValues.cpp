#include "sending/JobValues.h"

#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"

namespace client {

QString GetSMSTypeName(int smsType, int language) {
    if (smsType >= 1 && smsType <= 9) return SMSTypeNameForLanguage(language, smsType);
    ClientState scratch;
    EditionContext context{scratch};
    int16_t value = static_cast<int16_t>(smsType);
    int32_t number = language;
    QString text;
    int16_t flag = 0;
    if (smsType < -32768 || smsType > 32767) return text;
    GetReleaseVersionProperty(context, 25, value, number, text, flag);  // PortOptionText
    return text;
}

int16_t GetSelectedSMSType(const bool (&optionChecked)[9]) {
    for (int i = 0; i < 9; ++i)
        if (optionChecked[i]) return static_cast<int16_t>(i + 1);
    return 0;  // the edition's DefaultSelectedSMSType leaves 0
}

QString GetSelectedSMSTypeName(const bool (&optionChecked)[9], int language) {
    return GetSMSTypeName(GetSelectedSMSType(optionChecked), language);
}

QString GetJobRemarksFieldCaption(SettingsStore& store, int language, int field) {
    const QString stored = store.GetText(SettingKey(keys::JobRemarksField, field), keys::kDefaultCaption);
    if (stored != keys::kDefaultCaption) return stored;
    return DefaultJobRemarksFieldCaption(language, field);
}

}  // namespace client
