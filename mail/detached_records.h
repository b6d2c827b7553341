// Copies of loaded connection and account rows that keep no hold on the configuration
// database: a run works on them while other threads use the database.
#pragma once

#include "core/config/accounts_recordset.h"
#include "core/config/connects_recordset.h"
#include "platform/odbc/connection.h"

class DetachedConnection {
  public:
    explicit DetachedConnection(const CZARVINDO_CONNECTS& loaded);
    DetachedConnection(const DetachedConnection&) = delete;
    DetachedConnection& operator=(const DetachedConnection&) = delete;

    CZARVINDO_CONNECTS& record() { return record_; }

  private:
    odbc::Connection unused_;  // never opened; the copy is never read or written
    CZARVINDO_CONNECTS record_;
};

class DetachedAccount {
  public:
    explicit DetachedAccount(const CZARVINDO_ACCOUNTS& loaded);
    DetachedAccount(const DetachedAccount&) = delete;
    DetachedAccount& operator=(const DetachedAccount&) = delete;

    CZARVINDO_ACCOUNTS& record() { return record_; }

  private:
    odbc::Connection unused_;
    CZARVINDO_ACCOUNTS record_;
};
