/*
 * Converts between one FieldDefinition and the context's eleven parallel arrays, and closes the
 * target database when the context goes.
 */
#include "extract/field_context.h"

DBFieldsContext::DBFieldsContext() = default;

DBFieldsContext::~DBFieldsContext() {
    database.Close();
}

// Pushes onto all eleven arrays together, so index i names the same field in each; FieldCount
// reads TNAME alone.
void DBFieldsContext::AppendField(const FieldDefinition& f) {
    TNULL.push_back(f.nullable);
    TPREC.push_back(f.precision);
    TSCAL.push_back(f.scale);
    TSQLT.push_back(f.sqlType);
    TAUTO.push_back(f.autoIncrement);
    TNAME.push_back(f.name);
    SMODE.push_back(f.mode);
    SNAME.push_back(f.label);
    SEND.push_back(f.endText);
    SDEFA.push_back(f.defaultValue);
    SJUMP.push_back(f.jumpText);
}

// Uses at(), so an index past the end throws instead of reading.
FieldDefinition DBFieldsContext::Field(std::size_t i) const {
    FieldDefinition f;
    f.nullable = TNULL.at(i);
    f.precision = TPREC.at(i);
    f.scale = TSCAL.at(i);
    f.sqlType = TSQLT.at(i);
    f.autoIncrement = TAUTO.at(i);
    f.name = TNAME.at(i);
    f.mode = SMODE.at(i);
    f.label = SNAME.at(i);
    f.endText = SEND.at(i);
    f.defaultValue = SDEFA.at(i);
    f.jumpText = SJUMP.at(i);
    return f;
}
