-- NuvroAlerts on MariaDB (or MySQL): run once, as an administrator, in the office database
-- (mariadb office < mariadb.sql). Replace nuvro_app and the host part with the program's login.
--
-- The program's own table: which server messages each incoming account has stored. Its key lets
-- several workstations download one account at once and store each message once.
CREATE TABLE IF NOT EXISTS tblNuvroStoredMail (
    Account  varchar(320) NOT NULL,
    ServerId varchar(255) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
    msgID    integer,
    PRIMARY KEY (Account, ServerId)
) DEFAULT CHARSET = utf8mb4;

-- What the program reads: the alarms and the mail accounts.
GRANT SELECT ON tblBankActKind TO 'nuvro_app'@'%';
GRANT SELECT ON tblCustomer TO 'nuvro_app'@'%';
GRANT SELECT ON tblCase TO 'nuvro_app'@'%';
GRANT SELECT ON tblCaseAct TO 'nuvro_app'@'%';
GRANT SELECT ON tblCaseActInvites TO 'nuvro_app'@'%';
GRANT SELECT ON tblBankOwner TO 'nuvro_app'@'%';
GRANT SELECT ON tblBankOwnerEmail TO 'nuvro_app'@'%';
-- The answer to an alarm.
GRANT UPDATE (ActAlarm, ActDoneFlag, ActAlarmDate, ActAlarmTime) ON tblCaseAct TO 'nuvro_app'@'%';
-- Received mail: new rows, their file path written after the first save.
GRANT SELECT, INSERT, UPDATE ON tblCaseActEmails TO 'nuvro_app'@'%';
GRANT SELECT, INSERT, DELETE ON tblNuvroStoredMail TO 'nuvro_app'@'%';
