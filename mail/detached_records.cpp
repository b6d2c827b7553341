/*
 * Builds copies of loaded connection and account records by assigning each listed field into the
 * object's own record_, which is initialised from unused_ first.
 */
#include "mail/detached_records.h"

// Fields not assigned below keep what record_ received from unused_.
DetachedConnection::DetachedConnection(const CZARVINDO_CONNECTS& loaded) : record_(unused_) {
    CZARVINDO_CONNECTS& r = record_;
    r.m_lightBinding = loaded.m_lightBinding;
    r.m_ID = loaded.m_ID;
    r.m_MODE = loaded.m_MODE;
    r.m_NAME = loaded.m_NAME;
    r.m_ENABLED = loaded.m_ENABLED;
    r.m_ACCOUNTID = loaded.m_ACCOUNTID;
    r.m_FILTER = loaded.m_FILTER;
    r.m_ODBC = loaded.m_ODBC;
    r.m_TABLE = loaded.m_TABLE;
    r.m_FIELDS = loaded.m_FIELDS;
    r.m_SAMPLEMESSAGE = loaded.m_SAMPLEMESSAGE;
    r.m_OLDMSG = loaded.m_OLDMSG;
    r.m_OLDFOLDER = loaded.m_OLDFOLDER;
    r.m_TEXT = loaded.m_TEXT;
    r.m_INT = loaded.m_INT;
    r.m_MEMO = loaded.m_MEMO;
    r.m_DATE = loaded.m_DATE;
}

// The same copying for accounts, including the stored password field.
DetachedAccount::DetachedAccount(const CZARVINDO_ACCOUNTS& loaded) : record_(unused_) {
    CZARVINDO_ACCOUNTS& r = record_;
    r.m_ID = loaded.m_ID;
    r.m_TYPE = loaded.m_TYPE;
    r.m_EMAIL = loaded.m_EMAIL;
    r.m_MODE = loaded.m_MODE;
    r.m_SERVERTYPE = loaded.m_SERVERTYPE;
    r.m_SERVER = loaded.m_SERVER;
    r.m_PORT = loaded.m_PORT;
    r.m_USER = loaded.m_USER;
    r.m_PASS = loaded.m_PASS;
    r.m_MAXMSG = loaded.m_MAXMSG;
    r.m_TEXT = loaded.m_TEXT;
    r.m_INT = loaded.m_INT;
    r.m_MEMO = loaded.m_MEMO;
    r.m_DATE = loaded.m_DATE;
}
