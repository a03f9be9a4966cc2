-- Schema of the SMSVantor client database (SQLite 3).
--
-- Column order is the order the program relies on (grids bind "select *").
-- Types: AutoNumber keys are INTEGER PRIMARY KEY AUTOINCREMENT (a deleted highest key is never
-- handed out again); texts are TEXT(n) COLLATE NOCASE, n being the width writers cut to (TEXT
-- without a width is a long text); yes/no columns are BOOLEAN holding 0 or 1; date columns are
-- DATETIME holding the OLE date (days since 1899-12-30, local time) as a number, NULL for no
-- date; whole numbers are INTEGER. No column but the keys is required.

CREATE TABLE Settings (
    SettingType TEXT(50) COLLATE NOCASE,
    SettingValue TEXT COLLATE NOCASE
);

CREATE TABLE Jobs (
    lID INTEGER PRIMARY KEY AUTOINCREMENT,
    JobRemarksField01 TEXT(80) COLLATE NOCASE,
    JobRemarksField02 TEXT(80) COLLATE NOCASE,
    JobRemarksField03 TEXT(80) COLLATE NOCASE,
    JobRemarksField04 TEXT(80) COLLATE NOCASE,
    JobRemarksField05 TEXT(80) COLLATE NOCASE,
    JobRemarksField06 TEXT(80) COLLATE NOCASE,
    JobRemarksMemo TEXT COLLATE NOCASE,
    FSendingType TEXT(255) COLLATE NOCASE,
    FSMSType TEXT(255) COLLATE NOCASE,
    FJobDate DATETIME,
    FStartingDate DATETIME,
    FEndingDate DATETIME,
    FWaitingTime TEXT(255) COLLATE NOCASE,
    FNumberOfMessages INTEGER,
    FNumberOfRecipients INTEGER
);

CREATE TABLE SendJournal (
    lID INTEGER PRIMARY KEY AUTOINCREMENT,
    lJobID INTEGER,
    sName TEXT(150) COLLATE NOCASE,
    sRecipient TEXT(20) COLLATE NOCASE,
    sTransactionReferenceNumber TEXT(25) COLLATE NOCASE,
    sMessage TEXT COLLATE NOCASE,
    dDeferredDeliveryTime DATETIME,
    dSubmissionDate DATETIME,
    dNotificationDate DATETIME,
    sDeliveryStatus TEXT(3) COLLATE NOCASE,
    sDeliveryStatusText TEXT(50) COLLATE NOCASE,
    sReasonCode TEXT(3) COLLATE NOCASE,
    sReasonText TEXT(50) COLLATE NOCASE,
    dNotificationDateBuffered DATETIME,
    sReasonCodeBuffered TEXT(3) COLLATE NOCASE,
    sReasonTextBuffered TEXT(50) COLLATE NOCASE,
    sMemo1 TEXT COLLATE NOCASE,
    sMemo2 TEXT COLLATE NOCASE
);

CREATE TABLE Phonebook (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    sName TEXT(150) COLLATE NOCASE,
    sNumber TEXT(20) COLLATE NOCASE,
    Variable1 TEXT(50) COLLATE NOCASE,
    Variable2 TEXT(50) COLLATE NOCASE,
    Variable3 TEXT(50) COLLATE NOCASE,
    bInvalidNumber BOOLEAN NOT NULL DEFAULT 0
);

CREATE TABLE Templates (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Message TEXT COLLATE NOCASE
);

CREATE TABLE Networks (
    ID INTEGER PRIMARY KEY,
    Country TEXT(255) COLLATE NOCASE,
    Operator TEXT(255) COLLATE NOCASE,
    MCC INTEGER,
    MNC INTEGER
);

CREATE TABLE Internal1 (
    lNumber1 INTEGER PRIMARY KEY,
    sText1 TEXT(255) COLLATE NOCASE,
    sText2 TEXT(255) COLLATE NOCASE,
    sText3 TEXT(255) COLLATE NOCASE,
    sText4 TEXT(255) COLLATE NOCASE
);

-- Indexes of the program's own queries: the job views select by lJobID, the notification storage
-- finds rows by reference, the number check and the name lookup find numbers; the phone book is
-- ordered by name; the filter lists and the remark boxes read the distinct values of a column in
-- order, a page at a time. The program adds any of them that a file made by an earlier build
-- lacks when it opens the file.
CREATE INDEX SendJournal_lJobID ON SendJournal (lJobID);
CREATE INDEX SendJournal_sTransactionReferenceNumber ON SendJournal (sTransactionReferenceNumber);
CREATE INDEX SendJournal_sName ON SendJournal (sName);
CREATE INDEX SendJournal_sRecipient ON SendJournal (sRecipient);
CREATE INDEX Phonebook_sNumber ON Phonebook (sNumber);
CREATE INDEX Phonebook_sName ON Phonebook (sName);
CREATE INDEX Jobs_JobRemarksField01 ON Jobs (JobRemarksField01);
CREATE INDEX Jobs_JobRemarksField02 ON Jobs (JobRemarksField02);
CREATE INDEX Jobs_JobRemarksField03 ON Jobs (JobRemarksField03);
CREATE INDEX Jobs_JobRemarksField04 ON Jobs (JobRemarksField04);
CREATE INDEX Jobs_JobRemarksField05 ON Jobs (JobRemarksField05);
CREATE INDEX Jobs_JobRemarksField06 ON Jobs (JobRemarksField06);
CREATE INDEX Jobs_FSMSType ON Jobs (FSMSType);
CREATE INDEX Jobs_FSendingType ON Jobs (FSendingType);
