// The pages of the field editor's browser: loading, the sample message, no sample found,
// and the preview that marks where each label and value was found. Message text is only
// ever shown escaped: nothing from a message becomes markup.
#pragma once

#include <string>
#include <string_view>

class CAppState;
class DBFieldsContext;
struct ConnectionValues;

// "&", "<", ">" escaped, then each blank as "&nbsp;", each line feed as "<br>" and each
// "-" as "&#45;"; PageUnescape undoes it in reverse order.
std::u16string PageEscape(std::u16string_view text);
std::u16string PageUnescape(std::u16string_view page);

// The path a run would give the sample's .eml copy below the message copy folder
// ("<computer>/<today>/example.eml"); empty when the connection keeps no copies.
std::u16string ExampleEmlPath(bool noEmlCopy);

// Page templates filled in; each takes the template's text.
std::u16string LoadingPage(std::u16string page, const CAppState& state);
// `text` is the message's extraction text; the header values are escaped here.
std::u16string SamplePage(std::u16string page, std::u16string_view from, std::u16string_view to,
                          std::u16string_view subject, std::u16string_view text);
// The account's address and the filter that found nothing, with the link to try again.
std::u16string NoSamplePage(std::u16string page, std::u16string_view email,
                            std::u16string_view filterTags);

// The template of the sample page.
inline constexpr int kSamplePageTemplate = 189;

// A stored sample page with its labels in the UI language of now: the page made again
// from `page` (the template's text) with the header values and the text it holds. A page
// that does not follow the template is given back as it is.
std::u16string SamplePageInUiLanguage(std::u16string_view stored, std::u16string_view page);

// The extraction text stored in a sample page; none when the page has no body markers.
bool SampleText(std::u16string_view samplePage, std::u16string& text);

// What the preview tells the user after showing the page.
enum class PreviewNote { None, LabelsGuessed, NoLabels };

struct SamplePreview {
    std::u16string page;
    PreviewNote note = PreviewNote::None;
};

// Runs the field definitions over the sample page's text: guesses labels from the column
// names when none is set, finds the values and marks labels and values in the page.
// An empty page gives an empty result page.
SamplePreview BuildSamplePreview(std::u16string_view samplePage, DBFieldsContext& ctx);
