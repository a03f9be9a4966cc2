#pragma once
// What the sending engine reads from and sets on the window that prepares a job: the remark
// combos and memo, the recipients count, the selected SMS type, the account boxes, the caption
// and the phone book lookup. The main window implements it; the job edit dialog of the job log
// implements only the remark combos.
#include <QHash>
#include <QString>
#include <QStringList>

namespace client {

// The six remark combos cboJobRemarks(1) to cboJobRemarks(6) of a window.
class JobRemarksCombos {
public:
    virtual ~JobRemarksCombos() = default;
    // The text of remark combo n (1 to 6).
    virtual QString JobRemarksText(int n) const = 0;
    // Sets the text of remark combo n; the combo reacts as to any change of its text.
    virtual void SetJobRemarksText(int n, const QString& text) = 0;
};

class JobWindowView : public JobRemarksCombos {
public:
    // The whole text of txtJobRemarksMemo (lines ending in CR LF).
    virtual QString JobRemarksMemo() const = 0;
    // Rows of grdRecipients, the header row included.
    virtual int RecipientGridRows() const = 0;
    // Whether optSMSType(index) is selected (index 0 to 8; false for any other index).
    virtual bool SMSTypeOptionChecked(int index) const = 0;
    // The texts of txtUserkey and txtPassword.
    virtual QString UserkeyText() const = 0;
    virtual QString PasswordText() const = 0;
    // The window's caption (title bar).
    virtual void SetCaption(const QString& caption) = 0;
    // The name the phone book data control holds for the number, or the empty text when none
    // does or the search fails.
    virtual QString GetPhonebookNameByNumber(const QString& number) = 0;
    // The same for many numbers at once (a number may come more than once): each number, once,
    // with the name GetPhonebookNameByNumber gives it.
    virtual QHash<QString, QString> GetPhonebookNamesByNumbers(const QStringList& numbers) = 0;
};

}  // namespace client
