// The word tools' texts: the language, the arguments put in, the counted forms, the usages.
#include "texts.h"

namespace quorv {

namespace {

// Turns a Text and its arguments into a finished sentence in the user's language. say() looks up
// the wording and passes it to fill(), which puts the arguments in; plural() first cuts the
// wording down to the form that pluralForm() names, then fills it with the count as well. The
// usages bypass all this and are returned whole. The lookups share this one variable, which
// changes only through setLanguage(), so the language has to be set before the first text is asked
// for.
Language current = Language::English;

// English must stay first and Russian second, because quorvUsage() indexes with a true/false test.
// Adjacent literals join into one string, so the comma after the last English line is what
// separates the two elements; without it the array would have one element and index 1 would lie
// past its end.
constexpr std::string_view kQuorvUsage[] = {
    "Usage: quorv [--plugin PATH] [--explain | --check [FILE] [--notes] | --about | --help]\n"
    "\n"
    "Stand-in chat host for the word filter. Loads the module (by default\n"
    "plugins/filter.qvx in quorv's own folder), calls category, about and init, then\n"
    "passes every line read from standard input to the module as a chat message and\n"
    "prints the filtered line on standard output. When the module masks something it\n"
    "beeps and posts a notice, which quorv prints on standard error.\n"
    "\n"
    "Lines are converted from the terminal's character set (the locale's; the plain C\n"
    "locale is taken as UTF-8) to Windows-1251 and back. A character that Windows-1251\n"
    "cannot hold, and a byte that is not valid in the terminal's set, reach the module\n"
    "as \"?\".\n"
    "\n"
    "  --plugin PATH  load the module from PATH\n"
    "  --explain      after each filtered line, list every masking in order: which\n"
    "                 entry (words.txt line or built-in number), where, what it covered\n"
    "  --check [FILE] check a word file (by default the words.txt the module reads):\n"
    "                 wrong encoding, entries that can never mask, stray spaces, roots\n"
    "                 that mask common words; exit 0 if clean, 1 on findings, 2 if the\n"
    "                 file cannot be read\n"
    "  --notes        with --check: every note on the built-in roots, not only their\n"
    "                 count (a report written to a file or a pipe has them all)\n"
    "  --about        print the module's about text and exit\n"
    "  --help         print this help and exit\n",
    "Использование: quorv [--plugin ПУТЬ] [--explain | --check [ФАЙЛ] [--notes] | --about | "
    "--help]\n"
    "\n"
    "Заменитель чата для проверки фильтра слов. Загружает модуль (по умолчанию\n"
    "plugins/filter.qvx в папке самого quorv), вызывает category, about и init, а затем\n"
    "передаёт модулю каждую строку со стандартного ввода как сообщение чата и выводит\n"
    "отфильтрованную строку на стандартный вывод. Когда модуль что-то скрывает, он\n"
    "подаёт сигнал и пишет предупреждение — quorv выводит его в стандартный поток ошибок.\n"
    "\n"
    "Строки перекодируются из кодировки терминала (её задаёт локаль; для простой локали C\n"
    "берётся UTF-8) в Windows-1251 и обратно. Символ, которого нет в Windows-1251, и\n"
    "байт, недопустимый в кодировке терминала, доходят до модуля как «?».\n"
    "\n"
    "  --plugin ПУТЬ  загрузить модуль из ПУТИ\n"
    "  --explain      под каждой отфильтрованной строкой перечислить по порядку всё, что\n"
    "                 скрыто: какая запись (строка words.txt или номер встроенного\n"
    "                 корня), где и что она закрыла\n"
    "  --check [ФАЙЛ] проверить файл со словами (по умолчанию words.txt, который читает\n"
    "                 модуль): неверная кодировка, записи, которые никогда ничего не\n"
    "                 скроют, лишние пробелы, корни, скрывающие обычные слова; код выхода\n"
    "                 0 — замечаний нет, 1 — есть замечания, 2 — файл не удалось прочитать\n"
    "  --notes        вместе с --check: все примечания о встроенных корнях, а не только\n"
    "                 их число (в отчёте, записанном в файл или канал, они есть всегда)\n"
    "  --about        вывести текст «О модуле» и выйти\n"
    "  --help         вывести эту справку и выйти\n"};

// Same order as kQuorvUsage. Nothing compares the two languages, so a changed option has to be
// edited in both elements.
constexpr std::string_view kFiltercheckUsage[] = {
    "Usage: filtercheck [--check [FILE] [--notes] | --explain | --help]\n"
    "\n"
    "The word filter's tools for words.txt, with the filter's own list building and masking.\n"
    "Put filtercheck.exe beside filter.qvx, in the chat's plug-in folder.\n"
    "\n"
    "  --check [FILE] check a word file (by default words.txt beside this program): entries\n"
    "                 that can never mask, stray spaces, lines the encoding cannot carry,\n"
    "                 roots that mask common words; exit 0 if clean, 1 on findings, 2 if the\n"
    "                 file cannot be read\n"
    "  --notes        with --check: every note on the built-in roots, not only their count\n"
    "  --explain      mask every line typed or piped in, as the filter does, and list under it\n"
    "                 which entry masked what\n"
    "  --help         print this help\n"
    "\n"
    "Without options it checks words.txt beside it.\n",
    "Использование: filtercheck [--check [ФАЙЛ] [--notes] | --explain | --help]\n"
    "\n"
    "Проверка списков фильтра слов тем же кодом, которым их читает и применяет сам фильтр.\n"
    "Положите filtercheck.exe рядом с filter.qvx, в папку плагинов чата.\n"
    "\n"
    "  --check [ФАЙЛ] проверить файл со словами (по умолчанию words.txt рядом с этой\n"
    "                 программой): записи, которые никогда ничего не скроют, лишние\n"
    "                 пробелы, строки, которые не передать в этой кодировке, корни,\n"
    "                 скрывающие обычные слова; код выхода 0 — замечаний нет,\n"
    "                 1 — есть замечания, 2 — файл не удалось прочитать\n"
    "  --notes        вместе с --check: все примечания о встроенных корнях, а не только\n"
    "                 их число\n"
    "  --explain      скрыть слова в каждой введённой строке так же, как фильтр, и показать\n"
    "                 под ней, какая запись что скрыла\n"
    "  --help         вывести эту справку\n"
    "\n"
    "Без параметров проверяет words.txt, который лежит рядом с программой.\n"};

// Gives the raw wording: placeholders are still in it, and a counted text still has all its forms.
// The view points into kTexts, so nothing is copied.
std::string_view inLanguage(Text t) {
  const Texts& row = kTexts[static_cast<std::size_t>(t)];
  return current == Language::Russian ? row.russian : row.english;
}

// Puts args in for {1}, {2}, ... (and the count for {n}).
std::string fill(std::string_view form, std::initializer_list<std::string_view> args,
                 std::string_view count = {}) {
  // One pass from left to right. Inserted arguments go straight to the output and are not scanned
  // again, so a word from a user's file that contains "{1}" is printed as it stands.
  std::string out;
  for (std::size_t i = 0; i < form.size(); ++i) {
    // A placeholder is exactly three characters, so "{10}" is not one. The length is tested before
    // form[i + 2] is read; a "{1" at the very end is copied as plain text.
    if (form[i] == '{' && i + 2 < form.size() && form[i + 2] == '}') {
      const char k = form[i + 1];
      if (k == 'n') {
        // Through say() the count is empty, so a {n} there would simply vanish.
        out += count;
        // Two here and one from the loop's ++i step over the three characters of the placeholder.
        i += 2;
        continue;
      }
      // The digit range is tested first, so the subtraction cannot go negative. A number without
      // an argument stays visible: "{3}" with two arguments gives 2 < 2, false, and is copied as
      // text.
      if (k >= '1' && k <= '9' && static_cast<std::size_t>(k - '1') < args.size()) {
        out += args.begin()[k - '1'];
        i += 2;
        continue;
      }
    }
    out += form[i];
  }
  return out;
}

}  // namespace

Language languageOf(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* v : {lcAll, lcMessages, lang}) {
    // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C gives
    // English even when LANG is ru_RU.UTF-8.
    if (!v || !*v) continue;
    const std::string_view s(v);
    // The character after "ru" must end the language code, so "rus" is English. The size is tested
    // before s[2] is read.
    return s.substr(0, 2) == "ru" && (s.size() == 2 || s[2] == '_' || s[2] == '.' || s[2] == '@')
               ? Language::Russian
               : Language::English;
  }
  return Language::English;
}

Language language() { return current; }
void setLanguage(Language l) { current = l; }

std::size_t pluralForm(Language l, std::size_t n) {
  if (l == Language::English) return n == 1 ? 0 : 1;
  // 21 takes this form, but 11 and 111 leave 11 modulo 100 and fall through to 2.
  if (n % 10 == 1 && n % 100 != 11) return 0;
  // 22 and 104 take this form; 12, 13 and 14, and likewise 113, are excluded and get 2.
  if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) return 1;
  return 2;
}

std::string say(Text t, std::initializer_list<std::string_view> args) {
  return fill(inLanguage(t), args);
}

std::string plural(Text t, std::size_t n, std::initializer_list<std::string_view> args) {
  std::string_view forms = inLanguage(t);
  // Each round drops one leading form. For 5 in Russian the index is 2, so two forms go and the
  // third is left in front.
  for (std::size_t k = pluralForm(current, n); k > 0; --k) {
    const std::size_t bar = forms.find('|');
    // With fewer forms than the language needs, the last one is used.
    if (bar == std::string_view::npos) break;
    forms.remove_prefix(bar + 1);
  }
  // The form is cut out before the arguments go in, so a '|' inside an argument does no harm. For
  // the last form find() gives npos and substr() keeps the rest.
  return fill(forms.substr(0, forms.find('|')), args, std::to_string(n));
}

// The comparison serves as the index: false is 0, English, and true is 1, Russian.
std::string_view quorvUsage() { return kQuorvUsage[current == Language::Russian]; }
std::string_view filtercheckUsage() { return kFiltercheckUsage[current == Language::Russian]; }

}  // namespace quorv
