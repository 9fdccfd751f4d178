// The word file step of init.
#include "list/wordfile.h"

#include "boundary/texts.h"
#include "list/encoding.h"
#include "platform/platform.h"

namespace filter {

namespace {

// The path of a file beside this module, or the failure of init when the module's own name
// cannot be had (the system's code for that, else "Invalid filename").
std::optional<Failure> besideThisModule(std::string_view name, std::string& path) {
  int code = kInvalidFilename;
  std::optional<std::string> beside =
      pathBesideModule(platform::moduleFileName(&code), platform::kFolderSeparators, name);
  if (!beside) return inOutFailure(code);
  path = std::move(*beside);
  return std::nullopt;
}

// The first pass over the file at path: its encoding (reading only as far as that needs).
std::optional<Failure> sniffFile(const std::string& path, Encoding& encoding) {
  EncodingSniffer sniffer;
  if (auto failure =
          platform::readFile(path, [&](std::string_view piece) { return sniffer.feed(piece); }))
    return failure;
  encoding = sniffer.encoding();
  return std::nullopt;
}

}  // namespace

std::optional<Failure> readWordFile(const std::string& path, std::string& text,
                                    WordFileInfo* info) {
  // The list ends at the first zero character: nothing after it is kept, however large the
  // file (and only read on when info wants the lines after it counted).
  Encoding encoding = Encoding::Windows1251;
  if (auto failure = sniffFile(path, encoding)) return failure;
  text.clear();
  std::vector<std::size_t> unrepresentable;
  LineDecoder decoder(encoding, [&](const LineDecoder::Line& line) {
    if (line.representable)
      text += line.text;
    else
      unrepresentable.push_back(line.number);
    text += line.ending;
  });
  if (auto failure = platform::readFile(
          path, [&](std::string_view piece) { return decoder.feed(piece, info != nullptr); }))
    return failure;
  decoder.finish();
  if (info) {
    info->encoding = encoding;
    info->unrepresentable = std::move(unrepresentable);
    info->endsAtZero = decoder.ended();
    info->linesAfterZero = decoder.ended() ? decoder.linesAfterEnd() : 0;
  }
  return std::nullopt;
}

std::optional<Failure> wordFileStep(std::string& fileText) {
  std::string path;
  if (auto failure = besideThisModule("words.txt", path)) return failure;
  if (platform::isFile(path)) return readWordFile(path, fileText);
  if (auto failure = platform::createEmptyFile(path)) return failure;
  platform::showAbout(texts::kAbout.view());
  return std::nullopt;
}

std::optional<Failure> allowFileStep(std::optional<std::string>& text) {
  text.reset();
  std::string path;
  if (auto failure = besideThisModule("allow.txt", path)) return failure;
  if (!platform::exists(path)) return std::nullopt;
  text.emplace();
  if (auto failure = readWordFile(path, *text)) {
    text.reset();
    return failure;
  }
  return std::nullopt;
}

std::optional<Failure> settingsFileStep(Settings& settings) {
  settings = Settings();
  std::string path;
  if (auto failure = besideThisModule("filter.ini", path)) return failure;
  if (!platform::exists(path)) return std::nullopt;
  Encoding encoding = Encoding::Windows1251;
  if (auto failure = sniffFile(path, encoding)) return failure;
  SettingsReader reader;
  // A line holding a character Windows-1251 lacks is left out, as in words.txt.
  LineDecoder decoder(
      encoding,
      [&](const LineDecoder::Line& line) {
        reader.line(line.representable ? line.text : std::string_view(), line.longer);
      },
      SettingsReader::kMaxLine);
  if (auto failure =
          platform::readFile(path, [&](std::string_view piece) { return decoder.feed(piece); }))
    return failure;
  decoder.finish();
  settings = reader.settings();
  return std::nullopt;
}

}  // namespace filter
