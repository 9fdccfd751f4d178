// The module's own texts, in Windows-1251: the about text and the notice posted after masking.
#ifndef FILTER_PLUGIN_BOUNDARY_TEXTS_H
#define FILTER_PLUGIN_BOUNDARY_TEXTS_H

#include "text/cp1251.h"
#include "version.h"  // generated from the project's version

namespace filter::texts {

// Five lines separated by a single CR, no break after the last one.
inline constexpr auto kAbout = cp1251::literal(
    "Фильтр слов\r"
    "Версия " FILTER_VERSION
    "\r"
    "\r"
    "Модуль фильтрующий слова. Список слов в файле \"words.txt\"\r"
    "Добавляя корни слов в фильтр не забудьте перезапустить программу");

inline constexpr auto kNotice = cp1251::literal("Ташвик: Не ругайтесь!");

}  // namespace filter::texts

#endif  // FILTER_PLUGIN_BOUNDARY_TEXTS_H
