// The application's last guard: an error that an event handler let escape is reported in the
// current language and the program goes on.
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>

#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/SMSVantorApplication.h"
#include "ui/ScriptedPromptService.h"
#include "vb/VbError.h"

using namespace client;

namespace {

// Raises from its event handler for a user event, as a handler that forgot to catch would.
class RaisingObject : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++handled;
            if (handled == 1) throw vb::VbError(vb::err::PathFileAccessError, "Path/File access error");
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

TEST(ApplicationGuard, AnEscapedErrorIsReportedAndTheProgramGoesOn) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    static int argc = 1;
    static char name[] = "application_guard";
    static char* argv[] = {name, nullptr};
    ClientState state;
    state.Language = kLanguageGerman;
    state.ApplicationTitle = "SMS Vantor 1.41";
    {
        SMSVantorApplication app(argc, argv, state);
        ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
        prompts.ExpectMessageBox({.textContains = GetLanguageText(kLanguageGerman, 207) + "\r\nPath/File access error",
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Exclamation,
                                  .caption = QString("SMS Vantor 1.41")});
        RaisingObject target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents();
        prompts.VerifyAllShown();
        // The next event is handled as usual.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(target.handled, 2);
    }
}
