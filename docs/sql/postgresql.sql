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

-- Optional, for offices with many case actions: indexes of the open alarms alone. With the plain
-- indexes on the names and the alarm moment, the due-alarm query reads every done or unalarmed
-- action of the user row by row (10 to 17 ms for a user with 25,000 of them); with these it reads
-- only open alarms (about 3.5 ms). For boolean ActAlarm and ActDoneFlag columns:
--
-- CREATE INDEX IF NOT EXISTS ixCaseActOpenAlarmSender ON tblCaseAct (Lsender, ActAlarmDate, ActAlarmTime)
--     WHERE ActAlarm IS TRUE AND ActDoneFlag IS NOT TRUE;
-- CREATE INDEX IF NOT EXISTS ixCaseActOpenAlarmReceiver ON tblCaseAct (LReciver, ActAlarmDate, ActAlarmTime)
--     WHERE ActAlarm IS TRUE AND ActDoneFlag IS NOT TRUE;
-- CREATE INDEX IF NOT EXISTS ixCaseActOpenAlarm ON tblCaseAct (ActID, ActAlarmDate, ActAlarmTime, ActKindID)
--     WHERE ActAlarm IS TRUE AND ActDoneFlag IS NOT TRUE;
--
-- For whole-number truth columns the condition of each is instead
--     WHERE ActAlarm <> 0 AND (ActDoneFlag = 0 OR ActDoneFlag IS NULL)
