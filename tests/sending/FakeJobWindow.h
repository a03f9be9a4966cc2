#pragma once
// A window preparing a job, as the sending engine sees it, with its state in plain fields.
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "sending/JobWindowView.h"

namespace sendingtest {

class FakeJobWindow : public client::JobWindowView {
public:
    std::array<QString, 7> remarks{};  // 1..6
    QString memo;
    int recipientRows = 1;  // the header row
    int selectedOption = -1;
    QString userkey;
    QString password;
    QString caption = QStringLiteral("SMS Vantor 1.41");
    QMap<QString, QString> phonebook;  // number -> name
    QStringList lookedUp;
    int batchLookups = 0;
    // Called after a remark text was set (a window's change handler).
    std::function<void(int n)> onRemarkChanged;
    int remarkSets = 0;

    QString JobRemarksText(int n) const override { return remarks.at(n); }
    void SetJobRemarksText(int n, const QString& text) override {
        remarks.at(n) = text;
        ++remarkSets;
        if (onRemarkChanged) onRemarkChanged(n);
    }
    QString JobRemarksMemo() const override { return memo; }
    int RecipientGridRows() const override { return recipientRows; }
    bool SMSTypeOptionChecked(int index) const override { return index == selectedOption; }
    QString UserkeyText() const override { return userkey; }
    QString PasswordText() const override { return password; }
    void SetCaption(const QString& text) override { caption = text; }
    QString GetPhonebookNameByNumber(const QString& number) override {
        lookedUp << number;
        return phonebook.value(number);
    }
    QHash<QString, QString> GetPhonebookNamesByNumbers(const QStringList& numbers) override {
        ++batchLookups;
        QHash<QString, QString> names;
        for (const QString& number : numbers) names.insert(number, GetPhonebookNameByNumber(number));
        return names;
    }
};

}  // namespace sendingtest
