// What the word tools (quorv --check / --explain, filtercheck.exe) say, in English and in
// Russian: one table, one language chosen at start from the user's (the module's own texts are
// elsewhere and do not change with it). A text's {1}, {2}, ... take the arguments in order, so
// a language may place them as its sentences need; a counted text (plural()) has its forms
// split by '|': English one|other, Russian one|few|many, each with {n} for the count.
#ifndef FILTER_TOOLS_TEXTS_H
#define FILTER_TOOLS_TEXTS_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorv {

// Holds the messages of the word tools as one macro list, QUORV_TEXTS, where each row has a name,
// an English wording and a Russian one. The list is expanded twice, into the enumerators of Text
// and into the rows of kTexts, so an enumerator's value is also the index of its row. A tool sets
// the language first, then asks say() or plural() for a Text with its arguments and gets back a
// finished string. The language is state shared by the whole program, not an argument of these
// calls.
enum class Language { English, Russian };

// The language of a Linux user: LC_ALL, else LC_MESSAGES, else LANG (the first that is set and
// not empty), read as strings; Russian when it names Russian ("ru", "ru_RU.UTF-8", ...). Any of
// them may be null.
Language languageOf(const char* lcAll, const char* lcMessages, const char* lang);

// The language the tools speak, set once at start (English until then).
Language language();
// Affects only later calls of say(), plural() and the two usage functions; strings already
// returned keep their language. quorv calls it before it parses its arguments, because
// helpOrComplaint() already speaks through say() and is handed quorvUsage(): set later, a
// complaint about an argument would come out in English for a Russian user. The Windows host does
// not call it, so its complaints stay English, like its own usage text. It is a plain assignment
// without a lock, so call it before any other thread asks for a text.
void setLanguage(Language l);

// clang-format off
#define QUORV_TEXTS(X)                                                                           \
  X(Line, "line {1}", "строка {1}")                                                                \
  X(Lines, "lines {1}-{2}", "строки {1}–{2}")                                                      \
  X(BuiltIn, "built-in #{1}", "встроенный корень №{1}")                                            \
  X(Extended, "extended #{1}", "корень №{1} расширенного списка")                                          \
  X(Translit, "translit #{1}", "латинское написание №{1}") \
  X(IsFolder, "is a folder, not a word file", "это папка, а не файл со словами")                  \
  X(NotePrefix, "note: ", "примечание: ")                                                          \
  X(ReadAs, "read as {1}, converted to Windows-1251",                                              \
    "прочитан в кодировке {1} и перекодирован в Windows-1251")                                     \
  X(EncodingUtf8WithMark, "UTF-8 with a byte order mark", "UTF-8 с BOM")                           \
  X(Unrepresentable,                                                                               \
    "holds a character that Windows-1251 cannot hold: it can never match a message and is left "   \
    "out",                                                                                         \
    "содержит символ, которого нет в Windows-1251: такая строка никогда не совпадёт с "            \
    "сообщением и пропускается")                                                                   \
  X(UnrepresentableLines,                                                                          \
    "hold characters that Windows-1251 cannot hold: they can never match a message and are left "  \
    "out",                                                                                         \
    "содержат символы, которых нет в Windows-1251: такие строки никогда не совпадут с "            \
    "сообщением и пропускаются")                                                                   \
  X(SettingUnreadable,                                                                             \
    "holds a character that Windows-1251 cannot hold, or a byte that is not UTF-8: the line is "   \
    "left out",                                                                                    \
    "содержит символ, которого нет в Windows-1251, или байт, недопустимый в UTF-8: строка "        \
    "пропускается")                                                                                \
  X(SettingsUnreadable,                                                                            \
    "hold characters that Windows-1251 cannot hold, or bytes that are not UTF-8: the lines are "   \
    "left out",                                                                                    \
    "содержат символы, которых нет в Windows-1251, или байты, недопустимые в UTF-8: строки "       \
    "пропускаются")                                                                                \
  X(ZeroEndsList, "line {1}: a zero character ends the list there: {2}",                           \
    "строка {1}: здесь список обрывается нулевым символом: {2}")                                   \
  X(ZeroEndsSettings, "line {1}: a zero character ends the settings there: {2}",                   \
    "строка {1}: здесь настройки обрываются нулевым символом: {2}")                                \
  X(LinesAfterIgnored,                                                                             \
    "the {n} line after it is ignored|the {n} lines after it are ignored",                         \
    "{n} строка после него не читается|{n} строки после него не читаются|"                         \
    "{n} строк после него не читаются")                                                            \
  X(StraySpaceRoot,                                                                                \
    "{1}: leading or trailing space, or a tab: it matches (and masks) only where the same "        \
    "spacing stands",                                                                              \
    "{1}: пробел в начале или в конце строки либо табуляция: корень найдётся (и скроется) "        \
    "только там, где стоят такие же пробелы")                                                      \
  X(StraySpaceAllow,                                                                               \
    "{1}: leading or trailing space, or a tab: it allows only where the same spacing stands",      \
    "{1}: пробел в начале или в конце строки либо табуляция: строка сработает только там, где "    \
    "стоят такие же пробелы")                                                                      \
  X(UnknownSetting, "line {1}: unknown setting {2}: the line is left out (known: {3})",            \
    "строка {1}: неизвестная настройка {2}: строка пропускается (известные: {3})")                 \
  X(BadValue,                                                                                      \
    "line {1}: {2} is not a value for {3}: the line is left out (on/off, yes/no, true/false, 1/0)", \
    "строка {1}: {2} не годится как значение {3}: строка пропускается (можно on/off, yes/no, "     \
    "true/false, 1/0)")                                                                            \
  X(NotASetting,                                                                                   \
    "line {1}: {2} is not \"key = value\", a comment or [filter]: the line is left out",           \
    "строка {1}: {2} — не «ключ = значение», не комментарий и не [filter]: строка пропускается")   \
  X(SetAgain, "line {1}: {2} again: this line wins over line {3}",                                 \
    "строка {1}: {2} задана ещё раз: действует эта строка, а не строка {3}")                       \
  X(EmptyAllowLine, "empty line: allows nothing", "пустая строка: ничего не разрешает")            \
  X(EmptyAllowLines, "empty lines: they allow nothing", "пустые строки: ничего не разрешают")      \
  X(EmptyLine, "empty line: masks nothing", "пустая строка: ничего не скрывает")                   \
  X(EmptyLines, "empty lines: they mask nothing", "пустые строки: ничего не скрывают")             \
  X(OnlyStars, "only \"*\": masks nothing", "только «*»: ничего не скрывает")                      \
  X(OnlyStarsLines, "only \"*\": they mask nothing", "только «*»: ничего не скрывают")             \
  X(BuiltInDuplicate, "{1}: duplicate of {2}", "{1}: то же, что {2}")                               \
  X(BuiltInContains, "{1}: contains {2}, which always masks first",                                \
    "{1}: содержит более раннюю запись — {2}, она всегда срабатывает первой")                                          \
  X(Duplicates, "{1}: duplicates of {2}: they never mask anything",                                \
    "{1}: то же, что {2}: никогда ничего не скрывают")                                              \
  X(Duplicate, "{1}: duplicate of {2}: never masks anything",                                      \
    "{1}: то же, что {2}: никогда ничего не скрывает")                                              \
  X(Contains, "{1}: contains {2}, which always masks first: this entry never masks anything",      \
    "{1}: содержит более раннюю запись — {2}, она всегда срабатывает первой, так что эта "         \
    "запись никогда ничего не скрывает")                                                           \
  X(CommonWords,                                                                                   \
    "{1} masks {n} common word, e.g. {2}; allow.txt keeps a word when it holds it as a line, as "  \
    "'{3}'|{1} masks {n} common words, e.g. {2}; allow.txt keeps a word when it holds it as a "     \
    "line, as '{3}'",                                                                              \
    "{1} скрывает {n} обычное слово, например {2}; чтобы слово не скрывалось, впишите его "        \
    "строкой в allow.txt, например '{3}'|{1} скрывает {n} обычных слова, например {2}; чтобы "     \
    "слово не скрывалось, впишите его строкой в allow.txt, например '{3}'|{1} скрывает {n} "        \
    "обычных слов, например {2}; чтобы слово не скрывалось, впишите его строкой в allow.txt, "      \
    "например '{3}'")                                                                              \
  X(CannotBeRemoved, " (a built-in root; it cannot be removed)",                                   \
    " (это встроенный корень, его нельзя удалить)")                                                \
  X(ExtendedRoot, " (a root of the extended list; extended = off in filter.ini takes the list out)", \
    " (это корень расширенного списка; extended = off в filter.ini отключает весь список)")        \
  X(SeveralWords,                                                                                  \
    "{1}: several words separated by commas or semicolons: the whole line is one entry, found "    \
    "only where this whole text stands; put each word on a line of its own",                       \
    "{1}: несколько слов через запятую или точку с запятой: вся строка — одна запись, и она "      \
    "сработает только там, где стоит весь этот текст; напишите каждое слово на отдельной строке") \
  X(LooksLikeComment,                                                                              \
    "{1}: looks like a comment, but the file has no comments: the line is an entry like any "      \
    "other; delete it if it was meant as one",                                                     \
    "{1}: похоже на комментарий, но комментариев в этом файле нет: строка считается такой же "     \
    "записью, как остальные; если это комментарий, удалите её")                                    \
  X(Quoted,                                                                                        \
    "{1}: quotes around the entry: they are part of it, so it is found only with the quotes; "     \
    "write it without them",                                                                       \
    "{1}: запись в кавычках: кавычки — часть записи, и она сработает только вместе с ними; "       \
    "напишите её без кавычек")                                                                     \
  X(DoubledExtension,                                                                              \
    "the module reads {1}, not this file (its real name is {2}: Explorer hides the extension); "   \
    "rename it to {1}",                                                                            \
    "модуль читает {1}, а не этот файл (его настоящее имя — {2}: Проводник скрывает "              \
    "расширение); переименуйте его в {1}")                                                         \
  X(OtherWordFile,                                                                                 \
    "the module does not read this file: it reads {1}, beside filter.qvx; put your roots there",   \
    "этот файл модуль не читает: он читает {1}, рядом с filter.qvx; впишите корни туда")           \
  X(ExampleOnly,                                                                                   \
    "only an example: the module reads its settings from {1}; copy it under that name to use "     \
    "them",                                                                                        \
    "это только образец: настройки модуль читает из {1}; чтобы они действовали, скопируйте файл "  \
    "под этим именем")                                                                             \
  X(AllowExampleOnly,                                                                             \
    "only an example: the module reads the words it leaves alone from {1}; copy it under that "   \
    "name to use them",                                                                            \
    "это только образец: слова, которые не нужно скрывать, модуль читает из {1}; чтобы они "       \
    "действовали, скопируйте файл под этим именем")                                                \
  X(MoreNotShown,                                                                                  \
    "... {n} more finding not shown|... {n} more findings not shown",                              \
    "... и ещё {n} замечание, оно не показано|... и ещё {n} замечания, они не показаны|"           \
    "... и ещё {n} замечаний, они не показаны")                                                    \
  X(BuiltInNotes,                                                                                  \
    "{n} note on the built-in roots (--notes shows it)|"                                           \
    "{n} notes on the built-in roots, such as the common words they mask (--notes shows them)",    \
    "{n} примечание о встроенных корнях (показать: --notes)|"                                      \
    "{n} примечания о встроенных корнях, например о том, какие обычные слова они скрывают "        \
    "(показать: --notes)|"                                                                         \
    "{n} примечаний о встроенных корнях, например о том, какие обычные слова они скрывают "        \
    "(показать: --notes)")                                                                         \
  X(EntriesRead, "{1} entries read: {2} from {3}, {4} built-in{5}",                                \
    "Записей прочитано: {1} (из {3} — {2}, встроенных — {4}{5})")                                  \
  X(FromAllow, ", {1} from {2}", ", из {2} — {1}")                                                 \
  X(FromExtended, ", {1} extended", ", из расширенного списка — {1}")                                                 \
  X(FromTranslit, ", {1} translit", ", латинских написаний — {1}") \
  X(Findings, "{n} finding|{n} findings", "{n} замечание|{n} замечания|{n} замечаний")             \
  X(Notes, "{n} note|{n} notes", "{n} примечание|{n} примечания|{n} примечаний")                   \
  X(MaskedAt, "{1} at {2}: {3}", "{1}, позиция {2}: {3}")                                          \
  X(UndoneBy, ", undone by allow.txt line {1} {2}", ", отменено строкой {1} {2} из allow.txt")     \
  X(UndoneByException, ", undone by the extended list's exception {1}",                             \
    ", отменено исключением расширенного списка {1}")                                               \
  X(UndoneBySpellingException, ", undone by the translit list's exception {1}", \
    ", отменено исключением списка латинских написаний {1}") \
  X(LongMessage,                                                                                   \
    "(the message is {1} characters long; the host is handed the first {2}, and maskings after "   \
    "them are not listed{3})",                                                                     \
    "(длина сообщения — {1}, а чату передаётся не больше {2}; что скрыто дальше, не показано{3})") \
  X(NothingMasked, "; nothing was masked", "; ничего не скрыто")                                   \
  X(OnlyBuiltIns, " (only the built-in roots)", " (только встроенные корни)")                      \
  X(UnknownArgument, "{1}: unknown argument '{2}'", "{1}: неизвестный параметр '{2}'")             \
  X(DoNotGoTogether, "{1}: {2} and {3} do not go together: give one of them",                      \
    "{1}: {2} и {3} нельзя указать вместе: выберите что-то одно")                                  \
  X(FileNotFound, "File not found", "файл не найден")                                             \
  X(CannotOpen, "Cannot open file {1}", "не удаётся открыть файл {1}")                             \
  X(AccessDenied, "File access denied", "нет доступа к файлу")                                     \
  X(InvalidFilename, "Invalid filename", "недопустимое имя файла")                                 \
  X(TooManyOpenFiles, "Too many open files", "открыто слишком много файлов")                       \
  X(ReadBeyondEnd, "Read beyond end of file", "чтение за концом файла")                            \
  X(OutOfMemory, "I/O error {1}", "не хватает памяти (ошибка ввода-вывода {1})")                   \
  X(IoError, "I/O error {1}", "ошибка ввода-вывода {1}")                                           \
  X(ToolOutOfMemory, "{1}: out of memory: the lists are too large for it",                          \
    "{1}: не хватает памяти: списки слишком велики")                                               \
  X(NotBesideModule,                                                                               \
    "filtercheck.exe must stand beside filter.qvx, in the chat's plug-in folder, to check the "    \
    "lists the plug-in reads; there is no filter.qvx in {1}",                                      \
    "filtercheck.exe должен лежать рядом с filter.qvx, в папке плагинов чата: только там он "      \
    "проверит списки, которые читает плагин; в папке {1} нет filter.qvx")                          \
  X(PressEnter, "Press Enter to close this window.", "Нажмите Enter, чтобы закрыть окно.")
// clang-format on

enum class Text {
// Keeps the name and drops both wordings. A row must have exactly three macro arguments. Commas
// inside a string literal do not count, and a long wording may be split into adjacent literals,
// but a comma between two of those pieces would make a fourth argument and stop the build. The
// comma after id separates the enumerators, and the one left after the last of them is allowed in
// an enum.
#define QUORV_TEXT_ID(id, en, ru) id,
  // No enumerator has a value of its own, so they count up from 0 in list order: Line is 0, Lines
  // is 1, BuiltIn is 2. To add a text, add a row to the list; the enumerator and the table row
  // both come from it, and a name used twice does not compile. A row put in the middle shifts the
  // values after it, which does no harm while code uses the names, but a number should not be
  // stored or passed between programs built from different lists.
  QUORV_TEXTS(QUORV_TEXT_ID)
#undef QUORV_TEXT_ID
};

// Every text in both languages, in the order of Text.
struct Texts {
  // The enumerator's name as a string, made from the same macro argument by #id: "Line" for
  // Text::Line. The lookup behind say() and plural() goes by index and does not read it, so its
  // spelling has no effect on what the tools print. It points to a string literal and needs no
  // freeing.
  const char* id;
  // Views of string literals, valid for the whole run, so they can be passed on without a copy.
  // Callers give one argument list without knowing the language, so both wordings must give each
  // number the same meaning, though the order may differ: EntriesRead has {2} before {3} in
  // English and {3} before {2} in Russian. In a counted text a '|' always starts a new form, so it
  // cannot be used there as an ordinary character. Findings has two forms in English and three in
  // Russian, and plural() relies on their order.
  std::string_view english, russian;
};
// Indexed by a Text cast to a number: Text::Lines is 1, and kTexts[1] is the row with "lines
// {1}-{2}". The size comes from the rows, so there is no count to keep up to date, and the index
// needs no range check as long as the Text is one of the enumerators. Being inline, the table is
// one object however many sources include this header. Being constexpr, it is complete before any
// code runs, so a text can be looked up even while other globals are being initialised.
inline constexpr Texts kTexts[] = {
#define QUORV_TEXT_ROW(id, en, ru) {#id, en, ru},
    QUORV_TEXTS(QUORV_TEXT_ROW)
#undef QUORV_TEXT_ROW
};

// The text in the tools' language, {1}, {2}, ... replaced by args in order.
std::string say(Text t, std::initializer_list<std::string_view> args = {});
// The same of a counted text: the form for n (its {n} replaced by n).
std::string plural(Text t, std::size_t n, std::initializer_list<std::string_view> args = {});
// The form a language takes for n: English 0 (one) or 1 (other); Russian 0 (one: 1, 21, 31,
// ...), 1 (few: 2-4, 22-24, ...) or 2 (many: 0, 5-20, 25-30, ...).
std::size_t pluralForm(Language l, std::size_t n);

// The usage of quorv and of filtercheck.exe.
std::string_view quorvUsage();
// Like quorvUsage(), it picks the language at the moment of the call, so call it after
// setLanguage(). The view refers to a literal and stays valid. These help screens are kept out of
// QUORV_TEXTS because they are printed as they are: their '|' separates options, whereas plural()
// would take it for the end of a form and cut the text at the first one. The text ends with a
// newline of its own, so a caller need not add one.
std::string_view filtercheckUsage();

}  // namespace quorv

#endif  // FILTER_TOOLS_TEXTS_H
