-- NuvroAlerts on PostgreSQL: run once in the office database, as its owner or an administrator
-- (psql -d office -f postgresql.sql). Replace nuvro_app with the login of the program's ini.
--
-- The program's own table: which server messages each incoming account has stored. Its key lets
-- several workstations download one account at once and store each message once.
CREATE TABLE IF NOT EXISTS tblNuvroStoredMail (
    Account  varchar(320) NOT NULL,
    ServerId varchar(255) NOT NULL,
    msgID    integer,
    PRIMARY KEY (Account, ServerId)
);

-- What the program reads: the alarms and the mail accounts.
GRANT SELECT ON tblBankActKind, tblCustomer, tblCase, tblCaseAct, tblCaseActInvites, tblBankOwner,
    tblBankOwnerEmail TO nuvro_app;
-- The answer to an alarm.
GRANT UPDATE (ActAlarm, ActDoneFlag, ActAlarmDate, ActAlarmTime) ON tblCaseAct TO nuvro_app;
-- Received mail: new rows, their file path written after the first save.
GRANT SELECT, INSERT, UPDATE ON tblCaseActEmails TO nuvro_app;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO nuvro_app;
GRANT SELECT, INSERT, DELETE ON tblNuvroStoredMail TO nuvro_app;
