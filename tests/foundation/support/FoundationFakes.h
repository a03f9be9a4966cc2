/*
 * Implements the client view interfaces on plain public fields: setters store, getters answer from
 * what is stored, and a test can preset or inspect the fields directly. FakeMainWindow serves the
 * settings and the edition interface from one option array, so what is placed through one is seen
 * through the other. MessageRecorder does the same for message boxes by way of a hook.
 */
#pragma once
// Stand-ins for the windows the foundation routines touch: they hold the values the routines set
// and record the calls, so tests can check the effect without building the windows.
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "foundation/EditionProfile.h"
#include "foundation/SettingsStore.h"
#include "foundation/ShellHelpers.h"

namespace foundationtest {

struct RecordedMessage {
    QString text;
    QString caption;
    client::MessageIcon icon = client::MessageIcon::None;
};

// Records every message box.
class MessageRecorder {
public:
    // The returned function holds a pointer to this recorder, so the recorder must outlive it and
    // stay at the same address. Messages are appended in call order and no box is shown.
    client::MessageBoxHook Hook() {
        return [this](const QString& text, const QString& caption, client::MessageIcon icon) {
            messages.push_back({text, caption, icon});
        };
    }
    std::vector<RecordedMessage> messages;
};

// By default an option neither exists nor is visible. The FakeMainWindow constructor sets exists
// and the tag, but visible stays false until PlaceSMSTypeOption sets it.
struct FakeOption {
    bool exists = false;
    bool checked = false;
    bool enabled = true;
    QString tag;
    int left = 0, top = 0, width = 0;
    bool visible = false;
};

class FakeMainWindow : public client::MainWindowSettingsView, public client::MainWindowEditionView {
public:
    // Nine option buttons as the edition lays them out ("TRUE" tags), the first one checked.
    FakeMainWindow();

    // MainWindowSettingsView
    void SetAccountTexts(const QString& userkey, const QString& password, const QString& originator) override;
    void SetLanguageMenuChecked(int item, bool checked) override;
    // Must agree with the size of options and with the loop limit in CheckedOption; a larger count
    // would send callers past the end of the array.
    int SMSTypeOptionCount() const override { return 9; }
    bool SMSTypeOptionChecked(int index) const override { return options[index].checked; }
    void SetSMSTypeOptionChecked(int index, bool checked) override;
    void SetSMSTypeOptionEnabled(int index, bool enabled) override { options[index].enabled = enabled; }
    QString SMSTypeOptionTag(int index) const override { return options[index].tag; }
    void SetSendButtonEnabled(bool enabled) override { sendEnabled = enabled; }
    void SetSendButtonCaption(const QString& caption) override { sendCaption = caption; }
    // Appends rather than sets a flag, so a test sees the order of the calls and a combo filled
    // twice.
    void FillJobRemarksCombo(int n) override { filledCombos.push_back(n); }
    // n indexes seven texts directly, so it must be 0 to 6.
    void SetJobRemarksText(int n, const QString& text) override { jobRemarks[n] = text; }
    void SetUseOTADeliveryNotifications(bool checked) override { useOTA = checked; }
    void SetRecipientDeliveryNotification(const QString& number) override { otaNumber = number; }
    void SetDeliveryNotificationBuffered(bool checked) override { otaBuffered = checked; }
    void SetDeliveryNotificationDelivered(bool checked) override { otaDelivered = checked; }
    void SetDeliveryNotificationNotDelivered(bool checked) override { otaNotDelivered = checked; }
    void SetDeliveryNotificationAutomaticDeactivation(bool checked) override { otaAutoDeactivation = checked; }
    void SetDeliveryNotificationShowWarning(bool checked) override { otaShowWarning = checked; }

    // MainWindowEditionView
    void SetCaption(const QString& text) override { caption = text; }
    void ShowEditionMenus() override { menusShown = true; }
    // A later caption for the same menu replaces the earlier one.
    void SetMenuCaption(const QString& menuName, const QString& text) override { menuCaptions[menuName] = text; }
    void PlaceSMSTypeOption(int index, const QString& tag, int left, int top, int width, bool visible) override;
    int CurrentMainTab() const override { return currentTab; }
    void SetProductPicture(bool visible, int left, int top) override;

    // The index of the checked option, -1 when none is.
    int CheckedOption() const;

    QString userkey, password, originator;
    // An item without a key was never set, which differs from one set to false; contains() tells
    // them apart.
    QMap<int, bool> languageMenuChecked;
    std::array<FakeOption, 9> options;
    // Starts enabled, so a routine that disables the button leaves a visible trace.
    bool sendEnabled = true;
    QString sendCaption = QStringLiteral("Send SMS");
    std::vector<int> filledCombos;
    std::array<QString, 7> jobRemarks;
    bool useOTA = false, otaBuffered = false, otaDelivered = false, otaNotDelivered = false;
    bool otaAutoDeactivation = false, otaShowWarning = false;
    QString otaNumber;
    QString caption;
    bool menusShown = false;
    QMap<QString, QString> menuCaptions;
    // No method of the fake changes this; a test assigns it to choose what CurrentMainTab answers.
    int currentTab = 0;
    // pictureSet tells a call that hid the picture from no call at all, since pictureVisible is
    // false in both cases.
    bool pictureSet = false, pictureVisible = false;
    int pictureLeft = 0, pictureTop = 0;
};

class FakeSettingsDialog : public client::SettingsDialogEditionView {
public:
    struct Box {
        bool exists = false;
        int left = 0, top = 0, width = 3000;
    };
    void PlaceSMSTypeCheckBox(int index, int left, int top, int width) override;
    std::array<Box, 9> boxes;
};

}  // namespace foundationtest
