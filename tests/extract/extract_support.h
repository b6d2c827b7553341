// Helpers shared by the extraction tests: fields built in one line, and a log folder of
// the test's own whose lines can be read back.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/state/app_state.h"
#include "extract/field_context.h"
#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"

// Readable failure output for field comparisons.
void PrintTo(const FieldDefinition& f, std::ostream* os);

namespace extract_test {

// Program text as UTF-8, for failure messages and comparisons.
inline std::string U8(const std::u16string& s) {
    return txt::ToUtf8(s);
}

// A VARCHAR(255) NOT NULL text field (mode 1000) with a label and end text.
FieldDefinition TextField(std::u16string name, std::u16string label,
                          std::u16string endText = u"[ENDOFLINE]",
                          std::int32_t mode = srcmode::kLabelText);

// Points a state's log folder (the process's by default) at a fresh folder for the
// test's lifetime and fills the UI texts the extraction code logs with.
class LogCapture {
  public:
    explicit LogCapture(CAppState& state = AppState());
    ~LogCapture();
    // Every line logged so far, time stamps removed.
    std::vector<std::u16string> Lines() const;
    std::u16string All() const;

  private:
    CAppState& state_;
    fixtures::TempDir dir_;
    std::u16string oldFolder_;
};

}  // namespace extract_test
