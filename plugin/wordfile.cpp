// The word file step of init.
#include "wordfile.h"

#include "encoding.h"
#include "platform.h"
#include "texts.h"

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

}  // namespace

std::optional<Failure> readWordFile(const std::string& path, std::string& text,
                                    WordFileInfo* info) {
  // The list ends at the first zero character: nothing after it is kept, however large the
  // file (and only read on when info wants the lines after it counted).
  std::string bytes;
  bool ended = false, utf16 = false, bigEndian = false, afterCr = false, lastBreak = false;
  std::size_t breaks = 0;
  auto countRest = [&](std::string_view rest) {
    const std::size_t step = utf16 ? 2 : 1;
    for (std::size_t i = 0; i + step <= rest.size(); i += step) {
      const auto a = static_cast<unsigned char>(rest[i]);
      const unsigned c = !utf16      ? a
                         : bigEndian ? (a << 8) | static_cast<unsigned char>(rest[i + 1])
                                     : a | (static_cast<unsigned char>(rest[i + 1]) << 8);
      const bool cr = c == '\r', lf = c == '\n';
      if (cr || (lf && !afterCr)) ++breaks;
      afterCr = cr;
      lastBreak = cr || lf;
    }
  };
  auto failure = platform::readFile(path, [&](std::string_view chunk) {
    if (ended) {
      countRest(chunk);
      return true;
    }
    // Only what this piece added is searched (a UTF-16 unit may straddle two pieces).
    const std::size_t from = bytes.size() < 2 ? 0 : bytes.size() - 1;
    bytes.append(chunk);
    const std::size_t endAt = listEnd(bytes, from);
    if (endAt == std::string::npos) return true;
    utf16 = looksLikeUtf16(bytes);
    bigEndian = utf16 && static_cast<unsigned char>(bytes[0]) == 0xFE;
    ended = true;
    if (info) countRest(std::string_view(bytes).substr(endAt + (utf16 ? 2 : 1)));
    bytes.resize(endAt);
    return info != nullptr;
  });
  if (failure) return failure;
  // A file with a UTF-16 mark but an odd byte count is Windows-1251 (decoded as such, and cut
  // at its first zero byte like any list): what follows that byte is only counted.
  if (!ended && looksLikeUtf16(bytes) && !isUtf16(bytes)) {
    const std::size_t endAt = bytes.find('\0');
    if (endAt != std::string::npos) {
      ended = true;
      utf16 = false;
      if (info) countRest(std::string_view(bytes).substr(endAt + 1));
    }
  }
  DecodedText decoded = decodeWordFile(std::move(bytes));
  text = std::move(decoded.text);
  if (info) {
    info->encoding = decoded.encoding;
    info->unrepresentable = std::move(decoded.unrepresentable);
    info->endsAtZero = ended;
    info->linesAfterZero = breaks - (lastBreak ? 1 : 0);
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
  return optionalFileStep("allow.txt", text);
}

std::optional<Failure> optionalFileStep(std::string_view name, std::optional<std::string>& text) {
  text.reset();
  std::string path;
  if (auto failure = besideThisModule(name, path)) return failure;
  if (!platform::exists(path)) return std::nullopt;
  text.emplace();
  if (auto failure = readWordFile(path, *text)) {
    text.reset();
    return failure;
  }
  return std::nullopt;
}

}  // namespace filter
