/*
 * Implements the extraction test helpers: a printer for FieldDefinition failures, a builder for
 * text fields, and LogCapture. LogCapture points a CAppState's log folder at a temporary folder
 * for its lifetime and reads every logged line back.
 */
#include "tests/extract/extract_support.h"

#include <filesystem>

#include "core/state/app_state.h"
#include "core/texts/ui_text.h"
#include "platform/text/clock.h"
#include "platform/text/utf.h"
#include "tests/fixtures/log_lines.h"

// Prints every compared member, so a failing EXPECT_EQ on two definitions shows which one differs.
void PrintTo(const FieldDefinition& f, std::ostream* os) {
    *os << "{null " << f.nullable << ", prec " << f.precision << ", scale " << f.scale << ", type "
        << f.sqlType << ", auto " << f.autoIncrement << ", name '" << txt::ToUtf8(f.name)
        << "', mode " << f.mode << ", label '" << txt::ToUtf8(f.label) << "', end '"
        << txt::ToUtf8(f.endText) << "', default '" << txt::ToUtf8(f.defaultValue) << "', jump '"
        << txt::ToUtf8(f.jumpText) << "'}";
}

namespace extract_test {

FieldDefinition TextField(std::u16string name, std::u16string label, std::u16string endText,
                          std::int32_t mode) {
    // Nullable 0, precision 255 and type 12 make the VARCHAR(255) NOT NULL field the header
    // promises; the members not set here keep their defaults.
    FieldDefinition f;
    f.nullable = 0;
    f.precision = 255;
    f.sqlType = 12;
    f.name = std::move(name);
    f.mode = mode;
    f.label = std::move(label);
    f.endText = std::move(endText);
    return f;
}

// The old folder is kept for the destructor. The UI texts are set so that logged lines have known
// prefixes the tests can compare whole.
LogCapture::LogCapture(CAppState& state) : state_(state), dir_("zvextractlog") {
    oldFolder_ = state_.logFolder;
    state_.logFolder = dir_.folder();
    UiTexts().at(1420) = u"INSERT failed:";
    UiTexts().at(1421) = u"Parameter not bound:";
    UiTexts().at(1437) = u"Target database not opened:";
    UiTexts().at(1451) = u"Column name starts with white space:";
    UiTexts().at(1452) = u", used as";
    UiTexts().at(1453) = u"Attachment not saved:";
    UiTexts().at(1470) = u"Target locked, waiting at most seconds:";
    UiTexts().at(1473) = u"Target stayed locked.";
}

LogCapture::~LogCapture() {
    state_.logFolder = oldFolder_;
}

// Lines of each file are appended in the directory iterator's order, which std::filesystem leaves
// unspecified.
std::vector<std::u16string> LogCapture::Lines() const {
    std::vector<std::u16string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        const auto day = fixtures::LogLines(fixtures::ReadFileBytes(entry.path()));
        lines.insert(lines.end(), day.begin(), day.end());
    }
    return lines;
}

std::u16string LogCapture::All() const {
    return fixtures::JoinLines(Lines());
}

}  // namespace extract_test
