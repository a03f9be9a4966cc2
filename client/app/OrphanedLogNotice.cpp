#include "OrphanedLogNotice.h"

#include <QStringList>

#include "db/OrphanedLog.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LastLanguage.h"

namespace client {

namespace {

constexpr int kTextLogPutAside = 1120;

}  // namespace

void InstallOrphanedLogNotice(const ClientState& state) {
    db::SetOrphanedLogObserver([&state](const std::vector<db::OrphanedLogSetAside>& logs) {
        if (logs.empty()) return;
        QStringList from, to;
        for (const db::OrphanedLogSetAside& log : logs) {
            from << log.from;
            to << log.to;
        }
        // The program's language: the open database's, else the one the program last used (a
        // first start reads no database before it makes one).
        const int language =
            state.CurrentDatabase.IsOpen() && state.Language >= kLanguageEnglish && state.Language <= kLanguageSpanish
                ? state.Language
                : LastUsedLanguage();
        // The name a copy of the database they belong to would take, so that SQLite reads them.
        QString base = logs.front().to;
        base.chop(4);
        const QString message = FillTextMarks(
            GetLanguageText(language, kTextLogPutAside),
            {from.join(QStringLiteral(", ")), logs.front().database, to.join(QStringLiteral(", ")), base});
        // As every box of the program: Qt's buttons in the language of the text, the program's title.
        ShowStartMessage(message, ui::MsgBoxIcon::Exclamation, language);
    });
}

}  // namespace client
