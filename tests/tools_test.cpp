// The word tools' own parts: their texts in both languages, and telling the code page of a
// piped line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "console_text.h"
#include "text/cp1251.h"
#include "texts.h"

namespace quorv {
namespace {

// The {1}, {2}, ... and {n} a text form uses.
std::set<std::string> placeholders(std::string_view form) {
  // A set drops order and repeats, so a translation may move {2} before {1} or use {n} in several
  // forms and still compare equal. Only one character between braces counts: {1} is found, {10} is
  // not.
  std::set<std::string> found;
  for (std::size_t i = 0; i + 2 < form.size(); ++i)
    if (form[i] == '{' && form[i + 2] == '}') found.insert(std::string(form.substr(i, 3)));
  return found;
}

// Forms are split by '|', so the count is one more than the bars: "a|b" gives 2, a text without a
// bar 1.
std::size_t forms(std::string_view text) {
  std::size_t n = 1;
  for (const char c : text) n += c == '|';
  return n;
}

// In UTF-8 the lead bytes D0 and D1 cover U+0400 to U+047F; the mask test asks for a continuation
// byte (10xxxxxx) after them.
bool holdsCyrillic(std::string_view utf8) {
  for (std::size_t i = 0; i + 1 < utf8.size(); ++i)
    if ((utf8[i] == '\xD0' || utf8[i] == '\xD1') && (utf8[i + 1] & 0xC0) == 0x80) return true;
  return false;
}

TEST(ToolTexts, EveryTextInBothLanguages) {
  for (const Texts& t : kTexts) {
    SCOPED_TRACE(t.id);
    EXPECT_FALSE(t.english.empty());
    EXPECT_NE(t.russian, t.english);
    // A text that is only a mark or a name may stay as it is; every sentence is translated.
    if (t.english.find(' ') != std::string_view::npos) {
      EXPECT_TRUE(holdsCyrillic(t.russian));
    }
    // A text with {n} needs one form per plural class, two in English and three in Russian; any
    // other text must hold no '|', as it would count as a form.
    const bool counted = t.english.find("{n}") != std::string_view::npos;
    EXPECT_EQ(forms(t.english), counted ? 2u : 1u);
    EXPECT_EQ(forms(t.russian), counted ? 3u : 1u);
    EXPECT_EQ(placeholders(t.english), placeholders(t.russian));
  }
  for (const Language l : {Language::English, Language::Russian}) {
    setLanguage(l);
    EXPECT_NE(quorvUsage().find("--check"), std::string_view::npos);
    EXPECT_NE(filtercheckUsage().find("--explain"), std::string_view::npos);
  }
  // The language outlives the test, so it is put back for whatever runs next in this process.
  setLanguage(Language::English);
  // The enumerator's value is the index into kTexts, so the table has to keep the order of Text.
  EXPECT_TRUE(holdsCyrillic(kTexts[static_cast<std::size_t>(Text::PressEnter)].russian));
}

TEST(ToolTexts, CountedFormsAndArguments) {
  setLanguage(Language::Russian);
  // The last two digits decide first: 11 to 14 take the third form, so 111 gives "замечаний".
  // Otherwise the last digit does: 101 gives "замечание", 22 "замечания".
  const std::pair<std::size_t, const char*> russian[] = {
      {0, "0 замечаний"},   {1, "1 замечание"},   {2, "2 замечания"},     {4, "4 замечания"},
      {5, "5 замечаний"},   {11, "11 замечаний"}, {12, "12 замечаний"},   {14, "14 замечаний"},
      {21, "21 замечание"}, {22, "22 замечания"}, {111, "111 замечаний"}, {101, "101 замечание"}};
  for (const auto& [n, text] : russian) EXPECT_EQ(plural(Text::Findings, n), text) << n;
  EXPECT_EQ(say(Text::SetAgain, {"3", "beep", "1"}),
            "строка 3: beep задана ещё раз: действует эта строка, а не строка 1");
  setLanguage(Language::English);
  EXPECT_EQ(plural(Text::Findings, 1), "1 finding");
  EXPECT_EQ(plural(Text::Findings, 0), "0 findings");
  EXPECT_EQ(say(Text::Lines, {"2", "5"}), "lines 2-5");
}

TEST(ToolTexts, LanguageFromTheEnvironment) {
  struct Case {
    const char *all, *messages, *lang;
    Language expected;
  };
  // The first value that is neither null nor empty decides, even against a Russian one after it:
  // "C.UTF-8" hides "ru_RU.UTF-8". "rue_ZZ" shows that starting with "ru" is not enough.
  const Case cases[] = {
      {nullptr, nullptr, "ru_RU.UTF-8", Language::Russian},
      {nullptr, nullptr, "ru", Language::Russian},
      {"", "", "ru_RU.utf8", Language::Russian},
      {"C.UTF-8", nullptr, "ru_RU.UTF-8", Language::English},
      {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", Language::Russian},
      {nullptr, "C", "ru_RU.UTF-8", Language::English},
      {nullptr, nullptr, "rue_ZZ", Language::English},
      {nullptr, nullptr, nullptr, Language::English},
  };
  for (const Case& c : cases)
    EXPECT_EQ(languageOf(c.all, c.messages, c.lang), c.expected)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
        << (c.lang ? c.lang : "-");
}

// The same words as piped from cmd.exe (code page 866), from an ANSI file (Windows-1251) and as
// UTF-8.
TEST(PipedText, TellsTheCodePageByTheText) {
  struct Case {
    const char* name;
    std::string bytes;
    int console;
    Reading expected;
  };
  // The Cp866 cases pass 0 and the Cp1251 ones 866, so the bytes must outweigh the console's page.
  // E0 A0 A4 decodes as UTF-8 to U+0824, which is not Cyrillic, so 866 wins.
  const Case cases[] = {
      {"Utf8", "\xD1\x85\xD1\x83\xD0\xB9", 866, Reading::Utf8},
      {"Cp866", "\xE5\xE3\xA9", 0, Reading::Cp866},                     // хуй
      {"Cp1251", "\xF5\xF3\xE9", 866, Reading::Cp1251},                 // хуй
      {"Cp866ValidUtf8ByAccident", "\xE0\xA0\xA4", 0, Reading::Cp866},  // рад
      {"Cp866Sentence", "\x8D\xE3 \xE2\xEB \xA8\xA4\xA8\xAE\xE2", 0, Reading::Cp866},
      {"Cp1251Sentence", "\xCD\xF3 \xF2\xFB \xE8\xE4\xE8\xEE\xF2", 866, Reading::Cp1251},
      // Both readings all letters (а..п in Windows-1251 are р..я in 866): the commoner letters.
      {"Cp1251LettersBothWays", "\xEC\xE8\xEB\xEE", 866, Reading::Cp1251},  // мило
      {"Ascii", "idiot", 0, Reading::Cp1251},
  };
  for (const Case& c : cases) EXPECT_EQ(pipedReading(c.bytes, c.console), c.expected) << c.name;
  // Ё and ё (F0 F1) lie apart from the other letters in 866, so they are checked as well.
  EXPECT_EQ(from866("\x8D\xE3 \xE2\xEB \xA8\xA4\xA8\xAE\xE2 \xF0\xF1"),
            filter::cp1251::fromUtf8("Ну ты идиот Ёё"));
  // Each byte without a Windows-1251 counterpart becomes one '?', which keeps the length.
  EXPECT_EQ(from866("\xC4\xDB"), "??");  // box drawing
}

}  // namespace
}  // namespace quorv
