/*
 * Builds each table's column list once, on first call, in a function-local static that stays valid
 * for the program's life, and turns a SchemaTable into SQLite statements. The accounts and
 * connects tables get forty reserve columns appended after their named ones, while the history
 * table lists its few reserve columns itself. CreateTableSql quotes every identifier, so column
 * names such as USER, TABLE, FROM or TO need no special care. TypeName maps each ColumnKind to its
 * declared SQL type.
 */
#include "core/config/config_schema.h"

#include "platform/text/format.h"

namespace {

// TEXT0-9, INT0-9, MEMO0-9 and DATE0-9 in this order.
void AddReserveColumns(std::vector<SchemaColumn>& columns) {
    // The order of this array is the column order: all ten TEXT columns come before INT0, and
    // DATE9 is last.
    const struct {
        const char16_t* prefix;
        ColumnKind kind;
    } groups[] = {{u"TEXT", ColumnKind::Text},
                  {u"INT", ColumnKind::Long},
                  {u"MEMO", ColumnKind::Bytes},
                  {u"DATE", ColumnKind::Time}};
    for (const auto& g : groups) {
        for (int i = 0; i < 10; ++i) {
            // Format joins the prefix and the digit, so "TEXT" and 0 give TEXT0.
            columns.push_back({txt::Format(u"%s%d", g.prefix, i), g.kind});
        }
    }
}

// The returned strings are literals with static storage, so callers may keep the pointers.
const char16_t* TypeName(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Id:
            return u"INTEGER PRIMARY KEY AUTOINCREMENT";
        case ColumnKind::Long:
            return u"INTEGER";
        case ColumnKind::Text:
            return u"VARCHAR(255)";
        case ColumnKind::Bytes:
            return u"BLOB";
        case ColumnKind::Time:
            return u"DATETIME";
    }
    return u"";
}

}  // namespace

const SchemaTable& AccountsTable() {
    // The lambda runs only on the first call; the language makes that first initialisation happen
    // once even with concurrent callers.
    static const SchemaTable table = [] {
        SchemaTable t{u"ZARVINDO_ACCOUNTS",
                      {{u"ID", ColumnKind::Id},
                       {u"TYPE", ColumnKind::Long},
                       {u"EMAIL", ColumnKind::Text},
                       {u"MODE", ColumnKind::Long},
                       {u"SERVERTYPE", ColumnKind::Long},
                       {u"SERVER", ColumnKind::Text},
                       {u"PORT", ColumnKind::Long},
                       {u"USER", ColumnKind::Bytes},
                       {u"PASS", ColumnKind::Bytes},
                       {u"MAXMSG", ColumnKind::Long}}};
        // Reserve columns follow MAXMSG, giving ten named plus forty reserve columns, the 50 the
        // header states.
        AddReserveColumns(t.columns);
        return t;
    }();
    return table;
}

const SchemaTable& ConnectsTable() {
    static const SchemaTable table = [] {
        SchemaTable t{u"ZARVINDO_CONNECTS",
                      {{u"ID", ColumnKind::Id},
                       {u"MODE", ColumnKind::Long},
                       {u"NAME", ColumnKind::Text},
                       {u"ENABLED", ColumnKind::Long},
                       {u"ACCOUNTID", ColumnKind::Long},
                       {u"FILTER", ColumnKind::Bytes},
                       {u"ODBC", ColumnKind::Bytes},
                       {u"TABLE", ColumnKind::Text},
                       {u"FIELDS", ColumnKind::Bytes},
                       {u"SAMPLEMESSAGE", ColumnKind::Bytes},
                       {u"OLDMSG", ColumnKind::Long},
                       {u"OLDFOLDER", ColumnKind::Text}}};
        // Twelve named columns plus forty reserve make the 52 columns of the connects table.
        AddReserveColumns(t.columns);
        return t;
    }();
    return table;
}

const SchemaTable& EmlTable() {
    // Lists TEXT0-2, INT0-2 and MEMO0 by hand rather than calling AddReserveColumns, so this table
    // has only seven reserve columns, 18 in all.
    static const SchemaTable table{u"ZARVINDO_EML",
                                   {{u"ID", ColumnKind::Id},
                                    {u"CONID", ColumnKind::Long},
                                    {u"ACCID", ColumnKind::Long},
                                    {u"RECORDS", ColumnKind::Long},
                                    {u"RECEIVED", ColumnKind::Time},
                                    {u"FROM", ColumnKind::Text},
                                    {u"TO", ColumnKind::Text},
                                    {u"SUBJECT", ColumnKind::Text},
                                    {u"FILE", ColumnKind::Text},
                                    {u"MUID", ColumnKind::Text},
                                    {u"MSGID", ColumnKind::Text},
                                    {u"TEXT0", ColumnKind::Text},
                                    {u"TEXT1", ColumnKind::Text},
                                    {u"TEXT2", ColumnKind::Text},
                                    {u"INT0", ColumnKind::Long},
                                    {u"INT1", ColumnKind::Long},
                                    {u"INT2", ColumnKind::Long},
                                    {u"MEMO0", ColumnKind::Bytes}}};
    return table;
}

// Each double quote inside the name is doubled: a"b becomes "a""b".
std::u16string QuoteIdentifier(std::u16string_view name) {
    std::u16string quoted = u"\"";
    for (const char16_t c : name) {
        if (c == u'"') {
            quoted += u'"';
        }
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

std::u16string CreateTableSql(const SchemaTable& table, std::u16string_view name) {
    std::u16string sql = u"CREATE TABLE IF NOT EXISTS " +
                         QuoteIdentifier(name.empty() ? std::u16string_view(table.name) : name) +
                         u" (";
    // Columns are written in vector order, so the created table keeps the schema's order.
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) {
            sql += u", ";
        }
        sql += QuoteIdentifier(table.columns[i].name) + u" " + TypeName(table.columns[i].kind);
    }
    sql += u")";
    return sql;
}

std::u16string CreateHistoryIndexSql() {
    // The index covers CONID first, then MSGID, on the history table.
    return u"CREATE INDEX IF NOT EXISTS " + QuoteIdentifier(u"IX_ZARVINDO_EML_CONID_MSGID") +
           u" ON " + QuoteIdentifier(EmlTable().name) + u" (" + QuoteIdentifier(u"CONID") + u", " +
           QuoteIdentifier(u"MSGID") + u")";
}
