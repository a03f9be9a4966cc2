/*
 * Holds a fixed table of keyboard orders, keyed by window objectName, and applies it to live Qt
 * windows. ListedTabOrder turns a window's entries into the widgets that exist now, and
 * MissingTabOrderControls reports the single names that found none. SetTabOrder uses both: it
 * reads the present focus chain, puts the listed widgets before the remaining ones and links the
 * result pair by pair. Focus proxies and the window's focus policy are changed only while this
 * happens and put back at the end, so the steps in SetTabOrder depend on their sequence.
 */
#include "foundation/TabOrder.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

namespace client {
namespace {

// One entry of a window's order.
struct Entry {
    // The kind decides how names are looked up: Control by the exact objectName, Array and Element
    // by the name with an index appended, IndexGroup by several arrays walked side by side.
    enum class Kind { Control, Array, Element, IndexGroup };
    Kind kind = Kind::Control;
    QStringList names;  // one name; for IndexGroup the arrays taken index by index
    int index = 0;      // Element only
};

// One-letter builders keep the table readable. Names are plain Latin-1 literals and must match the
// widgets' objectName exactly, including case.
Entry C(const char* name) {
    return {Entry::Kind::Control, {QString::fromLatin1(name)}, 0};
}
Entry A(const char* name) {
    return {Entry::Kind::Array, {QString::fromLatin1(name)}, 0};
}
Entry E(const char* name, int index) {
    return {Entry::Kind::Element, {QString::fromLatin1(name)}, index};
}
// The first name leads the group: its loaded elements decide which indexes are visited, so the
// order of the arguments matters.
Entry G(std::initializer_list<const char*> names) {
    Entry e{Entry::Kind::IndexGroup, {}, 0};
    for (const char* n : names) e.names << QString::fromLatin1(n);
    return e;
}

using Table = QHash<QString, std::vector<Entry>>;

// Built once, on the first call, and shared read-only afterwards. The sequence inside each entry
// is the keyboard order itself, so moving a line moves the control. Controls that take no focus
// may be listed too; SetTabOrder drops them when it builds the chain.
const Table& OrderTable() {
    static const Table table = {
        {"frmDBAttributeSettings", {A("chkAttribute"), C("fraDatabaseOptions"), C("cmdSaveSettings"), C("cmdClose")}},
        {"frmDeactivatePendingSMS",
         {C("optDeactivateSMSBasedOnTransactionReferenceNumbers"), C("optDeactivateSMSBasedOnMobileNumbers"),
          C("fraDeactivationMode"), C("fraDeactivationPreview"), C("lstDeactivationPreview"), C("cmdOk"),
          C("cmdCancel")}},
        {"frmDeferredDeliveryTime",
         {C("chkUseDeferredDeliveryTime"),
          C("optSingleSMS"),
          C("optPeriodicSMS"),
          C("dtSingleSMSDeferredDeliveryTimeDate"),
          C("dtSingleSMSDeferredDeliveryTimeTime"),
          C("fraPeriodicSMS"),
          C("cboPeriodicSMSTimeMode"),
          C("dtPeriodicSMSStartingTimeDate"),
          C("dtPeriodicSMSStartingTimeTime"),
          C("dtPeriodicSMSEndingTimeDate"),
          C("dtPeriodicSMSEndingTimeTime"),
          C("txtNumberOfMessages"),
          C("UpDownNumberOfMessages"),
          C("txtWaitingTime"),
          C("UpDownWaitingTime"),
          C("cboWaitingPeriod"),
          C("fraSchedulingPreview"),
          C("lstSchedulingPreview"),
          C("cmdOk"),
          C("cmdCancel")}},
        {"frmDetails", {C("cmdOk"), C("cmdDetails")}},
        {"frmEditJobInfo", {A("cboJobRemarks"), C("txtJobRemarksMemo"), C("cmdOk"), C("cmdClose")}},
        {"frmFilterJoblog", {A("cboJobRemarks"), C("cboSMSType"), C("cboSendingType"), C("cmdOk"), C("cmdCancel")}},
        {"frmFilterSendlog",
         {C("cboRecipientName"), C("cboRecipient"), C("cboDeliveryStatus"), C("cboReasonCode"), C("cmdOk"),
          C("cmdCancel")}},
        {"frmImport",
         {C("cmdSelectFile"), C("cboSeparator"), C("cmdRefreshWindow"), C("cmdRemoveFromImportList"), C("cmdSelectAll"),
          E("cmdSaveRecords", 1), E("cmdSaveRecords", 2), C("cmdClose"), A("cboDatabaseField"), C("grdImport")}},
        {"frmImportLegacy",
         {C("chkImportPhonebook"), C("chkImportSendlog"), C("chkImportTemplates"), C("chkImportSettings"),
          C("cmdImport"), C("cmdSelectFile"), C("cmdClose")}},
        {"frmJoblog",
         {C("cmdDeleteRows"), C("cmdDetails"), C("cmdEdit"), C("cmdExport"), C("cmdFilter"),
          C("cmdDBAttributeSettings"), C("cmdClose"), C("grdJobLog")}},
        {"frmOriginatorCheck",
         {C("txtStep1Originator"), C("cmdStep1CheckOriginator"), C("txtStep2Originator"),
          C("cmdStep2RequestUnlockCode"), C("txtStep3Originator"), C("txtStep3UnlockCode"),
          C("cmdStep3UnlockOriginator"), C("cmdClose")}},
        {"frmPhonebookAddNew",
         {C("txtPhonebookName"), C("txtPhonebookPhoneNumber"), A("txtPhonebookVariableField"), C("cmdSave"),
          C("cmdCancel")}},
        {"frmPhonebookSearch", {C("txtPhonebookSearch"), C("grdPhonebookSearch"), C("cmdOk"), C("cmdCancel")}},
        {"frmSendLog",
         {C("cmdInquireDeliveryNotification"), C("cmdDeleteRows"), C("cmdDetails"), C("cmdFilter"),
          C("cmdDBAttributeSettings"), C("cmdClose"), C("cmdDeliveryQuote"), C("grdSendLog")}},
        {"frmSettings",
         {C("txtUserkey"),
          C("txtPassword"),
          C("txtOriginator"),
          C("cmdOriginatorCheck"),
          C("chkSaveMessagesInSendJournal"),
          A("optLanguage"),
          C("chkUseIndividualFont"),
          C("cmdSelectFont"),
          A("chkSMSTypeEnabled"),
          A("txtPhonebookVariableField"),
          A("txtJobRemarks"),
          C("chkSingleSMSUseUserDefinedLifeTime"),
          C("chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes"),
          C("optSingleSMSUseSpecificSettingsAsLifeTime"),
          C("txtSingleSMSSpecificSettingLifeTime"),
          C("cboSingleSMSSpecificSettingLifeTimeUnit"),
          C("optSingleSMSUseSingleshotAsLifeTime"),
          C("chkPeriodicSMSUseUserDefinedLifeTime"),
          C("chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes"),
          C("optPeriodicSMSUseWaitingTimeAsLifeTime"),
          C("txtPeriodicSMSSpecificSettingLifeTime"),
          C("cboPeriodicSMSSpecificSettingLifeTimeUnit"),
          C("optPeriodicSMSUseSingleshotAsLifeTime"),
          A("optIPConfiguration"),
          C("cmdOk"),
          C("cmdCancel")}},
        {"frmSMSVantor",
         {C("txtUserkey"),
          C("txtPassword"),
          C("txtOriginator"),
          A("optSMSType"),
          C("cmdDeferredDeliveryTime"),
          C("cmdSend"),
          C("lstCurrentJob"),
          C("txtRecipient"),
          C("grdRecipients"),
          C("cmdAddToRecipientList"),
          C("cmdImportRecipientsFromFile"),
          C("cmdRemove"),
          C("cmdClearList"),
          C("cmdDuplicates"),
          C("Command1"),
          C("txtPhonebookName"),
          C("txtPhonebookPhoneNumber"),
          A("txtPhonebookVariableField"),
          C("txtFilter"),
          C("cmdAddRecipientsFromPhonebook"),
          C("cmdAddNew"),
          C("cmdUpdate"),
          C("cmdDelete"),
          C("grdPhonebook"),
          C("txtSMS"),
          C("cboPlaceHolder"),
          C("cmdInsertPlaceHolder"),
          C("cmdPreviewSMSJob"),
          C("chkFlashingSMS"),
          C("chkBlinkingSMS"),
          C("chkReplaceMessage"),
          C("txtTemplateMessage"),
          C("cmdTemplateAddnew"),
          C("cmdTemplateSave"),
          C("cmdTemplateDelete"),
          C("cmdTemplateCopy"),
          C("grdTemplates"),
          C("txtPathLogo"),
          C("cmdSelectHandylogo"),
          C("cmdEditLogo"),
          C("txtMCC"),
          C("txtMNC"),
          C("lstCountrys"),
          C("lstOperators"),
          C("chkRandomLogo"),
          C("txtPathRingtone"),
          C("cmdSelectRingtone"),
          C("txtPathPictureMessage"),
          C("cmdSelectPictureMessage"),
          C("cmdEditPictureMessage"),
          C("txtPictureMessageText"),
          C("txtVCardName"),
          C("txtVCardPhoneNumber"),
          C("chkVCardBlinkingSMS"),
          C("txtMessageData"),
          C("txtXSer"),
          C("chkVoiceMessages"),
          C("chkFaxMessages"),
          C("chkEmailMessages"),
          C("chkOtherMessages"),
          C("chkStoreMessage"),
          C("chkMessageWaitingIndicationBlinkingSMS"),
          C("txtCountVoiceMessages"),
          C("txtCountFaxMessages"),
          C("txtCountEMailMessages"),
          C("txtCountOtherMessages"),
          C("txtMessageWaitingIndication"),
          C("txtUnicode"),
          C("chkFlashingSMSUnicode"),
          C("chkReplaceMessageUnicode"),
          C("txtWAPPushSMSPicturePath"),
          C("cmdSelectWAPPushSMSPicture"),
          C("cmdEditWAPPushSMSPicture"),
          C("txtWAPPushSMSDescription"),
          C("cmdHelpWAPPush"),
          C("cmdTipsAndTricksWAPPush"),
          C("picContainer"),
          C("picHideBottomRightCorner"),
          C("scrlHorizontal"),
          C("scrlVertical"),
          G({"txtTest1", "cmdTestCommand1", "cmdTestCommand2"}),
          A("chkTestCheck2"),
          C("cmdSaveCurrentSettingsAsDefault1"),
          A("chkTestCheck4"),
          C("cmdSaveCurrentSettingsAsDefault2"),
          A("cboJobRemarks"),
          C("txtJobRemarksMemo"),
          C("cmdSaveCurrentJobRemarksAsDefault"),
          C("chkUseOTADeliveryNotifications"),
          C("txtRecipientDeliveryNotification"),
          C("cmdSelectRecipientDeliveryNotification"),
          C("cmdUnlockNotificationRecipient"),
          C("chkDeliveryNotificationBuffered"),
          C("chkDeliveryNotificationDelivered"),
          C("chkDeliveryNotificationNotDelivered"),
          C("chkDeliveryNotificationAutomaticDeactivation"),
          C("chkDeliveryNotificationShowWarning")}},
        {"frmSMSJobPreview", {C("cmdClose"), C("lstPreview")}},
    };
    return table;
}

// The loaded elements of a control array by index.
std::map<int, QWidget*> ArrayElements(const QWidget& window, const QString& arrayName) {
    // The first group is greedy, so only the last underscore with digits after it splits off the
    // index: "chkAttribute_12" gives "chkAttribute" and 12, and "a_1_2" gives "a_1" and 2.
    static const QRegularExpression element(QStringLiteral("^(.+)_(\\d+)$"));
    // The map sorts by number, not by text, so element 2 comes before element 10 whatever order
    // findChildren returns them in.
    std::map<int, QWidget*> result;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QRegularExpressionMatch m = element.match(w->objectName());
        // emplace keeps the widget found first when two names give the same index.
        if (m.hasMatch() && m.captured(1) == arrayName) result.emplace(m.captured(2).toInt(), w);
    }
    return result;
}

// Null when that element is not loaded; the add step in ListedTabOrder skips it.
QWidget* Element(const QWidget& window, const QString& arrayName, int index) {
    return window.findChild<QWidget*>(arrayName + QLatin1Char('_') + QString::number(index));
}

// Tells the window's own controls from the parts Qt builds into its widgets, which are unnamed or
// carry a "qt_" name, and from separate windows that merely have this one as parent.
bool IsControl(const QWidget* w) {
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !w->isWindow();
}

}  // namespace

bool HasTabOrder(const QString& windowName) {
    return OrderTable().contains(windowName);
}

// Resolves the table afresh on each call, so elements loaded since the last call are picked up.
// Focus policy plays no part here; a listed frame is returned like any other control.
QList<QWidget*> ListedTabOrder(const QWidget& window) {
    QList<QWidget*> listed;
    const auto it = OrderTable().constFind(window.objectName());
    if (it == OrderTable().constEnd()) return listed;
    // Skips widgets that were not found and keeps the first position of one reached twice, for
    // instance by an Array entry and an Element entry.
    auto add = [&listed](QWidget* w) {
        if (w && !listed.contains(w)) listed.append(w);
    };
    for (const Entry& entry : *it) {
        switch (entry.kind) {
            case Entry::Kind::Control:
                add(window.findChild<QWidget*>(entry.names.front()));
                break;
            case Entry::Kind::Element:
                add(Element(window, entry.names.front(), entry.index));
                break;
            case Entry::Kind::Array:
                for (const auto& [index, w] : ArrayElements(window, entry.names.front())) add(w);
                break;
            case Entry::Kind::IndexGroup:
                // Goes index by index across the arrays. With elements 0 and 1 loaded, the group
                // in frmSMSVantor gives txtTest1_0, cmdTestCommand1_0, cmdTestCommand2_0, then
                // txtTest1_1 and its two buttons. An index that the first array lacks is not
                // visited, even if a later array has it.
                for (const auto& [index, first] : ArrayElements(window, entry.names.front())) {
                    add(first);
                    for (qsizetype n = 1; n < entry.names.size(); ++n) add(Element(window, entry.names[n], index));
                }
                break;
        }
    }
    return listed;
}

// An empty result means either that nothing is missing or that the window has no entry;
// HasTabOrder tells the two apart.
QStringList MissingTabOrderControls(const QWidget& window) {
    QStringList missing;
    const auto it = OrderTable().constFind(window.objectName());
    if (it == OrderTable().constEnd()) return missing;
    for (const Entry& entry : *it) {
        // Array elements may be missing (they are skipped); single controls must exist.
        if (entry.kind == Entry::Kind::Control && window.findChild<QWidget*>(entry.names.front()) == nullptr)
            missing << entry.names.front();
    }
    return missing;
}

namespace {

// Any policy but NoFocus counts, so a control focused by click alone gets a place in the chain as
// well. QWidget::setTabOrder ignores a pair in which either widget has NoFocus, which is why such
// widgets must not become links.
bool TakesTabFocus(const QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus;
}

// A widget whose focus proxy is one of its own parts (a spin box and its line edit, an editable
// combo box): it moves in the keyboard order as one block with those parts.
bool IsCompound(const QWidget* w) {
    // Proxies can be chained, so the last one is what counts: the widget is compound only if the
    // focus finally lands inside it, not when it is passed to a sibling.
    const QWidget* proxy = w->focusProxy();
    while (proxy && proxy->focusProxy()) proxy = proxy->focusProxy();
    return proxy && w->isAncestorOf(proxy);
}

// A widget that holds controls of the window (a tab control over its pages).
bool HoldsControls(const QWidget& w) {
    // Searches at every depth, so controls on a tab page count although the page lies between them
    // and the tab control. A spin box that contains only Qt's own line edit holds none and stays
    // one block.
    const QList<QWidget*> inside = w.findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [](const QWidget* c) { return IsControl(c); });
}

}  // namespace

// Works in this sequence: resolve the listed controls, detach the container proxies, read the
// present chain, merge both lists, link them, then restore what was changed. Call it once the
// controls exist, and again if elements are loaded later, since it orders only what it finds.
void SetTabOrder(QWidget& window) {
    const QList<QWidget*> listed = ListedTabOrder(window);
    // Returns before anything is touched, so a window without an entry keeps its chain, its
    // proxies and the Tab behaviour of its text boxes.
    if (listed.isEmpty()) return;
    for (const QString& name : MissingTabOrderControls(window))
        qWarning("SetTabOrder: %s has no control %s", qPrintable(window.objectName()), qPrintable(name));

    // Tab moves on from a multi-line text box as from any other control.
    for (QPlainTextEdit* box : window.findChildren<QPlainTextEdit*>()) box->setTabChangesFocus(true);
    for (QTextEdit* box : window.findChildren<QTextEdit*>()) box->setTabChangesFocus(true);

    // A control that holds other controls and hands its focus to one of its parts (a tab control
    // and its tab bar) would move in the order together with everything it holds; while the order
    // is set, it and that part are ordered on their own.
    QList<QPair<QWidget*, QWidget*>> containers;
    // All containers are collected before the first proxy is cleared, because IsCompound follows
    // proxy chains and clearing one could change the answer for another. The direct proxy is
    // stored, not the end of the chain, so that the same link can be put back.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (IsCompound(w) && HoldsControls(*w)) containers.append(qMakePair(w, w->focusProxy()));
    }
    for (const auto& [container, proxy] : containers) container->setFocusProxy(nullptr);

    // The parts of the window that take the focus, in their present keyboard order: each one on
    // its own, except the parts of a compound control, which move with it.
    auto insideCompound = [&window](const QWidget* w) {
        // Looks at the parents between the widget and the window. The containers have lost their
        // proxies by now, so a control on a tab page is not taken for a part of the tab control,
        // while the line edit of a spin box still is.
        for (const QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
            if (IsCompound(p)) return true;
        }
        return false;
    };
    QList<QWidget*> present;
    // The focus chain is a ring, so the walk ends when it comes back to the window.
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        // The ring is shared by the whole top-level window and can pass through widgets outside
        // this one; those are left out, as are child windows.
        if (!window.isAncestorOf(w) || w->isWindow() || present.contains(w)) continue;
        if (TakesTabFocus(w) && !insideCompound(w)) present.append(w);
    }

    // Listed controls come first, then whatever else was in the chain. With B, A listed and A, X,
    // B, Y present, the result is B, A, X, Y.
    QList<QWidget*> order;
    for (QWidget* w : listed) {
        if (TakesTabFocus(w) && !order.contains(w)) order.append(w);
    }
    for (QWidget* w : present) {
        if (!order.contains(w)) order.append(w);
    }
    // The order starts right after the window, so that the first listed control is the one that
    // gets the focus when the window opens. (Qt leaves widgets without focus out of setTabOrder,
    // so the window takes focus for the move.)
    const Qt::FocusPolicy policy = window.focusPolicy();
    window.setFocusPolicy(Qt::TabFocus);
    order.prepend(&window);
    // Each call puts the second widget right behind the first, so the pairs must run from front to
    // back: window, B, A gives window to B, then B to A. A later pair builds on the place the
    // earlier one fixed.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
    // The chain keeps its order after this; only the window's own willingness to take the focus
    // goes back to what it was.
    window.setFocusPolicy(policy);

    // Put back only after the last link is set; with the proxies in place, setTabOrder would move
    // a container together with the controls it holds.
    for (const auto& [container, proxy] : containers) container->setFocusProxy(proxy);
}

}  // namespace client
