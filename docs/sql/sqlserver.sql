-- NuvroAlerts on SQL Server: run once in the office database, as its owner or an administrator
-- (sqlcmd -d office -i sqlserver.sql). Replace nuvro_app with the program's database user.
--
-- The program's own table: which server messages each incoming account has stored. Its key lets
-- several workstations download one account at once and store each message once.
IF OBJECT_ID(N'tblNuvroStoredMail', N'U') IS NULL
    CREATE TABLE tblNuvroStoredMail (
        Account  nvarchar(320) NOT NULL,
        ServerId varchar(255) NOT NULL,
        msgID    int,
        PRIMARY KEY (Account, ServerId)
    );
GO

-- What the program reads: the alarms and the mail accounts.
GRANT SELECT ON tblBankActKind TO nuvro_app;
GRANT SELECT ON tblCustomer TO nuvro_app;
GRANT SELECT ON tblCase TO nuvro_app;
GRANT SELECT ON tblCaseAct TO nuvro_app;
GRANT SELECT ON tblCaseActInvites TO nuvro_app;
GRANT SELECT ON tblBankOwner TO nuvro_app;
GRANT SELECT ON tblBankOwnerEmail TO nuvro_app;
-- The answer to an alarm.
GRANT UPDATE (ActAlarm, ActDoneFlag, ActAlarmDate, ActAlarmTime) ON tblCaseAct TO nuvro_app;
-- Received mail: new rows, their file path written after the first save.
GRANT SELECT, INSERT, UPDATE ON tblCaseActEmails TO nuvro_app;
GRANT SELECT, INSERT, DELETE ON tblNuvroStoredMail TO nuvro_app;
GO
