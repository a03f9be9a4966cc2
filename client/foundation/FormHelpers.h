#pragma once
// Helpers every window uses while it is set up or filled: the chosen font, centring, whether an
// element of a control array is loaded, resetting the journals' stored column widths, selecting
// combo box entries, cleaning user-defined field captions and finding an SMS type by its name.
//
// Control arrays are the controls named "<name>_<index>" (optSMSType_3).
#include <QString>
#include <QStringList>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace client {

struct ClientState;
class SettingsStore;

// Gives the form and its controls the user's font (UserFont when its SpecificFontUsed is set,
// else DefaultFont): name, size, bold and italic. Controls are the named widgets of the form;
// buttons, labels, frames, text boxes, check boxes, option buttons, combo and list boxes, grids,
// tab controls and date pickers take the font, every other kind (pictures and images, scroll
// bars, spin buttons, ...) keeps its own. The main window's cmdSend is then made bold, and its
// txtUnicode (which otherwise keeps its font) gets the integer part of 1.5 times the size.
// It also makes the form's one-line boxes show texts from their start (ShowTextsFromTheirStart).
void ApplyFontSettings(const ClientState& state, QWidget& form);

// A text that code puts into one of the form's one-line boxes (combo boxes' included) shows from
// its start, as a text box shows a text set by code, not its end: a name or number longer than
// the box shows its beginning. Typing into the box is left as it is, and so are the fields of
// spin boxes and date pickers. Once per box; boxes made later are not reached.
void ShowTextsFromTheirStart(QWidget& form);

// A multi-line box's text as the logic sees it: every line ends in CR LF, as the length counters
// and the stored texts expect.
QString CrLfText(const QPlainTextEdit& box);

// True when the control (an element of a control array) is loaded.
bool ControlExists(const QWidget* control);
bool ControlExists(const QWidget& form, const QString& controlName);
// The element of a control array, or null when it is not loaded.
QWidget* ControlArrayElement(const QWidget& form, const QString& arrayName, int index);

// Makes the label at least as wide as the widest of the texts it may show (in its font), so that
// a counter keeps its width, and the layout around it its places, whatever count it shows.
void ReserveLabelWidth(QLabel& label, const QStringList& texts);

// The longest phone number the program keeps: the send journal and the phone book store 20
// characters of a number.
inline constexpr int kLongestPhoneNumber = 20;
// Keeps a number box at least as wide as the longest number it takes (characters digits, in its
// font; again whenever its font or style changes), so that no layout cuts a digit of it.
void ReserveNumberWidth(QLineEdit& box, int characters = kLongestPhoneNumber);

// Moves the form, keeping its size, to the centre of the screen; a maximized form stays.
void CenterForm(QWidget& form);

// Stores for every column position of the journal the same width: the screen width in twips
// divided by the number of visible fields, times 0.97 (positions 00 to 15 of "ColWidthJobs",
// 00 to 17 of "ColWidthSendLog"). With no visible field the stored widths are left as they are.
void ResetColWidthSettingsJobs(const ClientState& state, SettingsStore& store);
void ResetColWidthSettingsSendLog(const ClientState& state, SettingsStore& store);
// The width those store for a count of visible columns (0 for no column).
double ColWidthShare(double screenWidthTwips, int visibleColumns);

// A non-empty text becomes the combo box's text (in a list-only box: the entry of that text is
// selected, compared without regard to case; with no such entry the selection stays). An empty
// text selects the first entry whose text is empty, if any.
void SelectComboEntryByText(QComboBox& combo, const QString& text);
// Selects the first entry whose item data equals the value; no such entry leaves the selection.
void SelectComboEntryByItemData(QComboBox& combo, int16_t value);

// The caption with every character outside a-z, A-Z, 0-9, ä ö ü Ä Ö Ü, "/", "(" and ")" turned
// into one space (the length stays).
QString CleanFieldCaption(const QString& text);

// The SMS type (1 to 15) whose English, then German name equals the text exactly; 0 when none.
// Types 10 to 15 have no name in this edition, so the empty text gives 10.
int16_t GetSMSTypeFromName(const QString& text);
// The name of an SMS type (1 to 15) in a language: texts 161 to 166, 480, 478 and 167 for
// types 1 to 9, empty for 10 to 15.
QString SMSTypeNameForLanguage(int language, int smsType);

}  // namespace client
