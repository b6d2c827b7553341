/*
 * Checks the language files shipped under resources/res against each other, against the built-in
 * English texts, and against how the program uses the texts. kUsedTextNumbers lists the numbers
 * the program reads. Helpers load a shipped file through LoadLanguageFile, collect the numbers
 * that have a text, and count substrings. One test scans the raw UTF-16LE bytes instead of using
 * the loader, because the loader keeps only the last of two lines with the same number and so
 * cannot show the duplicate.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/texts/built_in_texts.h"
#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

// Every text number the program reads from a language file.
constexpr int kUsedTextNumbers[] = {
    10,
    11,
    12,
    13,
    20,
    29,
    34,
    35,
    36,
    37,
    38,
    39,
    40,
    41,
    42,
    53,
    54,
    55,
    58,
    61,
    62,
    63,
    64,
    65,
    66,
    67,
    68,
    69,
    70,
    71,
    72,
    73,
    74,
    75,
    82,
    83,
    84,
    85,
    86,
    87,
    88,
    90,
    91,
    92,
    93,
    94,
    95,
    96,
    97,
    98,
    99,
    100,
    101,
    102,
    103,
    104,
    105,
    106,
    107,
    108,
    109,
    110,
    111,
    112,
    113,
    114,
    115,
    116,
    117,
    118,
    119,
    120,
    121,
    122,
    123,
    124,
    125,
    126,
    127,
    128,
    129,
    131,
    132,
    133,
    134,
    135,
    136,
    137,
    138,
    139,
    140,
    141,
    142,
    143,
    144,
    145,
    146,
    147,
    148,
    149,
    150,
    151,
    152,
    153,
    154,
    155,
    156,
    157,
    158,
    159,
    160,
    161,
    162,
    163,
    164,
    165,
    166,
    167,
    168,
    169,
    170,
    172,
    173,
    174,
    175,
    176,
    177,
    178,
    179,
    180,
    181,
    182,
    183,
    184,
    185,
    186,
    187,
    188,
    189,
    190,
    191,
    192,
    193,
    194,
    195,
    196,
    197,
    199,
    200,
    201,
    202,
    203,
    204,
    205,
    206,
    207,
    208,
    209,
    210,
    211,
    212,
    213,
    214,
    215,
    216,
    217,
    220,
    224,
    225,
    226,
    227,
    228,
    229,
    230,
    231,
    232,
    233,
    234,
    235,
    236,
    237,
    238,
    239,
    240,
    241,
    242,
    243,
    244,
    245,
    246,
    247,
    248,
    249,
    250,
    251,
    253,
    254,
    255,
    256,
    257,
    258,
    259,
    260,
    261,
    262,
    263,
    264,
    265,
    266,
    267,
    268,
    269,
    270,
    271,
    272,
    273,
    274,
    275,
    276,
    277,
    278,
    279,
    280,
    281,
    282,
    283,
    284,
    285,
    286,
    287,
    288,
    289,
    290,
    291,
    292,
    293,
    294,
    295,
    296,
    297,
    298,
    299,
    300,
    301,
    302,
    303,
    304,
    305,
    306,
    307,
    308,
    309,
    310,
    311,
    312,
    313,
    314,
    315,
    316,
    317,
    318,
    319,
    320,
    321,
    322,
    323,
    324,
    325,
    326,
    327,
    328,
    329,
    330,
    331,
    332,
    333,
    334,
    336,
    337,
    338,
    339,
    340,
    349,
    350,
    351,
    352,
    353,
    354,
    355,
    356,
    357,
    358,
    359,
    360,
    361,
    362,
    370,
    382,
    383,
    384,
    385,
    386,
    387,
    388,
    389,
    390,
    391,
    392,
    393,
    394,
    395,
    396,
    397,
    398,
    401,
    402,
    403,
    410,
    411,
    412,
    413,
    414,
    416,
    417,
    418,
    419,
    420,
    421,
    422,
    423,
    424,
    426,
    430,
    431,
    434,
    435,
    436,
    437,
    438,
    440,
    441,
    442,
    443,
    444,
    445,
    446,
    450,
    451,
    453,
    454,
    455,
    456,
    457,
    458,
    459,
    460,
    461,
    462,
    463,
    465,
    466,
    467,
    470,
    471,
    472,
    473,
    474,
    477,
    478,
    479,
    480,
    481,
    482,
    483,
    484,
    485,
    486,
    487,
    490,
    491,
    493,
    494,
    495,
    496,
    497,
    498,
    499,
    500,
    501,
    508,
    509,
    510,
    511,
    512,
    513,
    514,
    515,
    518,
    520,
    521,
    522,
    523,
    524,
    525,
    526,
    527,
    528,
    530,
    531,
    532,
    533,
    534,
    535,
    536,
    540,
    541,
    545,
    546,
    547,
    548,
    550,
    551,
    552,
    553,
    560,
    561,
    580,
    581,
    582,
    583,
    584,
    590,
    591,
    592,
    593,
    594,
    595,
    596,
    597,
    598,
    599,
    600,
    601,
    602,
    609,
    610,
    619,
    620,
    621,
    622,
    623,
    624,
    625,
    626,
    627,
    628,
    629,
    630,
    640,
    641,
    642,
    643,
    644,
    645,
    646,
    647,
    650,
    651,
    652,
    653,
    654,
    655,
    656,
    657,
    658,
    659,
    660,
    661,
    662,
    663,
    670,
    671,
    672,
    673,
    677,
    678,
    679,
    680,
    681,
    684,
    685,
    686,
    687,
    688,
    689,
    690,
    691,
    692,
    700,
    701,
    702,
    703,
    710,
    711,
    712,
    713,
    714,
    715,
    716,
    717,
    719,
    720,
    723,
    724,
    725,
    727,
    730,
    731,
    732,
    733,
    734,
    737,
    738,
    739,
    745,
    746,
    750,
    751,
    752,
    753,
    754,
    755,
    756,
    757,
    758,
    1300,
    1301,
    1303,
    1304,
    1305,
    1306,
    1307,
    1308,
    1400,
    1401,
    1402,
    1403,
    1404,
    1405,
    1406,
    1407,
    1408,
    1409,
    1410,
    1411,
    1412,
    1413,
    1414,
    1415,
    1416,
    1417,
    1418,
    1420,
    1421,
    1422,
    1423,
    1424,
    1425,
    1426,
    1427,
    1428,
    1429,
    1430,
    1431,
    1432,
    1433,
    1434,
    1435,
    1436,
    1437,
    1438,
    1439,
    1440,
    1441,
    1442,
    1444,
    1445,
    1446,
    1447,
    1450,
    1451,
    1452,
    1453,
    1455,
    1456,
    1460,
    1461,
    1470,
    1471,
    1472,
    1473,
    // The dialogs' own texts.
    1520,
    1521,
    1522,
    1523,
    1524,
    1525,
    1526,
    1527,
    1528,
    1529,
    1530,
    1531,
    1532,
    1533,
    1534,
    1535,
    1536,
    1537,
    1538,
    1546,
    1570,
    1571,
    1572,
    1573,
    1574,
    1581,
    1582,
    1583,
    1584,
    1585,
    1586,
    1587,
};

// English comes first: the tests use index 0 as the English file and index 1 as the German one.
constexpr std::array<const char*, 2> kLanguageFiles = {"english.lang", "deutsch.lang"};

// Builds the path from ZV_SOURCE_DIR, so the tests read the files in the source tree's
// resources/res folder wherever the test binary runs.
std::u16string ShippedFile(const char* name) {
    return txt::FromUtf8(std::string(ZV_SOURCE_DIR) + "/resources/res/" + name);
}

// A failed load is recorded as a test failure, but the empty table is still returned, so the
// checks that follow still run and report each missing text.
std::unique_ptr<UiTextTable> LoadShipped(const char* name) {
    auto table = std::make_unique<UiTextTable>();
    EXPECT_TRUE(LoadLanguageFile(*table, ShippedFile(name))) << name;
    return table;
}

// Treats an empty text as an undefined number, which is how at reports a number no line set.
std::set<int> DefinedNumbers(const UiTextTable& table) {
    std::set<int> numbers;
    for (int n = 0; n < UiTextTable::kSize; ++n) {
        if (!table.at(n).empty()) {
            numbers.insert(n);
        }
    }
    return numbers;
}

// Matches may overlap, because the next search starts one unit after the previous match: "aaa"
// holds "aa" twice.
std::size_t Count(const std::u16string& text, std::u16string_view part) {
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::u16string::npos; pos = text.find(part, pos + 1)) {
        ++count;
    }
    return count;
}

TEST(LanguageFiles, BothDefineTheSameNumbers) {
    const auto english = LoadShipped(kLanguageFiles[0]);
    const auto german = LoadShipped(kLanguageFiles[1]);
    // Compares only which numbers have a text in each file, not the texts themselves.
    EXPECT_EQ(DefinedNumbers(*english), DefinedNumbers(*german));
}

// The program carries the shipped English texts, to stand in for texts a language file
// lacks; so the German texts lack none of them.
TEST(LanguageFiles, TheBuiltInTextsAreTheShippedEnglishOnes) {
    const auto english = LoadShipped(kLanguageFiles[0]);
    for (int n = 0; n < UiTextTable::kSize; ++n) {
        // Compares every number, so a text added to the shipped English file but missing from the
        // built-in texts fails here, and the same goes the other way.
        EXPECT_EQ(BuiltInEnglishTexts().at(n), english->at(n)) << "text " << n;
    }
    // Every number has a built-in English text in the shipped file, so a German file that fills
    // nothing has a text for each of them.
    EXPECT_EQ(FillMissingTexts(*LoadShipped(kLanguageFiles[1])), 0);
}

// A number given twice leaves one of the two lines without effect: an edit there is lost.
TEST(LanguageFiles, EachNumberIsDefinedOnce) {
    for (const char* name : kLanguageFiles) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(ZV_SOURCE_DIR) + "/resources/res/" + name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GE(bytes.size(), 2u);
        std::map<std::string, int> lines;
        std::string line;
        // UTF-16LE: the number and "=" are ASCII, every second byte of them zero.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // Scanning starts at byte 2 to skip the byte-order mark. A unit with a non-zero high
            // byte becomes '?', which is never a digit or '=', so non-ASCII characters never form
            // part of a number.
            const char c = bytes[i + 1] == 0 ? bytes[i] : '?';
            if (c == '\n') {
                // A line counts only if its first five characters are four digits and '=':
                // find_first_not_of must stop exactly at index 4. Lines that start with blanks or
                // "//" are not counted.
                if (line.size() >= 5 && line[4] == '=' &&
                    line.find_first_not_of("0123456789") == 4) {
                    ++lines[line.substr(0, 4)];
                }
                line.clear();
            } else if (line.size() < 5) {
                line += c;
            }
        }
        for (const auto& [number, count] : lines) {
            EXPECT_EQ(count, 1) << "text " << number;
        }
        // The lower bound makes sure the scan found a substantial number of lines, so a scan that
        // matched almost nothing cannot pass.
        EXPECT_GT(lines.size(), 500u);
    }
}

TEST(LanguageFiles, EveryUsedTextIsPresentAndPassesTheAddressGuard) {
    for (const char* name : kLanguageFiles) {
        SCOPED_TRACE(name);
        const auto table = LoadShipped(name);
        for (int n = 0; n < UiTextTable::kSize; ++n) {
            // No text may have been replaced by the address guard, so any web address in a shipped
            // text has to be one the guard lets through.
            EXPECT_NE(table->at(n), kDamagedLanguageFileText) << "text " << n;
        }
        for (const int n : kUsedTextNumbers) {
            EXPECT_FALSE(table->at(n).empty()) << "text " << n << " missing";
        }
    }
}

// Texts are passed as printf arguments or glued to other parts; only the delete-count
// log line is itself a format, with exactly one %d.
TEST(LanguageFiles, OnlyTheDeleteCountTextIsAFormat) {
    for (const char* name : kLanguageFiles) {
        SCOPED_TRACE(name);
        const auto table = LoadShipped(name);
        for (int n = 0; n < UiTextTable::kSize; ++n) {
            const auto& text = table->at(n);
            // Text 1438 must hold exactly one '%', and that one must begin "%d", so it has no
            // other conversion and no literal percent sign.
            if (n == 1438) {
                EXPECT_EQ(Count(text, u"%"), 1u);
                EXPECT_EQ(Count(text, u"%d"), 1u);
            } else {
                // Any '%' in another text fails, whether or not it would form a conversion.
                EXPECT_EQ(Count(text, u"%"), 0u) << "text " << n;
            }
        }
    }
}

// The field editor maps a chosen source-mode text back to its mode by exact comparison,
// so the texts must stay distinct once "NUM" is replaced by an attachment number.
TEST(LanguageFiles, SourceModeTextsMapBackUniquely) {
    // kFixed holds 8 texts. kPerAttachment holds 5 texts that name an attachment through the
    // placeholder "NUM".
    constexpr int kFixed[] = {351, 352, 353, 354, 355, 356, 357, 370};
    constexpr int kPerAttachment[] = {358, 362, 359, 360, 361};
    for (const char* name : kLanguageFiles) {
        SCOPED_TRACE(name);
        const auto table = LoadShipped(name);
        std::set<std::u16string> seen;
        std::size_t total = 0;
        for (const int n : kFixed) {
            seen.insert(table->at(n));
            ++total;
        }
        for (const int n : kPerAttachment) {
            // Each per-attachment text must hold "NUM" exactly once, so the inserted attachment
            // number is the only part that differs between attachments.
            EXPECT_EQ(Count(table->at(n), u"NUM"), 1u) << "text " << n;
        }
        // This adds 8 + 5 × 30 = 158 texts. The set size equals total only if no two of them
        // coincide, either among the fixed texts or between different attachment numbers.
        for (int attachment = 1; attachment <= 30; ++attachment) {
            for (const int n : kPerAttachment) {
                std::u16string text = table->at(n);
                txt::Replace(text, u"NUM", txt::FromUtf8(std::to_string(attachment)));
                seen.insert(text);
                ++total;
            }
        }
        EXPECT_EQ(seen.size(), total);
    }
}

}  // namespace
