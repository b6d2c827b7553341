// The working object of one connection's field definitions and of the message being
// processed: definitions as eleven parallel arrays, the values found and the parameter
// buffers of the INSERT, the target, and the message's MIME source, body and attachments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/source_modes.h"
#include "extract/target_database.h"

// One field as a value, for callers that add or show fields one at a time.
struct FieldDefinition {
    std::int32_t nullable = 0;                // TNULL
    std::uint32_t precision = 0;              // TPREC
    std::int32_t scale = 0;                   // TSCAL
    std::int32_t sqlType = 0;                 // TSQLT
    std::int32_t autoIncrement = 0;           // TAUTO
    std::u16string name;                      // TNAME
    std::int32_t mode = srcmode::kLabelText;  // SMODE (working numbering)
    std::u16string label;                     // SNAME
    std::u16string endText;                   // SEND
    std::u16string defaultValue;              // SDEFA
    std::u16string jumpText;                  // SJUMP
    bool operator==(const FieldDefinition&) const = default;
};

// The value bound for one field. Text is bound up to its end; bytes (mode 2000) carry
// ten zero bytes after the value, which `size` leaves out.
struct ParamBuffer {
    enum class Kind { None, Text, Bytes };
    Kind kind = Kind::None;
    std::u16string text;
    std::string bytes;
    std::size_t size = 0;  // byte count of the value in `bytes`
    bool empty() const {
        return kind == Kind::None || (kind == Kind::Text ? text.empty() : size == 0);
    }
};

struct AttachmentSlot {
    std::string bytes;
    std::int32_t size = 0;
    std::u16string fileName;  // the slot is free while this is empty
    std::u16string contentType;
};

class DBFieldsContext {
  public:
    DBFieldsContext();
    ~DBFieldsContext();
    DBFieldsContext(const DBFieldsContext&) = delete;
    DBFieldsContext& operator=(const DBFieldsContext&) = delete;

    // Field definitions: entry i of each array is field i, in the table's column order.
    std::vector<std::int32_t> TNULL;
    std::vector<std::uint32_t> TPREC;
    std::vector<std::int32_t> TSCAL;
    std::vector<std::int32_t> TSQLT;
    std::vector<std::int32_t> TAUTO;
    std::vector<std::u16string> TNAME;
    std::vector<std::int32_t> SMODE;
    std::vector<std::u16string> SNAME;
    std::vector<std::u16string> SEND;
    std::vector<std::u16string> SDEFA;
    std::vector<std::u16string> SJUMP;

    // Per message.
    std::vector<std::u16string> values;     // extracted value per field
    std::vector<ParamBuffer> paramBuffers;  // built by BuildFieldValues
    std::u16string connectString;           // target, clear text
    std::u16string tableName;
    DBFieldsDatabase database;                // target connection
    bool keepTargetOpen = false;              // kept open after a row written without failure
    std::u16string lastInsert;                // the INSERT most recently built
    std::vector<std::uint32_t> paramNumbers;  // 1-based "?" position, 0 = not bound
    std::u16string attachmentBaseFolder;
    // The day folder of saved attachments made in this session ("" for none yet): made
    // once, made again when a stamp folder finds it gone.
    std::u16string madeDayFolder;
    // What BuildFieldValues saved for this message: its stamp folder and files.
    std::u16string savedFolder;
    std::vector<std::u16string> savedFiles;
    std::u16string mimeText;
    std::string mimeBytes;
    std::array<AttachmentSlot, srcmode::kSlotCount> attachments;
    std::u16string body;

    std::size_t FieldCount() const { return TNAME.size(); }
    void AppendField(const FieldDefinition& f);
    FieldDefinition Field(std::size_t i) const;
};
