/*
 * Builds the main window in code: its menus, its tab pages and the layouts that hold each page's
 * controls, and takes the window down again in the destructor. The constructor first names the
 * data controls and makes the settings store, then adds an empty page per tab and hands the pages
 * to one builder after another. The builders share no locals; their result is the member pointers
 * they fill, which the command wiring at the end of the constructor needs. Most captions are left
 * empty here, and those set here are fixed texts or symbols such as "<<" and "...". Each named
 * control carries its member's name as object name, with "_i" added for the numbered ones.
 */
#include "mainwindow/frmSMSVantor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/FormHelpers.h"
#include "foundation/LineListView.h"
#include "foundation/ProductPicture.h"
#include "ui/FlexGrid.h"
#include "ui/LazyComboBox.h"
#include "ui/NamedWidget.h"
#include "ui/Twips.h"
#include "ui/WrappingCheckBox.h"

namespace client {
namespace {

// Item i of a control array: "name_i".
QString Item(const char* name, int i) {
    // The markers are filled one after the other, %1 with the name and %2 with the number, so
    // Item("optSMSType", 3) gives "optSMSType_3". Code that looks a control up by object name has
    // to build the name in this same form.
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

// The entry is appended, so the order of the calls is the order on screen. The menu owns the
// action, and its text stays empty until someone sets it.
QAction* MakeAction(QMenu* menu, const QString& name) {
    QAction* a = menu->addAction(QString());
    a->setObjectName(name);
    return a;
}

// A separator is an action too. Keeping a pointer and a name for it lets a single line be hidden
// together with the entries it sets apart, as BuildMenus does with mnuSeparator04a.
QAction* MakeSeparator(QMenu* menu, const QString& name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(name);
    return a;
}

// A menu and its title in the bar are two objects: the QMenu holds the entries, its menuAction()
// is what the bar shows. Hiding a title therefore goes through the action. The two get different
// names, for example "mnuFile" and "mnuFileAction", so that a lookup by name finds the one that is
// meant.
QMenu* MakeMenu(QMenuBar* bar, const QString& name) {
    QMenu* m = bar->addMenu(QString());
    m->setObjectName(name);
    m->menuAction()->setObjectName(name + QStringLiteral("Action"));
    return m;
}

}  // namespace

// The order of the steps matters: every page exists before the first builder runs, every builder
// has run before ConnectCommands, and the window is registered at the very end, when its controls
// are there to be used.
frmSMSVantor::frmSMSVantor(ClientState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
    setObjectName(QStringLiteral("frmSMSVantor"));
    // The pair type is deduced as pointer and const char*, so names of different lengths still fit
    // in one list. A new data control needs an entry here to get its object name.
    for (auto [control, name] : {std::pair{&dtaSettings, "dtaSettings"}, std::pair{&dtaPhonebook, "dtaPhonebook"},
                                 std::pair{&dtaCountrys, "dtaCountrys"}, std::pair{&dtaNetworks, "dtaNetworks"},
                                 std::pair{&dtaTemplates, "dtaTemplates"}})
        control->setObjectName(QLatin1String(name));
    // The store works on dtaSettings itself, so the control must be alive for as long as the store
    // uses it. It is made before the pages, so it already exists when the later steps of the
    // constructor run.
    settings_ = std::make_unique<SettingsStore>(dtaSettings);
    // The window keeps the size the user gives it: its smallest size is set here once, room for
    // every tab in each language, so that the tabs' layouts never widen it when a language or a
    // tab changes.
    setMinimumSize(940, 600);
    // The opening size has to be at least the minimum above, since Qt raises a smaller one to the
    // minimum. 980 x 700 leaves 40 pixels of width and 100 of height that the user can take away.
    resize(980, 700);
    BuildMenus();

    // The main window takes ownership of its central widget, so the tab widget and the pages in it
    // are deleted with the window.
    TabMain = ui::MakeNamed<QTabWidget>(this, QStringLiteral("TabMain"));
    setCentralWidget(TabMain);
    std::array<QWidget*, TabCount> pages{};
    for (int i = 0; i < TabCount; ++i) {
        // The page is made without a parent because addTab gives it one. Pages are added in the
        // order 0, 1, 2 and so on, which makes the index in this array equal to the index in
        // TabMain. The Tab... constants work as both; a page inserted or moved later would break
        // TabMain->widget(TabRingtone) and the setTabText calls.
        pages[i] = new QWidget;
        pages[i]->setObjectName(Item("TabMainPage", i));
        TabMain->addTab(pages[i], QString());
    }
    // Each of these builders gets its page from the array and installs one layout on it. A page
    // can carry a single top-level layout, so no builder may run twice for the same page.
    BuildGeneralTab(pages[TabGeneral]);
    BuildRecipientsTab(pages[TabRecipients]);
    BuildTextSMSTab(pages[TabTextSMS]);
    BuildLogoTab(pages[TabLogos]);
    BuildMessageWaitingTab(pages[TabMessageWaiting]);
    BuildUnicodeTab(pages[TabUnicode]);
    BuildWAPPushTab(pages[TabWAPPush]);
    BuildJobinfoTab(pages[TabJobinfo]);
    // The two builders without a page argument fetch their pages from TabMain by index, so they
    // depend on the loop above having added them.
    BuildSimpleTypeTabs();
    BuildTestTabs();
    // Fixed captions, the same in every language.
    TabMain->setTabText(TabMessageWaiting, QStringLiteral("Message Waiting Indication"));
    TabMain->setTabText(TabTest01, QStringLiteral("Test01"));
    TabMain->setTabText(TabTest02, QStringLiteral("Test02"));
    TabMain->setTabText(TabJobinfo, QStringLiteral("Jobinfo"));
    // Wiring comes after the builders because they fill the control pointers it needs. It also
    // comes after the start texts they set, such as the "228" in txtMCC, so a handler connected
    // here is not called for those.
    ConnectCommands();
    SetUpRunLock();
    ui::RegisterForm(this);
}

// The body runs while the members and the child widgets still exist. Afterwards the members are
// destroyed, and the QWidget base then deletes the remaining children.
frmSMSVantor::~frmSMSVantor() {
    // The event hooks call into this window, so they go first: the base classes take the controls
    // down after this window's own part has ended, and that still sends events to the watched ones.
    const QObjectList children = this->children();
    // The loop walks a copy, because deleting a child takes it out of the live list that
    // children() refers to. For a child of another type the cast gives null, and deleting null
    // does nothing. Direct children alone are looked at, so a hook must have the window itself as
    // its parent to be removed here.
    for (QObject* child : children) delete dynamic_cast<CompositionEventHook*>(child);
    // The listener is entered in the state that the caller handed in, not in this window. Its
    // entry has to be taken out by hand, before the window it was made for is gone.
    state_.Runs.RemoveListener(runListener_);
    // Runs last in the body, when the hooks and the listener are gone but the child controls can
    // still be read.
    Form_Unload();
}

// Makes four menus for the bar and two free ones for right-click use. Entries appear in the order
// of the calls, so a new entry goes at the place where it should show. Every pointer is kept in a
// member, since captions, ticks and visibility are set separately from the making.
void frmSMSVantor::BuildMenus() {
    QMenuBar* bar = menuBar();
    mnuFile = MakeMenu(bar, QStringLiteral("mnuFile"));
    mnuOpenDatabase = MakeAction(mnuFile, QStringLiteral("mnuOpenDatabase"));
    mnuOpenDatabaseWithAccess2000 = MakeAction(mnuFile, QStringLiteral("mnuOpenDatabaseWithAccess2000"));
    mnuSeparator01 = MakeSeparator(mnuFile, QStringLiteral("mnuSeparator01"));
    mnuImportTextfiles = MakeAction(mnuFile, QStringLiteral("mnuImportTextfiles"));
    mnuImportLegacy = MakeAction(mnuFile, QStringLiteral("mnuImportLegacy"));
    mnuSeparator02 = MakeSeparator(mnuFile, QStringLiteral("mnuSeparator02"));
    mnuExit = MakeAction(mnuFile, QStringLiteral("mnuExit"));

    mnuAccount = MakeMenu(bar, QStringLiteral("mnuAccount"));
    mnuRegistration = MakeAction(mnuAccount, QStringLiteral("mnuRegistration"));
    mnuSeparator03 = MakeSeparator(mnuAccount, QStringLiteral("mnuSeparator03"));
    mnuBuyCredits = MakeAction(mnuAccount, QStringLiteral("mnuBuyCredits"));
    mnuShowCredits = MakeAction(mnuAccount, QStringLiteral("mnuShowCredits"));
    mnuSeparator12 = MakeSeparator(mnuAccount, QStringLiteral("mnuSeparator12"));
    mnuOriginators = MakeAction(mnuAccount, QStringLiteral("mnuOriginators"));
    mnuSeparator04 = MakeSeparator(mnuAccount, QStringLiteral("mnuSeparator04"));
    mnuJoblog = MakeAction(mnuAccount, QStringLiteral("mnuJoblog"));
    mnuSendlog = MakeAction(mnuAccount, QStringLiteral("mnuSendlog"));
    mnuSeparator04a = MakeSeparator(mnuAccount, QStringLiteral("mnuSeparator04a"));
    mnuTest01 = MakeAction(mnuAccount, QStringLiteral("mnuTest01"));
    mnuCreditTest = MakeAction(mnuAccount, QStringLiteral("mnuCreditTest"));
    mnuTest01->setText(QStringLiteral("MnuTest01..."));
    mnuCreditTest->setText(QStringLiteral("Credit Test"));
    // The line and the two entries below it belong together, so whoever shows one of the entries
    // has to show mnuSeparator04a as well.
    for (QAction* hidden : {mnuSeparator04a, mnuTest01, mnuCreditTest}) hidden->setVisible(false);

    mnuSettings = MakeMenu(bar, QStringLiteral("mnuSettings"));
    // The language entries count from 1, matching names "mnuLanguage_1" and "mnuLanguage_2". Slot
    // 0 is not filled here, so loops over the array must start at 1.
    for (int i = 1; i <= 2; ++i) {
        mnuLanguage[i] = MakeAction(mnuSettings, Item("mnuLanguage", i));
        // A click flips the tick of the clicked entry alone. No action group ties the two together
        // here, so ticking one does not take the tick off the other.
        mnuLanguage[i]->setCheckable(true);
    }
    mnuSeparator05 = MakeSeparator(mnuSettings, QStringLiteral("mnuSeparator05"));
    mnuGeneralSettings = MakeAction(mnuSettings, QStringLiteral("mnuGeneralSettings"));

    mnuInfo = MakeMenu(bar, QStringLiteral("mnuInfo"));
    for (int i = 1; i <= 9; ++i) {
        // The number is padded with zeros to three digits: i = 1 gives "mnuInfo001" and i = 9
        // gives "mnuInfo009". This differs from the "name_i" form that Item makes.
        mnuInfoItems[i] = MakeAction(mnuInfo, QStringLiteral("mnuInfo%1").arg(i, 3, 10, QLatin1Char('0')));
        // The lines are added right after their entry and thus split the nine entries into three
        // groups: 1, then 2 to 8, then 9. Moving an entry means checking both numbers.
        if (i == 1) mnuSeparator06 = MakeSeparator(mnuInfo, QStringLiteral("mnuSeparator06"));
        if (i == 8) mnuSeparator07 = MakeSeparator(mnuInfo, QStringLiteral("mnuSeparator07"));
    }
    // The menu bar shows once start-up has given the menus their captions.
    for (QMenu* m : {mnuFile, mnuAccount, mnuSettings, mnuInfo}) m->menuAction()->setVisible(false);

    // The two menus from here on have the window as owner but are not put in the menu bar, so they
    // stay out of sight until other code opens them.
    mnuEditTop01 = new QMenu(this);
    mnuEditTop01->setObjectName(QStringLiteral("mnuEditTop01"));
    mnuAddRecipientsFromPhonebook01 = MakeAction(mnuEditTop01, QStringLiteral("mnuAddRecipientsFromPhonebook01"));
    mnuMarkAll01 = MakeAction(mnuEditTop01, QStringLiteral("mnuMarkAll01"));
    mnuCopy01 = MakeAction(mnuEditTop01, QStringLiteral("mnuCopy01"));
    mnuDelete = MakeAction(mnuEditTop01, QStringLiteral("mnuDelete"));
    mnuEditTop02 = new QMenu(this);
    mnuEditTop02->setObjectName(QStringLiteral("mnuEditTop02"));
    mnuRemoveFromRecipientList02 = MakeAction(mnuEditTop02, QStringLiteral("mnuRemoveFromRecipientList02"));
    mnuClearList02 = MakeAction(mnuEditTop02, QStringLiteral("mnuClearList02"));
    mnuDuplicates02 = MakeAction(mnuEditTop02, QStringLiteral("mnuDuplicates02"));
    mnuMarkAll02 = MakeAction(mnuEditTop02, QStringLiteral("mnuMarkAll02"));
    mnuCopy02 = MakeAction(mnuEditTop02, QStringLiteral("mnuCopy02"));
}

// Two columns share the width equally: account, message type and options on the left, picture and
// current job on the right. Controls inside a frame are made with the frame as parent, so hiding
// or disabling the frame takes them along.
void frmSMSVantor::BuildGeneralTab(QWidget* page) {
    auto* outer = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* account = new QGridLayout;
    lblUserkey = ui::MakeNamed<QLabel>(page, QStringLiteral("lblUserkey"));
    txtUserkey = ui::MakeNamed<QLineEdit>(page, QStringLiteral("txtUserkey"));
    // The limit holds for text set by code as well as for typing: a longer stored value would be
    // cut to its first 12 characters when it is put in the box.
    txtUserkey->setMaxLength(12);
    lblPassword = ui::MakeNamed<QLabel>(page, QStringLiteral("lblPassword"));
    txtPassword = ui::MakeNamed<QLineEdit>(page, QStringLiteral("txtPassword"));
    // The mode changes the display alone; text() still returns the password as typed.
    txtPassword->setEchoMode(QLineEdit::Password);
    lblOriginator = ui::MakeNamed<QLabel>(page, QStringLiteral("lblOriginator"));
    txtOriginator = ui::MakeNamed<QLineEdit>(page, QStringLiteral("txtOriginator"));
    txtOriginator->setMaxLength(15);
    // The limit has to be set before this line. Read earlier, maxLength() would return Qt's
    // default of 32767 instead of 15, and the box would be asked to reserve that many digits.
    ReserveNumberWidth(*txtOriginator, txtOriginator->maxLength());
    account->addWidget(lblUserkey, 0, 0);
    account->addWidget(txtUserkey, 0, 1);
    account->addWidget(lblPassword, 1, 0);
    account->addWidget(txtPassword, 1, 1);
    account->addWidget(lblOriginator, 2, 0);
    account->addWidget(txtOriginator, 2, 1);
    left->addLayout(account);

    fraSMSType = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraSMSType"));
    auto* types = new QVBoxLayout(fraSMSType);
    // Radio buttons with the same parent exclude each other, so fraSMSType as common parent is
    // what keeps the choice to one type. None is checked here, which is why the send button below
    // starts disabled. The index runs from 0 to 8, unlike the arrays in this window that start at
    // 1.
    for (int i = 0; i < 9; ++i) {
        optSMSType[i] = ui::MakeNamed<QRadioButton>(fraSMSType, Item("optSMSType", i));
        types->addWidget(optSMSType[i]);
    }
    left->addWidget(fraSMSType);

    fraOptions = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraOptions"));
    auto* options = new QVBoxLayout(fraOptions);
    cmdDeferredDeliveryTime = ui::MakeNamed<QPushButton>(fraOptions, QStringLiteral("cmdDeferredDeliveryTime"));
    cmdSend = ui::MakeNamed<QPushButton>(fraOptions, QStringLiteral("cmdSend"));
    cmdSend->setEnabled(false);  // enabled once an SMS type is selected
    options->addWidget(cmdDeferredDeliveryTime);
    options->addWidget(cmdSend);
    left->addWidget(fraOptions);
    cmdSaveCurrentSettingsAsDefault1 =
        ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdSaveCurrentSettingsAsDefault1"));
    // A hidden widget takes no room in its layout, so the column closes up until the button is
    // shown. The same holds for its counterpart on the Jobinfo tab.
    cmdSaveCurrentSettingsAsDefault1->setVisible(false);
    left->addWidget(cmdSaveCurrentSettingsAsDefault1);
    // The stretch takes the height that is left over, so the frames above keep their natural
    // height at the top.
    left->addStretch(1);
    outer->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    imgSMSVantor = ui::MakeNamed<QLabel>(page, QStringLiteral("imgSMSVantor"));
    ShowProductPicture(*imgSMSVantor);
    // The alignment lets the label keep its own width; without it the layout would stretch the
    // label across the whole column.
    right->addWidget(imgSMSVantor, 0, Qt::AlignLeft);
    fraCurrentJob = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraCurrentJob"));
    auto* job = new QVBoxLayout(fraCurrentJob);
    lstCurrentJob = ui::MakeNamed<LineListView>(fraCurrentJob, QStringLiteral("lstCurrentJob"));
    // The view is given the address of a member, so the lines of the job are kept by the window
    // and not by the list control.
    lstCurrentJob->SetModel(&currentJobLines_);
    job->addWidget(lstCurrentJob);
    right->addWidget(fraCurrentJob, 1);
    outer->addLayout(right, 1);
}

// Recipients stand on the left, the phone book on the right, each in a frame with half the width.
// In both frames the row of the grid has the stretch, so a taller window shows more records and
// leaves the boxes as they are.
void frmSMSVantor::BuildRecipientsTab(QWidget* page) {
    auto* outer = new QHBoxLayout(page);
    fraCurrentRecipients = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraCurrentRecipients"));
    auto* rec = new QGridLayout(fraCurrentRecipients);
    lblEnterRecipientManually =
        ui::MakeNamed<QLabel>(fraCurrentRecipients, QStringLiteral("lblEnterRecipientManually"));
    txtRecipient = ui::MakeNamed<QLineEdit>(fraCurrentRecipients, QStringLiteral("txtRecipient"));
    ReserveNumberWidth(*txtRecipient);
    grdRecipients = ui::MakeNamed<ui::FlexGrid>(fraCurrentRecipients, QStringLiteral("grdRecipients"));
    // Every column is as wide as its title in the language of the windows.
    grdRecipients->SetTitlesFit(true);
    // Title row and the columns name, number, Variable1 to Variable3 (the last three hidden).
    grdRecipients->SetCols(5);
    // With one row that is also fixed, the grid starts with nothing but its titles. An empty
    // recipient list therefore has a row count of 1, not 0, and the first recipient goes into row
    // 1.
    grdRecipients->SetRows(1);
    grdRecipients->SetFixedRows(1);
    lblCurrentRecipients = ui::MakeNamed<QLabel>(fraCurrentRecipients, QStringLiteral("lblCurrentRecipients"));
    auto* buttons = new QVBoxLayout;
    cmdAddToRecipientList = ui::MakeNamed<QPushButton>(fraCurrentRecipients, QStringLiteral("cmdAddToRecipientList"));
    cmdImportRecipientsFromFile =
        ui::MakeNamed<QPushButton>(fraCurrentRecipients, QStringLiteral("cmdImportRecipientsFromFile"));
    cmdRemove = ui::MakeNamed<QPushButton>(fraCurrentRecipients, QStringLiteral("cmdRemove"));
    cmdClearList = ui::MakeNamed<QPushButton>(fraCurrentRecipients, QStringLiteral("cmdClearList"));
    cmdDuplicates = ui::MakeNamed<QPushButton>(fraCurrentRecipients, QStringLiteral("cmdDuplicates"));
    Command1 = ui::MakeNamed<QPushButton>(fraCurrentRecipients, QStringLiteral("Command1"));
    Command1->setText(QStringLiteral("Command1"));
    // Kept in the button column but out of sight; being hidden it leaves no gap there.
    Command1->setVisible(false);
    for (QPushButton* b :
         {cmdAddToRecipientList, cmdImportRecipientsFromFile, cmdRemove, cmdClearList, cmdDuplicates, Command1})
        buttons->addWidget(b);
    buttons->addStretch(1);
    // The two captions take the frame's whole width, so that in no language they widen the column
    // of the list beyond what it needs and take the room of the phone book's number box.
    rec->addWidget(lblEnterRecipientManually, 0, 0, 1, 2);
    rec->addWidget(txtRecipient, 1, 0);
    rec->addWidget(grdRecipients, 2, 0);
    rec->addWidget(lblCurrentRecipients, 3, 0, 1, 2);
    // The buttons span rows 1 and 2 in the second column, so the first one is level with the
    // number box and the others run down beside the list.
    rec->addLayout(buttons, 1, 1, 2, 1);
    rec->setRowStretch(2, 1);
    outer->addWidget(fraCurrentRecipients, 1);

    // Made with the page as parent, but placed further down in the layout of fraPhonebook. Adding
    // it there moves it into that frame, so in the end it is shown, hidden and disabled with the
    // phone book.
    cmdAddRecipientsFromPhonebook = ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdAddRecipientsFromPhonebook"));
    cmdAddRecipientsFromPhonebook->setText(QStringLiteral("<<"));

    fraPhonebook = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraPhonebook"));
    auto* pb = new QGridLayout(fraPhonebook);
    // Counts the rows of the phone book frame. A caption and its box share a row, so the counter
    // goes up in the call for the box and not in the one for the caption. Name is row 0, number 1,
    // the variable fields 2 to 4, the filter 5, and the counter then stands at 6. A new field can
    // be put in between without renumbering the rest.
    int row = 0;
    lblPhonebookname = ui::MakeNamed<QLabel>(fraPhonebook, QStringLiteral("lblPhonebookname"));
    txtPhonebookName = ui::MakeNamed<QLineEdit>(fraPhonebook, QStringLiteral("txtPhonebookName"));
    pb->addWidget(lblPhonebookname, row, 0);
    pb->addWidget(txtPhonebookName, row++, 1);
    lblPhonebookPhonenumber = ui::MakeNamed<QLabel>(fraPhonebook, QStringLiteral("lblPhonebookPhonenumber"));
    txtPhonebookPhoneNumber = ui::MakeNamed<QLineEdit>(fraPhonebook, QStringLiteral("txtPhonebookPhoneNumber"));
    ReserveNumberWidth(*txtPhonebookPhoneNumber);
    pb->addWidget(lblPhonebookPhonenumber, row, 0);
    pb->addWidget(txtPhonebookPhoneNumber, row++, 1);
    // The fields are numbered 1 to 3 and slot 0 of both arrays is not filled here.
    for (int i = 1; i <= 3; ++i) {
        lblPhonebookVariableField[i] = ui::MakeNamed<QLabel>(fraPhonebook, Item("lblPhonebookVariableField", i));
        txtPhonebookVariableField[i] = ui::MakeNamed<QLineEdit>(fraPhonebook, Item("txtPhonebookVariableField", i));
        pb->addWidget(lblPhonebookVariableField[i], row, 0);
        pb->addWidget(txtPhonebookVariableField[i], row++, 1);
    }
    lblFilter = ui::MakeNamed<QLabel>(fraPhonebook, QStringLiteral("lblFilter"));
    txtFilter = ui::MakeNamed<QLineEdit>(fraPhonebook, QStringLiteral("txtFilter"));
    pb->addWidget(lblFilter, row, 0);
    pb->addWidget(txtFilter, row++, 1);
    auto* pbButtons = new QVBoxLayout;
    cmdAddNew = ui::MakeNamed<QPushButton>(fraPhonebook, QStringLiteral("cmdAddNew"));
    cmdUpdate = ui::MakeNamed<QPushButton>(fraPhonebook, QStringLiteral("cmdUpdate"));
    cmdDelete = ui::MakeNamed<QPushButton>(fraPhonebook, QStringLiteral("cmdDelete"));
    for (QPushButton* b : {cmdAddNew, cmdUpdate, cmdDelete}) pbButtons->addWidget(b);
    pbButtons->addStretch(1);
    // Here the counter serves as a row span: at 6 it lets the buttons reach over rows 0 to 5,
    // beside all the boxes. The call must stay after the last box and before the next row++, or
    // the buttons would end too early or reach into the row of the "<<" button.
    pb->addLayout(pbButtons, 0, 2, row, 1);
    grdPhonebook = ui::MakeNamed<ui::FlexGrid>(fraPhonebook, QStringLiteral("grdPhonebook"));
    grdPhonebook->SetTitlesFit(true);
    pb->addWidget(cmdAddRecipientsFromPhonebook, row++, 0, 1, 2);  // ends where the search box ends
    pb->addWidget(grdPhonebook, row, 0, 1, 3);
    // The grid was put in row 7 without raising the counter, so the same value names its row here.
    // With another row++ in between, the stretch would go to an empty row and leave a gap under
    // the grid.
    pb->setRowStretch(row, 1);
    outer->addWidget(fraPhonebook, 1);
}

// The message being written is on the left and the stored templates on the right, each with its
// text box, its counters and its buttons. The controls are placed but left without content: the
// placeholder list and the counters are empty after this method.
void frmSMSVantor::BuildTextSMSTab(QWidget* page) {
    auto* outer = new QHBoxLayout(page);
    fraCurrentMessage = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraCurrentMessage"));
    auto* msg = new QGridLayout(fraCurrentMessage);
    txtSMS = ui::MakeNamed<QPlainTextEdit>(fraCurrentMessage, QStringLiteral("txtSMS"));
    lblCharsLeftCurrentMessage = ui::MakeNamed<QLabel>(fraCurrentMessage, QStringLiteral("lblCharsLeftCurrentMessage"));
    lblNeededPartsCurrentMessage =
        ui::MakeNamed<QLabel>(fraCurrentMessage, QStringLiteral("lblNeededPartsCurrentMessage"));
    chkFlashingSMS = ui::MakeNamed<QCheckBox>(fraCurrentMessage, QStringLiteral("chkFlashingSMS"));
    chkBlinkingSMS = ui::MakeNamed<QCheckBox>(fraCurrentMessage, QStringLiteral("chkBlinkingSMS"));
    chkReplaceMessage = ui::MakeNamed<QCheckBox>(fraCurrentMessage, QStringLiteral("chkReplaceMessage"));
    cboPlaceHolder = ui::MakeNamed<QComboBox>(fraCurrentMessage, QStringLiteral("cboPlaceHolder"));
    cmdInsertPlaceHolder = ui::MakeNamed<QPushButton>(fraCurrentMessage, QStringLiteral("cmdInsertPlaceHolder"));
    cmdPreviewSMSJob = ui::MakeNamed<QPushButton>(fraCurrentMessage, QStringLiteral("cmdPreviewSMSJob"));
    lblSMSPartsNote = ui::MakeNamed<QLabel>(fraCurrentMessage, QStringLiteral("lblSMSPartsNote"));
    // Wrapping lets a long note grow in height. On one line its full length would count towards
    // the least width of the frame and push the templates aside.
    lblSMSPartsNote->setWordWrap(true);
    // The counters have lines of their own, so that what they show moves nothing beside them.
    msg->addWidget(txtSMS, 0, 0, 1, 3);
    msg->addWidget(lblCharsLeftCurrentMessage, 1, 0, 1, 3);
    msg->addWidget(lblNeededPartsCurrentMessage, 2, 0, 1, 3);
    msg->addWidget(chkFlashingSMS, 3, 0);
    msg->addWidget(chkBlinkingSMS, 3, 1, 1, 2);
    msg->addWidget(chkReplaceMessage, 4, 0, 1, 3);
    msg->addWidget(cboPlaceHolder, 5, 0);
    msg->addWidget(cmdInsertPlaceHolder, 5, 1);
    msg->addWidget(cmdPreviewSMSJob, 5, 2);
    msg->addWidget(lblSMSPartsNote, 6, 0, 1, 3);
    // The extra height goes to the message text; the counters, options and buttons below keep
    // their natural height.
    msg->setRowStretch(0, 1);
    outer->addWidget(fraCurrentMessage, 1);

    fraTemplates = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraTemplates"));
    auto* tpl = new QGridLayout(fraTemplates);
    grdTemplates = ui::MakeNamed<ui::FlexGrid>(fraTemplates, QStringLiteral("grdTemplates"));
    grdTemplates->SetTitlesFit(true);
    txtTemplateMessage = ui::MakeNamed<QPlainTextEdit>(fraTemplates, QStringLiteral("txtTemplateMessage"));
    // A cap, not a fixed height: the template text stays at 90 pixels or less, and the grid above,
    // whose row has the stretch, gets what remains.
    txtTemplateMessage->setMaximumHeight(90);
    lblCharsLeftTemplate = ui::MakeNamed<QLabel>(fraTemplates, QStringLiteral("lblCharsLeftTemplate"));
    lblNeededPartsTemplate = ui::MakeNamed<QLabel>(fraTemplates, QStringLiteral("lblNeededPartsTemplate"));
    cmdTemplateAddnew = ui::MakeNamed<QPushButton>(fraTemplates, QStringLiteral("cmdTemplateAddnew"));
    cmdTemplateSave = ui::MakeNamed<QPushButton>(fraTemplates, QStringLiteral("cmdTemplateSave"));
    cmdTemplateDelete = ui::MakeNamed<QPushButton>(fraTemplates, QStringLiteral("cmdTemplateDelete"));
    cmdTemplateCopy = ui::MakeNamed<QPushButton>(fraTemplates, QStringLiteral("cmdTemplateCopy"));
    cmdTemplateCopy->setText(QStringLiteral("<<"));
    // The four columns come from the four buttons in row 4. Everything above spans all of them, so
    // a fifth button would need each span raised to 5.
    tpl->addWidget(grdTemplates, 0, 0, 1, 4);
    tpl->addWidget(txtTemplateMessage, 1, 0, 1, 4);
    tpl->addWidget(lblCharsLeftTemplate, 2, 0, 1, 4);
    tpl->addWidget(lblNeededPartsTemplate, 3, 0, 1, 4);
    tpl->addWidget(cmdTemplateCopy, 4, 0);
    tpl->addWidget(cmdTemplateAddnew, 4, 1);
    tpl->addWidget(cmdTemplateSave, 4, 2);
    tpl->addWidget(cmdTemplateDelete, 4, 3);
    tpl->setRowStretch(0, 1);
    outer->addWidget(fraTemplates, 1);
}

// Three parts lie below each other: the file line with its preview, the network choice, and the
// random logos beside the selected one. The page uses four columns, and the frames span them so
// that the two lower frames end at the same right edge as the network frame.
void frmSMSVantor::BuildLogoTab(QWidget* page) {
    auto* outer = new QGridLayout(page);
    lblPathLogo = ui::MakeNamed<QLabel>(page, QStringLiteral("lblPathLogo"));
    txtPathLogo = ui::MakeNamed<QLineEdit>(page, QStringLiteral("txtPathLogo"));
    cmdSelectHandylogo = ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdSelectHandylogo"));
    cmdSelectHandylogo->setText(QStringLiteral("..."));
    cmdEditLogo = ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdEditLogo"));
    imgPreviewOperatorLogo = ui::MakeNamed<QLabel>(page, QStringLiteral("imgPreviewOperatorLogo"));
    // An empty label has almost no size of its own. The minimum keeps the place for the preview,
    // so the page does not jump when a picture is loaded.
    imgPreviewOperatorLogo->setMinimumSize(72, 28);
    outer->addWidget(lblPathLogo, 0, 0);
    outer->addWidget(txtPathLogo, 0, 1);
    outer->addWidget(cmdSelectHandylogo, 0, 2);
    outer->addWidget(cmdEditLogo, 0, 3);
    outer->addWidget(imgPreviewOperatorLogo, 1, 1);

    fraNetworkSettings = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraNetworkSettings"));
    auto* net = new QGridLayout(fraNetworkSettings);
    lblMCC = ui::MakeNamed<QLabel>(fraNetworkSettings, QStringLiteral("lblMCC"));
    txtMCC = ui::MakeNamed<QLineEdit>(fraNetworkSettings, QStringLiteral("txtMCC"));
    // A start value, like the "1" in txtMNC. Both are set before ConnectCommands runs, so they do
    // not set off handlers connected there.
    txtMCC->setText(QStringLiteral("228"));
    lblMNC = ui::MakeNamed<QLabel>(fraNetworkSettings, QStringLiteral("lblMNC"));
    txtMNC = ui::MakeNamed<QLineEdit>(fraNetworkSettings, QStringLiteral("txtMNC"));
    txtMNC->setText(QStringLiteral("1"));
    lblCountry = ui::MakeNamed<QLabel>(fraNetworkSettings, QStringLiteral("lblCountry"));
    lstCountrys = ui::MakeNamed<QListWidget>(fraNetworkSettings, QStringLiteral("lstCountrys"));
    lblOperator = ui::MakeNamed<QLabel>(fraNetworkSettings, QStringLiteral("lblOperator"));
    lstOperators = ui::MakeNamed<QListWidget>(fraNetworkSettings, QStringLiteral("lstOperators"));
    net->addWidget(lblMCC, 0, 0);
    net->addWidget(txtMCC, 0, 1);
    net->addWidget(lblMNC, 0, 2);
    net->addWidget(txtMNC, 0, 3);
    net->addWidget(lblCountry, 1, 0, 1, 2);
    net->addWidget(lblOperator, 1, 2, 1, 2);
    net->addWidget(lstCountrys, 2, 0, 1, 2);
    net->addWidget(lstOperators, 2, 2, 1, 2);
    outer->addWidget(fraNetworkSettings, 2, 0, 1, 4);

    fraRandomLogos = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraRandomLogos"));
    auto* logos = new QGridLayout(fraRandomLogos);
    // Three columns of seven logos, 1215 x 255 twips each.
    for (int i = 0; i <= 20; ++i) {
        imgRandomLogo[i] = ui::MakeNamed<QLabel>(fraRandomLogos, Item("imgRandomLogo", i));
        // A twip is 1/1440 inch, so at 96 dots per inch a pixel is 15 twips and the label gets 81
        // x 17 pixels. The size is fixed, and the box frame is drawn inside it.
        imgRandomLogo[i]->setFixedSize(ui::TwipsToPixelsX(1215), ui::TwipsToPixelsY(255));
        imgRandomLogo[i]->setFrameShape(QFrame::Box);
        imgRandomLogo[i]->setAlignment(Qt::AlignCenter);
        // The division gives the row and the remainder the column, filling line by line: logo 0
        // goes to row 0, column 0, logo 4 to row 1, column 1, and logo 20 to row 6, column 2. Rows
        // 0 to 6 are thus taken, and the controls below start at row 7.
        logos->addWidget(imgRandomLogo[i], i / 3, i % 3);
    }
    chkRandomLogo = ui::MakeNamed<QCheckBox>(fraRandomLogos, QStringLiteral("chkRandomLogo"));
    cmdRandomLogoRefresh = ui::MakeNamed<QPushButton>(fraRandomLogos, QStringLiteral("cmdRandomLogoRefresh"));
    lblRandomLogoSupplier = ui::MakeNamed<QLabel>(fraRandomLogos, QStringLiteral("lblRandomLogoSupplier"));
    lblRandomLogoSupplier->setWordWrap(true);
    logos->addWidget(chkRandomLogo, 7, 0, 1, 3);
    logos->addWidget(cmdRandomLogoRefresh, 8, 0, 1, 3);
    logos->addWidget(lblRandomLogoSupplier, 9, 0, 1, 3);
    // Column 3 holds nothing. It takes the spare width of the frame, so the three logo columns
    // stay close together on the left.
    logos->setColumnStretch(3, 1);
    outer->addWidget(fraRandomLogos, 3, 0, 1, 3);
    fraSelectedRandomLogo = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraSelectedRandomLogo"));
    auto* sel = new QVBoxLayout(fraSelectedRandomLogo);
    imgSelectedRandomLogo = ui::MakeNamed<QLabel>(fraSelectedRandomLogo, QStringLiteral("imgSelectedRandomLogo"));
    // Must match the size used in the logo loop, so that the chosen logo looks the same here as in
    // the list.
    imgSelectedRandomLogo->setFixedSize(ui::TwipsToPixelsX(1215), ui::TwipsToPixelsY(255));
    imgSelectedRandomLogo->setFrameShape(QFrame::Box);
    imgSelectedRandomLogo->setAlignment(Qt::AlignCenter);
    sel->addWidget(imgSelectedRandomLogo);
    sel->addStretch(1);
    outer->addWidget(fraSelectedRandomLogo, 3, 3);
    // The network frame gets the spare height, which gives the two lists in it more lines; the
    // logo labels have a fixed size and could not use it.
    outer->setRowStretch(2, 1);
}

// Fills four pages with few controls each, namely ringtone, picture message, vCard and binary
// data. The blocks are independent of each other, and each installs its own grid on the page it
// fetched by index.
void frmSMSVantor::BuildSimpleTypeTabs() {
    // Ringtone.
    QWidget* ring = TabMain->widget(TabRingtone);
    auto* rl = new QGridLayout(ring);
    lblPathRingtone = ui::MakeNamed<QLabel>(ring, QStringLiteral("lblPathRingtone"));
    txtPathRingtone = ui::MakeNamed<QLineEdit>(ring, QStringLiteral("txtPathRingtone"));
    cmdSelectRingtone = ui::MakeNamed<QPushButton>(ring, QStringLiteral("cmdSelectRingtone"));
    cmdSelectRingtone->setText(QStringLiteral("..."));
    rl->addWidget(lblPathRingtone, 0, 0);
    rl->addWidget(txtPathRingtone, 0, 1);
    rl->addWidget(cmdSelectRingtone, 0, 2);
    // Row 1 is empty and takes the spare height, so the file line stays at the top of the page.
    // The vCard page does the same with its row 3.
    rl->setRowStretch(1, 1);

    // Picture message.
    QWidget* pic = TabMain->widget(TabPictureMessage);
    auto* pl = new QGridLayout(pic);
    lblPathPicture = ui::MakeNamed<QLabel>(pic, QStringLiteral("lblPathPicture"));
    txtPathPictureMessage = ui::MakeNamed<QLineEdit>(pic, QStringLiteral("txtPathPictureMessage"));
    cmdSelectPictureMessage = ui::MakeNamed<QPushButton>(pic, QStringLiteral("cmdSelectPictureMessage"));
    cmdSelectPictureMessage->setText(QStringLiteral("..."));
    cmdEditPictureMessage = ui::MakeNamed<QPushButton>(pic, QStringLiteral("cmdEditPictureMessage"));
    imgPreviewPictureMessage = ui::MakeNamed<QLabel>(pic, QStringLiteral("imgPreviewPictureMessage"));
    imgPreviewPictureMessage->setMinimumSize(72, 28);
    txtPictureMessageText = ui::MakeNamed<QPlainTextEdit>(pic, QStringLiteral("txtPictureMessageText"));
    // Set as plain text, so the <BLINK> marks stay in the box as characters and are not read as
    // markup. The final line break leaves an empty second line below the sample.
    txtPictureMessageText->setPlainText(
        QStringLiteral("Nokia <BLINK>3210 3310 5110 6110 6150 8210 8810 8850<BLINK> support BlinkingSMS\n"));
    lblCounterPictureMessage = ui::MakeNamed<QLabel>(pic, QStringLiteral("lblCounterPictureMessage"));
    pl->addWidget(lblPathPicture, 0, 0);
    pl->addWidget(txtPathPictureMessage, 0, 1);
    pl->addWidget(cmdSelectPictureMessage, 0, 2);
    pl->addWidget(cmdEditPictureMessage, 0, 3);
    pl->addWidget(imgPreviewPictureMessage, 1, 1);
    pl->addWidget(txtPictureMessageText, 2, 0, 1, 4);
    pl->addWidget(lblCounterPictureMessage, 3, 0, 1, 4);
    // The text in row 2 gets the spare height, and the preview above it stays near its minimum
    // size.
    pl->setRowStretch(2, 1);

    // VCard.
    QWidget* vc = TabMain->widget(TabVCard);
    auto* vl = new QGridLayout(vc);
    lblVCardName = ui::MakeNamed<QLabel>(vc, QStringLiteral("lblVCardName"));
    txtVCardName = ui::MakeNamed<QLineEdit>(vc, QStringLiteral("txtVCardName"));
    lblVCardPhoneNumber = ui::MakeNamed<QLabel>(vc, QStringLiteral("lblVCardPhoneNumber"));
    txtVCardPhoneNumber = ui::MakeNamed<QLineEdit>(vc, QStringLiteral("txtVCardPhoneNumber"));
    chkVCardBlinkingSMS = ui::MakeNamed<QCheckBox>(vc, QStringLiteral("chkVCardBlinkingSMS"));
    // A vCard carries one contact, as the phone book keeps one: a name of at most 150 characters
    // and a number of at most 20 (what is typed or pasted beyond that is cut there).
    txtVCardName->setMaxLength(150);
    txtVCardPhoneNumber->setMaxLength(kLongestPhoneNumber);
    // No length is given, so the helper's default applies, in contrast to the originator box,
    // which passes its own limit.
    ReserveNumberWidth(*txtVCardPhoneNumber);
    vl->addWidget(lblVCardName, 0, 0);
    vl->addWidget(txtVCardName, 0, 1);
    vl->addWidget(lblVCardPhoneNumber, 1, 0);
    vl->addWidget(txtVCardPhoneNumber, 1, 1);
    vl->addWidget(chkVCardBlinkingSMS, 2, 1);
    vl->setRowStretch(3, 1);

    // Binary data.
    QWidget* bin = TabMain->widget(TabBinaryData);
    auto* bl = new QGridLayout(bin);
    lblMessagedata = ui::MakeNamed<QLabel>(bin, QStringLiteral("lblMessagedata"));
    txtMessageData = ui::MakeNamed<QPlainTextEdit>(bin, QStringLiteral("txtMessageData"));
    // A sample payload: an operator logo of 72 x 14 pixels in hexadecimal.
    QString sample = QStringLiteral("00480E01");
    while (sample.size() < 266) sample += QStringLiteral("FF00");
    // The first 8 characters plus 65 times the 4 characters of "FF00" make 268, because 264 was
    // still below the limit. Cutting to 266 drops the last "00", so the sample ends in "FF" and
    // holds an even number of digits, 133 bytes.
    sample.truncate(266);
    txtMessageData->setPlainText(sample + QLatin1Char('\n'));
    lblXSer = ui::MakeNamed<QLabel>(bin, QStringLiteral("lblXSer"));
    txtXSer = ui::MakeNamed<QLineEdit>(bin, QStringLiteral("txtXSer"));
    txtXSer->setText(QStringLiteral("010706050415821582"));
    bl->addWidget(lblMessagedata, 0, 0);
    bl->addWidget(txtMessageData, 1, 0, 1, 2);
    bl->addWidget(lblXSer, 2, 0);
    bl->addWidget(txtXSer, 2, 1);
    bl->setRowStretch(1, 1);
}

void frmSMSVantor::BuildMessageWaitingTab(QWidget* page) {
    auto* l = new QGridLayout(page);
    // Builds one line of the page: check box, caption and count. The pointers come in by reference
    // because the helper has to store the new widgets in the members themselves; passed by value,
    // the members would stay unset. The helper captures the locals by reference too, so it may not
    // be kept beyond this method.
    auto row = [&](int r, QCheckBox*& chk, const char* chkName, QLabel*& lbl, const char* lblName, QSpinBox*& txt,
                   const char* txtName) {
        chk = ui::MakeNamed<QCheckBox>(page, QLatin1String(chkName));
        lbl = ui::MakeNamed<QLabel>(page, QLatin1String(lblName));
        txt = ui::MakeNamed<QSpinBox>(page, QLatin1String(txtName));
        // Without this line the spin box would stop at 99, Qt's default. The range also guards
        // values set by code: 300 becomes 255 and -1 becomes 0.
        txt->setRange(0, 255);
        l->addWidget(chk, r, 0);
        l->addWidget(lbl, r, 1);
        l->addWidget(txt, r, 2);
    };
    row(0, chkVoiceMessages, "chkVoiceMessages", lblCountVoiceMessages, "lblCountVoiceMessages", txtCountVoiceMessages,
        "txtCountVoiceMessages");
    row(1, chkFaxMessages, "chkFaxMessages", lblCountFaxMessages, "lblCountFaxMessages", txtCountFaxMessages,
        "txtCountFaxMessages");
    row(2, chkEmailMessages, "chkEmailMessages", lblCountEMailMessages, "lblCountEMailMessages", txtCountEMailMessages,
        "txtCountEMailMessages");
    row(3, chkOtherMessages, "chkOtherMessages", lblCountOtherMessages, "lblCountOtherMessages", txtCountOtherMessages,
        "txtCountOtherMessages");
    chkStoreMessage = ui::MakeNamed<QCheckBox>(page, QStringLiteral("chkStoreMessage"));
    chkMessageWaitingIndicationBlinkingSMS =
        ui::MakeNamed<QCheckBox>(page, QStringLiteral("chkMessageWaitingIndicationBlinkingSMS"));
    lblMessageWaitingIndication = ui::MakeNamed<QLabel>(page, QStringLiteral("lblMessageWaitingIndication"));
    txtMessageWaitingIndication = ui::MakeNamed<QPlainTextEdit>(page, QStringLiteral("txtMessageWaitingIndication"));
    l->addWidget(chkStoreMessage, 4, 0, 1, 3);
    l->addWidget(chkMessageWaitingIndicationBlinkingSMS, 5, 0, 1, 3);
    l->addWidget(lblMessageWaitingIndication, 6, 0, 1, 3);
    l->addWidget(txtMessageWaitingIndication, 7, 0, 1, 4);
    l->setRowStretch(7, 1);
    // Column 3 is empty in the rows of the counts and takes the spare width, which keeps the spin
    // boxes narrow. The text box in row 7 spans this column as well and so reaches the right edge.
    l->setColumnStretch(3, 1);
}

// A smaller relative of the text page, in a single frame: it has one label for the characters left
// and no label for the parts needed.
void frmSMSVantor::BuildUnicodeTab(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    fraCurrentMessageUnicode = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraCurrentMessageUnicode"));
    auto* l = new QGridLayout(fraCurrentMessageUnicode);
    txtUnicode = ui::MakeNamed<QPlainTextEdit>(fraCurrentMessageUnicode, QStringLiteral("txtUnicode"));
    lblCharsLeftCurrentMessageUnicode =
        ui::MakeNamed<QLabel>(fraCurrentMessageUnicode, QStringLiteral("lblCharsLeftCurrentMessageUnicode"));
    chkFlashingSMSUnicode = ui::MakeNamed<QCheckBox>(fraCurrentMessageUnicode, QStringLiteral("chkFlashingSMSUnicode"));
    chkFlashingSMSUnicode->setText(QStringLiteral("Flash SMS"));  // its design caption in every language
    chkReplaceMessageUnicode =
        ui::MakeNamed<QCheckBox>(fraCurrentMessageUnicode, QStringLiteral("chkReplaceMessageUnicode"));
    lblUCSNote = ui::MakeNamed<QLabel>(fraCurrentMessageUnicode, QStringLiteral("lblUCSNote"));
    lblUCSNote->setWordWrap(true);
    l->addWidget(txtUnicode, 0, 0);
    l->addWidget(lblCharsLeftCurrentMessageUnicode, 1, 0);
    l->addWidget(chkFlashingSMSUnicode, 2, 0);
    l->addWidget(chkReplaceMessageUnicode, 3, 0);
    l->addWidget(lblUCSNote, 4, 0);
    // As on the text page, the message box gets the spare height and the lines under it stay
    // together at the bottom.
    l->setRowStretch(0, 1);
    outer->addWidget(fraCurrentMessageUnicode);
}

// The upper rows take the path, description and buttons. Below them picContainer forms a small
// viewer of its own, a grid of two by two with the picture, two scroll bars and the corner between
// them.
void frmSMSVantor::BuildWAPPushTab(QWidget* page) {
    auto* l = new QGridLayout(page);
    lblPathWAPPushPicture = ui::MakeNamed<QLabel>(page, QStringLiteral("lblPathWAPPushPicture"));
    txtWAPPushSMSPicturePath = ui::MakeNamed<QLineEdit>(page, QStringLiteral("txtWAPPushSMSPicturePath"));
    cmdSelectWAPPushSMSPicture = ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdSelectWAPPushSMSPicture"));
    cmdSelectWAPPushSMSPicture->setText(QStringLiteral("..."));
    lblWAPPushPictureDescription = ui::MakeNamed<QLabel>(page, QStringLiteral("lblWAPPushPictureDescription"));
    txtWAPPushSMSDescription = ui::MakeNamed<QLineEdit>(page, QStringLiteral("txtWAPPushSMSDescription"));
    cmdEditWAPPushSMSPicture = ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdEditWAPPushSMSPicture"));
    cmdHelpWAPPush = ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdHelpWAPPush"));
    cmdTipsAndTricksWAPPush = ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdTipsAndTricksWAPPush"));
    l->addWidget(lblPathWAPPushPicture, 0, 0);
    l->addWidget(txtWAPPushSMSPicturePath, 0, 1);
    l->addWidget(cmdSelectWAPPushSMSPicture, 0, 2);
    l->addWidget(lblWAPPushPictureDescription, 1, 0);
    l->addWidget(txtWAPPushSMSDescription, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdEditWAPPushSMSPicture);
    buttons->addWidget(cmdHelpWAPPush);
    buttons->addWidget(cmdTipsAndTricksWAPPush);
    // Keeps the three buttons at their natural width on the left; otherwise they would be
    // stretched over the whole row.
    buttons->addStretch(1);
    l->addLayout(buttons, 2, 0, 1, 3);
    lblWAPPushSMSPictureDetails = ui::MakeNamed<QLabel>(page, QStringLiteral("lblWAPPushSMSPictureDetails"));
    l->addWidget(lblWAPPushSMSPictureDetails, 3, 0, 1, 3);
    picContainer = ui::MakeNamed<QFrame>(page, QStringLiteral("picContainer"));
    picContainer->setVisible(false);  // shown when a picture path is given
    auto* pcl = new QGridLayout(picContainer);
    // With no margins and no spacing the scroll bars touch the picture and the corner piece fits
    // exactly between their ends.
    pcl->setContentsMargins(0, 0, 0, 0);
    pcl->setSpacing(0);
    imgPreviewWAPPushSMSPicture = ui::MakeNamed<QLabel>(picContainer, QStringLiteral("imgPreviewWAPPushSMSPicture"));
    scrlHorizontal = ui::MakeNamed<QScrollBar>(picContainer, QStringLiteral("scrlHorizontal"));
    scrlHorizontal->setOrientation(Qt::Horizontal);
    scrlVertical = ui::MakeNamed<QScrollBar>(picContainer, QStringLiteral("scrlVertical"));
    scrlVertical->setOrientation(Qt::Vertical);
    picHideBottomRightCorner = ui::MakeNamed<QFrame>(picContainer, QStringLiteral("picHideBottomRightCorner"));
    // Each part is hidden explicitly, so showing picContainer later does not bring these three up
    // with it: code that needs a scroll bar must show it itself. The casts give the list one
    // element type, as the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(scrlHorizontal), static_cast<QWidget*>(scrlVertical),
                       static_cast<QWidget*>(picHideBottomRightCorner)})
        w->setVisible(false);
    pcl->addWidget(imgPreviewWAPPushSMSPicture, 0, 0);
    pcl->addWidget(scrlVertical, 0, 1);
    pcl->addWidget(scrlHorizontal, 1, 0);
    pcl->addWidget(picHideBottomRightCorner, 1, 1);
    l->addWidget(picContainer, 4, 0, 1, 3);
    // Row 5 is empty and takes the spare height, so the picture area follows directly below the
    // details line.
    l->setRowStretch(5, 1);
}

// Prepares two pages with three frames. The control arrays are used from slot 1, and slot 0 is not
// filled here.
void frmSMSVantor::BuildTestTabs() {
    QWidget* t11 = TabMain->widget(TabTest01);
    auto* l11 = new QVBoxLayout(t11);
    fraTestframe1 = ui::MakeNamed<QGroupBox>(t11, QStringLiteral("fraTestframe1"));
    auto* f1 = new QHBoxLayout(fraTestframe1);
    lblTestLabel1[1] = ui::MakeNamed<QLabel>(fraTestframe1, Item("lblTestLabel1", 1));
    txtTest1[1] = ui::MakeNamed<QLineEdit>(fraTestframe1, Item("txtTest1", 1));
    cmdTestCommand1[1] = ui::MakeNamed<QPushButton>(fraTestframe1, Item("cmdTestCommand1", 1));
    cmdTestCommand1[1]->setText(QStringLiteral("..."));
    cmdTestCommand2[1] = ui::MakeNamed<QPushButton>(fraTestframe1, Item("cmdTestCommand2", 1));
    cmdTestCommand2[1]->setText(QStringLiteral("..."));
    // Starts disabled, unlike the first button beside it, so it cannot be pressed until other code
    // enables it.
    cmdTestCommand2[1]->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(lblTestLabel1[1]), static_cast<QWidget*>(txtTest1[1]),
                       static_cast<QWidget*>(cmdTestCommand1[1]), static_cast<QWidget*>(cmdTestCommand2[1])})
        f1->addWidget(w);
    fraTestFrame2 = ui::MakeNamed<QGroupBox>(t11, QStringLiteral("fraTestFrame2"));
    auto* f2 = new QHBoxLayout(fraTestFrame2);
    chkTestCheck2[1] = ui::MakeNamed<QCheckBox>(fraTestFrame2, Item("chkTestCheck2", 1));
    lblTestLabel2[1] = ui::MakeNamed<QLabel>(fraTestFrame2, Item("lblTestLabel2", 1));
    f2->addWidget(chkTestCheck2[1]);
    f2->addWidget(lblTestLabel2[1]);
    l11->addWidget(fraTestframe1);
    l11->addWidget(fraTestFrame2);
    l11->addStretch(1);

    QWidget* t12 = TabMain->widget(TabTest02);
    auto* l12 = new QVBoxLayout(t12);
    fraTestFrame4 = ui::MakeNamed<QGroupBox>(t12, QStringLiteral("fraTestFrame4"));
    auto* f4 = new QHBoxLayout(fraTestFrame4);
    chkTestCheck4[1] = ui::MakeNamed<QCheckBox>(fraTestFrame4, Item("chkTestCheck4", 1));
    lblTestLabel4[1] = ui::MakeNamed<QLabel>(fraTestFrame4, Item("lblTestLabel4", 1));
    f4->addWidget(chkTestCheck4[1]);
    f4->addWidget(lblTestLabel4[1]);
    l12->addWidget(fraTestFrame4);
    l12->addStretch(1);
    // The frames are hidden but their tabs are not, so both pages look empty at first. Showing a
    // frame brings its controls along, since none of them was hidden on its own.
    for (QGroupBox* f : {fraTestframe1, fraTestFrame2, fraTestFrame4}) f->setVisible(false);
}

// Stacks the job remarks beside the job summary, the notification options below them, and the save
// buttons at the bottom. The controls for the notification number share one row; the sentences
// above and below it span the full width.
void frmSMSVantor::BuildJobinfoTab(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    fraJobRemarks = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraJobRemarks"));
    auto* rem = new QGridLayout(fraJobRemarks);
    for (int i = 1; i <= 6; ++i) {
        lblJobRemarks[i] = ui::MakeNamed<QLabel>(fraJobRemarks, Item("lblJobRemarks", i));
        cboJobRemarks[i] = ui::MakeNamed<ui::LazyComboBox>(fraJobRemarks, Item("cboJobRemarks", i));
        // Editable, so a remark can be typed freely and need not be one of the entries. Code must
        // therefore read the text and not rely on the current index.
        cboJobRemarks[i]->setEditable(true);
        // Twice Qt's default of 10 lines before the opened list starts to scroll.
        cboJobRemarks[i]->setMaxVisibleItems(20);
        // Puts two pairs of caption and box in each row. The caption goes to column 0 or 2 and its
        // box one to the right: i = 1 gives row 0, columns 0 and 1; i = 2 gives row 0, columns 2
        // and 3; i = 6 gives row 2, columns 2 and 3. Row 3 is thus free for the memo.
        rem->addWidget(lblJobRemarks[i], (i - 1) / 2, ((i - 1) % 2) * 2);
        rem->addWidget(cboJobRemarks[i], (i - 1) / 2, ((i - 1) % 2) * 2 + 1);
    }
    lblJobRemarksMemo = ui::MakeNamed<QLabel>(fraJobRemarks, QStringLiteral("lblJobRemarksMemo"));
    txtJobRemarksMemo = ui::MakeNamed<QPlainTextEdit>(fraJobRemarks, QStringLiteral("txtJobRemarksMemo"));
    txtJobRemarksMemo->setMaximumHeight(80);
    rem->addWidget(lblJobRemarksMemo, 3, 0);
    rem->addWidget(txtJobRemarksMemo, 3, 1, 1, 3);
    // The 3 here and the 2 for the summary frame share the spare width in that proportion, so the
    // boxes get more of it than the summary.
    top->addWidget(fraJobRemarks, 3);

    // The summary of the next job; the preview of the current job sets texts and visibility.
    fraAdditionalInformation = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraAdditionalInformation"));
    auto* add = new QVBoxLayout(fraAdditionalInformation);
    for (int i = 1; i <= 8; ++i) {
        lblAutoGeneratedRemarks[i] =
            ui::MakeNamed<QLabel>(fraAdditionalInformation, Item("lblAutoGeneratedRemarks", i));
        // 1 to 5 always show; 6 to 8 only for a deferred job.
        if (i >= 6) lblAutoGeneratedRemarks[i]->setVisible(false);
        // The three hidden labels are added as well. They take no room while hidden, and once
        // shown they appear in order below the fifth.
        add->addWidget(lblAutoGeneratedRemarks[i]);
    }
    add->addStretch(1);
    top->addWidget(fraAdditionalInformation, 2);
    outer->addLayout(top);

    fraDeliveryNotificationsPerSMS = ui::MakeNamed<QGroupBox>(page, QStringLiteral("fraDeliveryNotificationsPerSMS"));
    auto* dn = new QGridLayout(fraDeliveryNotificationsPerSMS);
    // The captions of the notification options are sentences with the number in them: they go on
    // in a second line where the window is narrower than they are long.
    chkUseOTADeliveryNotifications = ui::MakeNamed<ui::WrappingCheckBox>(
        fraDeliveryNotificationsPerSMS, QStringLiteral("chkUseOTADeliveryNotifications"));
    lblOTANotificationPhonenumber =
        ui::MakeNamed<QLabel>(fraDeliveryNotificationsPerSMS, QStringLiteral("lblOTANotificationPhonenumber"));
    txtRecipientDeliveryNotification =
        ui::MakeNamed<QLineEdit>(fraDeliveryNotificationsPerSMS, QStringLiteral("txtRecipientDeliveryNotification"));
    // This box is one that the phone book search can fill: on Ok the dialog replaces its text with
    // the chosen number.
    ReserveNumberWidth(*txtRecipientDeliveryNotification);
    cmdSelectRecipientDeliveryNotification = ui::MakeNamed<QPushButton>(
        fraDeliveryNotificationsPerSMS, QStringLiteral("cmdSelectRecipientDeliveryNotification"));
    cmdSelectRecipientDeliveryNotification->setText(QStringLiteral("..."));
    cmdUnlockNotificationRecipient =
        ui::MakeNamed<QPushButton>(fraDeliveryNotificationsPerSMS, QStringLiteral("cmdUnlockNotificationRecipient"));
    // Has column 3 to itself, so showing it does not move the "..." button beside the number box.
    cmdUnlockNotificationRecipient->setVisible(false);
    chkDeliveryNotificationBuffered = ui::MakeNamed<ui::WrappingCheckBox>(
        fraDeliveryNotificationsPerSMS, QStringLiteral("chkDeliveryNotificationBuffered"));
    chkDeliveryNotificationDelivered = ui::MakeNamed<ui::WrappingCheckBox>(
        fraDeliveryNotificationsPerSMS, QStringLiteral("chkDeliveryNotificationDelivered"));
    chkDeliveryNotificationNotDelivered = ui::MakeNamed<ui::WrappingCheckBox>(
        fraDeliveryNotificationsPerSMS, QStringLiteral("chkDeliveryNotificationNotDelivered"));
    chkDeliveryNotificationShowWarning = ui::MakeNamed<ui::WrappingCheckBox>(
        fraDeliveryNotificationsPerSMS, QStringLiteral("chkDeliveryNotificationShowWarning"));
    chkDeliveryNotificationAutomaticDeactivation = ui::MakeNamed<ui::WrappingCheckBox>(
        fraDeliveryNotificationsPerSMS, QStringLiteral("chkDeliveryNotificationAutomaticDeactivation"));
    // The check boxes span all four columns. In column 0 alone, their long captions would wrap
    // early or push the number box to the right.
    dn->addWidget(chkUseOTADeliveryNotifications, 0, 0, 1, 4);
    dn->addWidget(lblOTANotificationPhonenumber, 1, 0);
    dn->addWidget(txtRecipientDeliveryNotification, 1, 1);
    dn->addWidget(cmdSelectRecipientDeliveryNotification, 1, 2);
    dn->addWidget(cmdUnlockNotificationRecipient, 1, 3);
    dn->addWidget(chkDeliveryNotificationBuffered, 2, 0, 1, 4);
    dn->addWidget(chkDeliveryNotificationDelivered, 3, 0, 1, 4);
    dn->addWidget(chkDeliveryNotificationNotDelivered, 4, 0, 1, 4);
    dn->addWidget(chkDeliveryNotificationShowWarning, 5, 0, 1, 4);
    dn->addWidget(chkDeliveryNotificationAutomaticDeactivation, 6, 0, 1, 4);
    outer->addWidget(fraDeliveryNotificationsPerSMS);
    auto* buttons = new QHBoxLayout;
    cmdSaveCurrentJobRemarksAsDefault =
        ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdSaveCurrentJobRemarksAsDefault"));
    cmdSaveCurrentSettingsAsDefault2 =
        ui::MakeNamed<QPushButton>(page, QStringLiteral("cmdSaveCurrentSettingsAsDefault2"));
    // Starts hidden like cmdSaveCurrentSettingsAsDefault1 on the first tab. The two are separate
    // widgets, so showing or enabling one leaves the other as it is.
    cmdSaveCurrentSettingsAsDefault2->setVisible(false);
    buttons->addWidget(cmdSaveCurrentJobRemarksAsDefault);
    buttons->addWidget(cmdSaveCurrentSettingsAsDefault2);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    // The spare height goes below the buttons, so the frames above are not pulled apart in a tall
    // window.
    outer->addStretch(1);
}

}  // namespace client
